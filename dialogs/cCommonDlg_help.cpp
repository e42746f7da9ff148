// The help viewers of the dialog object: ShowHelp and ShowHtmlHelp.
#include "dialogs/cCommonDlg.h"
#include "platform/help/help.h"
#include "platform/kernel/text_codec.h"

namespace {

// The data value travels as the viewers' pointer-sized number, sign and all.
uintptr_t dataValue(int32_t value) { return static_cast<uintptr_t>(static_cast<intptr_t>(value)); }

}  // namespace

void cCommonDlg::ShowHelp() {
  if (HelpFile_.empty()) return;
  if (HelpCommand_ == 0) return;
  const HWND owner = ownerHandle();
  const std::string file = brisola::kernel::toAnsi(HelpFile_);
  WinHelpA(owner, file.c_str(), static_cast<uint32_t>(HelpCommand_), dataValue(HelpContext_));
}

void cCommonDlg::ShowHtmlHelp() {
  if (HtmlHelpFile_.empty()) return;
  const HWND owner = ownerHandle();
  const std::string file = brisola::kernel::toAnsi(HtmlHelpFile_);
  HtmlHelpA(owner, file.c_str(), static_cast<uint32_t>(HtmlHelpCommand_),
            dataValue(HtmlHelpContext_));
}
