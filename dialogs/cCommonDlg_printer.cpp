// The printer dialog of the dialog object: ShowPrinter.
#include "dialogs/cCommonDlg.h"
#include "platform/comdlg/commdlg.h"
#include "platform/runtime/conversions.h"
#include "platform/runtime/runtime_errors.h"

namespace {

constexpr int16_t kPrinterDialog = 5;

uint16_t toWord(int32_t value) { return static_cast<uint16_t>(brisola::runtime::toInteger(value)); }

int32_t fromWord(uint16_t value) { return static_cast<int16_t>(value); }

}  // namespace

void cCommonDlg::ShowPrinter() {
  // A run-time error (a number that does not fit 16 bits, no window in Form) ends the call
  // quietly, before the dialog and before any property changes.
  try {
    Action_ = kPrinterDialog;
    lngDlgResult = 0;
    ErrNumber_ = 0;
    CancelButton_ = kFalse;

    PRINTDLGA pd{};
    pd.lStructSize = PRINTDLG_SIZE;
    pd.hwndOwner = ownerHandle();
    pd.hDC = static_cast<HDC>(static_cast<uint32_t>(hdc_));
    pd.Flags = static_cast<uint32_t>(flags_);
    pd.nFromPage = toWord(FromPage_);
    pd.nToPage = toWord(ToPage_);
    pd.nMinPage = toWord(Min_);
    pd.nMaxPage = toWord(Max_);
    pd.nCopies = toWord(Copies_);
    const HDC givenDC = pd.hDC;

    lngDlgResult = PrintDlgA(&pd);
    // A device context the library made for us is not kept (hdc stays the caller's), so it is
    // given back at once rather than left behind.
    if (pd.hDC != givenDC) DeleteDC(pd.hDC);

    if (lngDlgResult != 0) {
      FromPage_ = fromWord(pd.nFromPage);
      ToPage_ = fromWord(pd.nToPage);
      Min_ = fromWord(pd.nMinPage);
      Max_ = fromWord(pd.nMaxPage);
      Copies_ = fromWord(pd.nCopies);
    } else {
      ErrNumber_ = static_cast<int32_t>(CommDlgExtendedError());
      if (CancelError_ != kFalse) CancelButton_ = kTrue;
    }
  } catch (const brisola::runtime::RuntimeError&) {
    // Ends quietly by design; the outcome fields hold what step 1 set.
  }
}
