#pragma once
// The rows of the dialog functions' bad-record tables: a good record, spoiled one way per row,
// fails with the row's extended error and shows no dialog.

#include <gtest/gtest.h>

#include <QWidget>
#include <cstdint>
#include <functional>
#include <ostream>

#include "platform/comdlg/commdlg.h"
#include "platform/comdlg/window_handle.h"
#include "tests/support/dialog_driver.h"

namespace brisola::test {

template <class Record>
struct SpoiledRecord {
  const char* name;
  std::function<void(Record&)> spoil;
  uint32_t code;
};
template <class Record>
void PrintTo(const SpoiledRecord<Record>& row, std::ostream* out) {
  *out << row.name;
}

// Calls 'dialog' (ChooseColorA, ...) on a spoiled copy of 'good'.
template <class Record, class Dialog>
void expectRefusedWithoutADialog(const Record& good, const SpoiledRecord<Record>& row,
                                 Dialog dialog) {
  Record record = good;
  row.spoil(record);
  DialogDriver driver;
  EXPECT_EQ(dialog(&record), 0);
  EXPECT_EQ(CommDlgExtendedError(), row.code);
  EXPECT_EQ(driver.unexpectedDialogs(), 0);
}

// The handle of a window that no longer exists.
inline HWND goneWindow() {
  auto* gone = new QWidget;
  const HWND handle = comdlg::hwndOf(gone);
  delete gone;
  return handle;
}

}  // namespace brisola::test
