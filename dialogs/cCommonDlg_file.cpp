// The file dialogs of the dialog object: Filter set, ShowOpen, ShowSave and ShowFileDlg.
#include <algorithm>
#include <new>
#include <stdexcept>
#include <string_view>

#include "dialogs/cCommonDlg.h"
#include "dialogs/dialogs_log.h"
#include "dialogs/unicode_text.h"
#include "platform/comdlg/commdlg.h"
#include "platform/kernel/text_codec.h"
#include "platform/runtime/conversions.h"
#include "platform/runtime/runtime_errors.h"

namespace {

using brisola::kernel::fromAnsi;
using brisola::kernel::toAnsi;

// The run-time error of a call with an argument out of range (a negative length, a cut that
// finds nothing to cut at).
class InvalidCallError : public brisola::runtime::RuntimeError {
 public:
  InvalidCallError() : RuntimeError(5, "Invalid procedure call or argument") {}
};

constexpr int16_t kOpenDialog = 1;
constexpr int16_t kSaveDialog = 2;

// The file buffer's text: the name padded with NULs, cut to size - 1 characters, then a NUL.
std::string fileBufferText(const std::string& name, int32_t size) {
  if (size < 1) throw InvalidCallError();
  const size_t characters = static_cast<size_t>(size) - 1;
  std::string text = brisola::dialogs::utf16Left(name, characters);
  text.append(characters - brisola::dialogs::utf16Length(text), '\0');
  text += '\0';
  return text;
}

// The ANSI copy handed to the library, at least 'bytes' long (the library may write that much).
std::string ansiBuffer(const std::string& text, size_t bytes) {
  std::string ansi = toAnsi(text);
  if (ansi.size() < bytes) ansi.resize(bytes, '\0');
  return ansi;
}

std::string trimSpaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void cCommonDlg::Filter(const std::string& strNewFilter) {
  Filter_ = strNewFilter;
  // The character count is a 16-bit number: a longer text overflows here, before the list
  // changes.
  brisola::runtime::toInteger(static_cast<int64_t>(brisola::dialogs::utf16Length(strNewFilter)));
  std::string list = strNewFilter;
  std::replace(list.begin(), list.end(), '|', '\0');
  if (list.empty() || list.back() != '\0') list += '\0';
  strDlgFilter = list;
}

void cCommonDlg::ShowOpen() { ShowFileDlg(kOpenDialog); }

void cCommonDlg::ShowSave() { ShowFileDlg(kSaveDialog); }

void cCommonDlg::ShowFileDlg(int16_t kind) {
  // A run-time error ends the call quietly: the outcome fields then show how far it came.
  try {
    Action_ = kind;
    lngDlgResult = 0;
    ErrNumber_ = 0;
    CancelButton_ = kFalse;

    OPENFILENAMEA ofn{};
    ofn.hwndOwner = ownerHandle();
    const std::string filter = toAnsi(strDlgFilter);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<uint32_t>(int32_t{FilterIndex_});
    std::string file =
        ansiBuffer(fileBufferText(FileName_, MaxFileSize_), static_cast<size_t>(MaxFileSize_));
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<uint32_t>(MaxFileSize_);
    const std::string titleText = FileTitle_ + '\0';
    const size_t titleLength = brisola::dialogs::utf16Length(titleText);
    std::string title = ansiBuffer(titleText, titleLength);
    ofn.lpstrFileTitle = title.data();
    ofn.nMaxFileTitle = static_cast<uint32_t>(titleLength);
    const std::string initialDir = toAnsi(InitDir_);
    ofn.lpstrInitialDir = initialDir.c_str();
    const std::string caption = toAnsi(DialogTitle_);
    ofn.lpstrTitle = caption.c_str();
    ofn.Flags = static_cast<uint32_t>(flags_);
    const std::string defaultExt = toAnsi(DefaultExt_);
    ofn.lpstrDefExt = defaultExt.c_str();
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;

    lngDlgResult = kind == kOpenDialog ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);

    if (lngDlgResult != 0) {
      // The buffer comes back whole; the choice ends where two NULs meet (one path, or the
      // folder and the names of several files).
      FileName_ = fromAnsi(file);
      const size_t end = FileName_.find(std::string_view("\0\0", 2));
      if (end == std::string::npos) throw InvalidCallError();
      FileName_.resize(end);
      FileTitle_ = trimSpaces(fromAnsi(title));
      qCDebug(lcDialogs, "file dialog \"%s\" in %s: chose %s", DialogTitle_.c_str(),
              InitDir_.c_str(), FileName_.c_str());
    } else {
      ErrNumber_ = static_cast<int32_t>(CommDlgExtendedError());
      qCDebug(lcDialogs, "file dialog \"%s\" in %s: none chosen (error %d)", DialogTitle_.c_str(),
              InitDir_.c_str(), int{ErrNumber_});
      if (CancelError_ != kFalse) {
        CancelButton_ = kTrue;
        FileName_.clear();
      }
    }
  } catch (const brisola::runtime::RuntimeError&) {
    // Ends quietly by design: no window in Form, no buffer, or a choice that fills the buffer.
  } catch (const std::bad_alloc&) {
    // A buffer too large for memory (a huge MaxFileSize) ends the call like any run-time error.
  } catch (const std::length_error&) {
  }
}
