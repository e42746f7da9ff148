/*
 * Keeps one code per thread; reading it does not clear it.
 */
#include "platform/comdlg/extended_error.h"

namespace {
thread_local uint32_t lastExtendedError = 0;
}

uint32_t CommDlgExtendedError() { return lastExtendedError; }

namespace brisola::comdlg {

void setExtendedError(uint32_t code) { lastExtendedError = code; }

}  // namespace brisola::comdlg
