#include "platform/kernel/text_codec.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <mutex>
#include <optional>

namespace brisola::kernel {
namespace {

// Tests an encoding's name, not text. A std::string argument in this file picks this overload over
// the public one, which takes a string_view.
bool isUtf8(const std::string& codeset) { return codeset == "UTF-8" || codeset == "utf8"; }

// What a conversion does with input that does not convert.
enum class Invalid {
  Replaced,  // becomes '?' (a UTF-8 character as a whole)
  Kept,      // the byte is copied as it stands
  Refused,   // the whole conversion gives nothing
};

// Converts with iconv; nothing only where 'invalid' is Refused and the input does not convert
// whole, or there is no such conversion.
std::optional<std::string> convert(std::string_view input, const char* to, const char* from,
                                   Invalid invalid) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (invalid == Invalid::Refused) return std::nullopt;
    return std::string(input);
  }
  std::string out;
  out.resize(input.size() * 4 + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  auto grow = [&] {
    size_t used = static_cast<size_t>(dst - out.data());
    out.resize(out.size() * 2);
    dst = out.data() + used;
    outLeft = out.size() - used;
  };
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      grow();
      continue;
    }
    // EILSEQ or EINVAL: one input byte cannot be converted.
    if (invalid == Invalid::Refused) {
      iconv_close(cd);
      return std::nullopt;
    }
    if (outLeft == 0) grow();
    *dst++ = invalid == Invalid::Replaced ? '?' : *in;
    --outLeft;
    ++in;
    --inLeft;
    // A UTF-8 character that cannot be represented is skipped as a whole.
    if (invalid == Invalid::Replaced)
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
  return *convert(text, ansiCodePage().c_str(), "UTF-8", Invalid::Replaced);
}

std::string fromAnsi(std::string_view ansi) {
  if (isUtf8(ansiCodePage())) return std::string(ansi);
  return *convert(ansi, "UTF-8", ansiCodePage().c_str(), Invalid::Kept);
}

bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The narrower ranges of the second byte rule out overlong forms, surrogates and code
    // points past U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

std::optional<std::string> decodeText(std::string_view bytes, const char* encoding) {
  return convert(bytes, "UTF-8", encoding, Invalid::Refused);
}

std::string fromLatin1(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      text += byte;
    } else {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

}  // namespace brisola::kernel
