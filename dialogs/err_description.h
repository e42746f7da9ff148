#pragma once
// The dialog object's table of error texts (Japanese), behind cCommonDlg::ErrDescription.
// Any thread; the table is constant.

#include <cstdint>
#include <string>

namespace brisola::dialogs {

// The text of an error number. A number of the table gives its row. So does an extended
// error code of the common dialog library as a dialog records it in ErrNumber: the row whose
// number is 32767 minus that code (only rows that stand for a library error). Every other
// number, 0 included, gives the fallback text "未知のｴﾗｰです。".
std::string errorDescription(int32_t number);

}  // namespace brisola::dialogs
