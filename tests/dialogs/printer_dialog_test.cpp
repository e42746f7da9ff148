// ShowPrinter with Qt's real print dialog (a PDF file on a machine with no printer).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include "dialogs/cCommonDlg.h"
#include "platform/comdlg/commdlg.h"
#include "platform/comdlg/dialog_trace.h"
#include "tests/support/dialog_driver.h"

namespace {

using brisola::test::DialogDriver;

// Finds a child by its object name. EXPECT is used because the ASSERT macros need a function
// returning void; after a failed lookup the null pointer still goes back to the caller, which uses
// it at once, so the names must match those in Qt's dialog.
template <typename W>
W* part(QPrintDialog& print, const char* name) {
  W* widget = print.findChild<W*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

class PrinterDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg_.Form(&owner_);
    // Keeps a copy of the record from each print call, so its fields can be checked after
    // ShowPrinter returns, even on a cancel. A count of 0 means ShowPrinter ended before making
    // the call.
    brisola::comdlg::setPrintRecordTrace([this](const PRINTDLGA& pd) {
      seen_ = pd;
      ++calls_;
    });
  }
  void TearDown() override { brisola::comdlg::setPrintRecordTrace({}); }
  // The five values all differ, so two fields swapped on the way in or out would show.
  void presetPages() {
    dlg_.FromPage(2);
    dlg_.ToPage(5);
    dlg_.Min(1);
    dlg_.Max(9);
    dlg_.Copies(3);
  }
  void expectPresetPages() {
    EXPECT_EQ(dlg_.FromPage(), 2);
    EXPECT_EQ(dlg_.ToPage(), 5);
    EXPECT_EQ(dlg_.Min(), 1);
    EXPECT_EQ(dlg_.Max(), 9);
    EXPECT_EQ(dlg_.Copies(), 3);
  }

  QWidget owner_;
  cCommonDlg dlg_;
  PRINTDLGA seen_{};
  int calls_ = 0;
};

TEST_F(PrinterDialog, RecordCarriesTheSixteenBitFieldsAndTheCallersContext) {
  presetPages();
  dlg_.hdc(0x1234);
  dlg_.flags(PD_NOSELECTION);
  dlg_.PrinterDefault(77);
  DialogDriver driver;
  driver.then(DialogDriver::reject());
  dlg_.ShowPrinter();
  ASSERT_EQ(calls_, 1);
  // The byte-packed 32-bit layout: fourteen 4-byte fields and five 2-byte ones, 56 + 10 = 66.
  EXPECT_EQ(seen_.lStructSize, 66u);
  EXPECT_EQ(seen_.hwndOwner, brisola::comdlg::hwndOf(&owner_));
  EXPECT_EQ(seen_.hDC, 0x1234u);
  EXPECT_EQ(seen_.Flags, PD_NOSELECTION);
  EXPECT_EQ(seen_.hDevMode, 0u);
  EXPECT_EQ(seen_.hDevNames, 0u);
  EXPECT_EQ(seen_.nFromPage, 2);
  EXPECT_EQ(seen_.nToPage, 5);
  EXPECT_EQ(seen_.nMinPage, 1);
  EXPECT_EQ(seen_.nMaxPage, 9);
  EXPECT_EQ(seen_.nCopies, 3);
}

TEST_F(PrinterDialog, ConfirmedPagesComeBackAndActionIsFive) {
  presetPages();
  // With CancelError true the first run's cancel sets CancelButton, which gives the second run
  // something to clear. The inner braces end the first driver before the next one is made.
  dlg_.CancelError(true);
  {
    DialogDriver driver;
    driver.then(DialogDriver::reject());
    dlg_.ShowPrinter();
    EXPECT_TRUE(dlg_.CancelButton());
  }
  DialogDriver driver;
  driver.then(DialogDriver::printToFile([](QPrintDialog& print) {
    // The page boxes count only while the range button is checked. 3 and 4 lie within Min 1 and
    // Max 9, and they differ from the preset 2 and 5, as 2 copies do from 3, so old values cannot
    // pass for new ones.
    part<QRadioButton>(print, "printRange")->setChecked(true);
    part<QSpinBox>(print, "from")->setValue(3);
    part<QSpinBox>(print, "to")->setValue(4);
    part<QSpinBox>(print, "copies")->setValue(2);
  }));
  dlg_.ShowPrinter();
  ASSERT_TRUE(driver.allStepsRan());
  EXPECT_FALSE(dlg_.CancelButton()) << "a later OK sets it back";
  EXPECT_EQ(dlg_.ErrNumber(), 0);
  EXPECT_EQ(dlg_.FromPage(), 3);
  EXPECT_EQ(dlg_.ToPage(), 4);
  EXPECT_EQ(dlg_.Copies(), 2);
  EXPECT_EQ(dlg_.Action(), 5);
}

TEST_F(PrinterDialog, CancelLeavesEverythingWithCancelErrorFalse) {
  presetPages();
  // Stored first so that the 5 read below can only come from ShowPrinter itself.
  dlg_.Action(8);
  DialogDriver driver;
  driver.then(DialogDriver::reject());
  dlg_.ShowPrinter();
  expectPresetPages();
  EXPECT_EQ(dlg_.Action(), 5);
  EXPECT_EQ(dlg_.ErrNumber(), 0);
  EXPECT_FALSE(dlg_.CancelButton());
}

TEST_F(PrinterDialog, NegativePagesComeBackNegativeAndHdcStays) {
  // In a 16-bit field -1 is 0xFFFF and -4 is 0xFFFC. They come back as negative numbers only if
  // the fields are read as signed; read as unsigned, FromPage would become 65535.
  dlg_.FromPage(-1);
  dlg_.ToPage(-2);
  dlg_.Min(-3);
  dlg_.Max(-4);
  dlg_.Copies(1);
  dlg_.hdc(0x2222);
  dlg_.flags(PD_RETURNDC);
  DialogDriver driver;
  driver.then(DialogDriver::printToFile());
  dlg_.ShowPrinter();
  ASSERT_TRUE(driver.allStepsRan());
  EXPECT_EQ(dlg_.FromPage(), -1);
  EXPECT_EQ(dlg_.ToPage(), -2);
  EXPECT_EQ(dlg_.Min(), -3);
  EXPECT_EQ(dlg_.Max(), -4);
  EXPECT_EQ(dlg_.hdc(), 0x2222) << "the returned device context is not stored";
}

TEST_F(PrinterDialog, ValuesBeyondSixteenBitsEndQuietlyWithoutADialog) {
  // Each of the five conversions in turn; the earlier ones hold valid values.
  for (int field = 0; field < 5; ++field) {
    // Also repairs the field that the previous round spoiled.
    presetPages();
    dlg_.CancelError(true);
    // The int16_t range is -32768 to 32767, and two of the values miss it by one. The low 16 bits
    // of 1 << 20 and 65536 are all zero, so a plain cast would turn them into 0 and let the dialog
    // open.
    switch (field) {
      case 0:
        dlg_.FromPage(40000);
        break;
      case 1:
        dlg_.ToPage(-32769);
        break;
      case 2:
        dlg_.Min(32768);
        break;
      case 3:
        dlg_.Max(1 << 20);
        break;
      case 4:
        dlg_.Copies(65536);
        break;
    }
    calls_ = 0;
    DialogDriver driver;
    dlg_.Action(5);
    QApplication::processEvents();
    EXPECT_EQ(calls_, 0) << field;
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
    EXPECT_EQ(dlg_.Action(), 5);
    // Neither an error nor a cancel is recorded, even though CancelError is true.
    EXPECT_EQ(dlg_.ErrNumber(), 0);
    EXPECT_FALSE(dlg_.CancelButton());
  }
}

TEST_F(PrinterDialog, NoFormEndsQuietly) {
  // The trace is not tied to dlg_, so a print call made for this second object would be counted
  // too.
  cCommonDlg orphan;
  EXPECT_NO_THROW(orphan.ShowPrinter());
  EXPECT_EQ(orphan.Action(), 5);
  EXPECT_EQ(calls_, 0);
}

TEST_F(PrinterDialog, LibraryFailureIsRecordedNotRaised) {
  // This flag asks for the default printer's data without showing a dialog, so no driver is
  // needed.
  dlg_.flags(PD_RETURNDEFAULT);
  // With no printer installed there is no default to report; with one, the call succeeds.
  dlg_.ShowPrinter();
  if (dlg_.ErrNumber() != 0) {
    EXPECT_EQ(dlg_.ErrNumber(), static_cast<int32_t>(PDERR_NODEFAULTPRN));
  }
  // The flag promises a hook that the record does not supply, so the call fails before any dialog.
  // With CancelError true a failure sets CancelButton just as a cancel does; ErrNumber tells the
  // two apart.
  dlg_.flags(PD_ENABLEPRINTHOOK);
  dlg_.CancelError(true);
  dlg_.ShowPrinter();
  EXPECT_EQ(dlg_.ErrNumber(), static_cast<int32_t>(CDERR_NOHOOK));
  EXPECT_TRUE(dlg_.CancelButton());
}

}  // namespace
