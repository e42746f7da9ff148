/*
 * Converts text between UTF-8 and the locale's encoding through iconv, and hands it back unchanged
 * when that encoding is UTF-8 already. Both directions share one loop and differ in what they do
 * with input that cannot be converted: toAnsi puts a '?', fromAnsi keeps the byte. The encoding
 * name is fixed at its first use, so the locale has to be set before that.
 */
#include "platform/kernel/text_codec.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <mutex>

namespace brisola::kernel {
namespace {

// Tests an encoding's name, not text. A std::string argument in this file picks this overload over
// the public one, which takes a string_view.
bool isUtf8(const std::string& codeset) { return codeset == "UTF-8" || codeset == "utf8"; }

// Converts with iconv; 'replaceInvalid' turns unconvertible input into '?' (else the byte is
// copied as it stands).
std::string convert(std::string_view input, const char* to, const char* from, bool replaceInvalid) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
  std::string out;
  out.resize(input.size() * 4 + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // resize may move the buffer, so the write position is kept as an offset and rebuilt.
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: one input byte cannot be converted.
    if (outLeft == 0) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
    }
    *dst++ = replaceInvalid ? '?' : *in;
    // iconv stopped at the offending byte, so the loop steps over it by hand and then lets iconv
    // resume.
    --outLeft;
    ++in;
    --inLeft;
    // A UTF-8 character that cannot be represented is skipped as a whole.
    if (replaceInvalid)
      while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) ++in, --inLeft;
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  iconv_close(cd);
  return out;
}

}  // namespace

const std::string& ansiCodePage() {
  static const std::string codeset = [] {
    std::string name = nl_langinfo(CODESET);
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII") name = "UTF-8";
    return name;
  }();
  return codeset;
}

std::string toAnsi(std::string_view text) {
  if (isUtf8(ansiCodePage())) return std::string(text);
  return convert(text, ansiCodePage().c_str(), "UTF-8", true);
}

std::string fromAnsi(std::string_view ansi) {
  if (isUtf8(ansiCodePage())) return std::string(ansi);
  return convert(ansi, "UTF-8", ansiCodePage().c_str(), false);
}

bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    // Checked before the inner loop, which would otherwise read past the end when the last
    // sequence is cut short.
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    i += length;
  }
  return true;
}

}  // namespace brisola::kernel
