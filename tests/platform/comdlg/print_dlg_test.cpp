// PrintDlgA with Qt's real print dialog (a PDF file where there is no printer).
#include <gtest/gtest.h>

#include <QPrintDialog>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include "platform/comdlg/commdlg.h"
#include "tests/platform/comdlg/spoiled_record.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/row_name.h"

namespace {

using brisola::test::DialogDriver;

// Holds a good record with pages 2 to 3 inside the limits 1 to 10. Its flags are zero, so a test
// sets the ones it needs.
class PrintDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    pd_.lStructSize = PRINTDLG_SIZE;
    pd_.hwndOwner = brisola::comdlg::hwndOf(&owner_);
    pd_.nFromPage = 2;
    pd_.nToPage = 3;
    pd_.nMinPage = 1;
    pd_.nMaxPage = 10;
    pd_.nCopies = 1;
  }
  QWidget owner_;
  PRINTDLGA pd_{};
};

TEST_F(PrintDlg, PagesRangeAndCopiesComeBackWithTheirFlags) {
  pd_.Flags = PD_PAGENUMS | PD_RETURNDC;
  bool rangeOffered = false;
  DialogDriver driver;
  // The callback works on the open dialog before it is accepted. It finds the controls by the
  // object names inside Qt's own print dialog, so a Qt that renames them would leave null pointers
  // here.
  driver.then(DialogDriver::printToFile([&](QPrintDialog& print) {
    // Read before the values are changed, so it shows what the record's PD_PAGENUMS selected and
    // not a result of the edits.
    rangeOffered = print.findChild<QRadioButton*>("printRange")->isChecked();
    print.findChild<QSpinBox*>("from")->setValue(4);
    print.findChild<QSpinBox*>("to")->setValue(7);
    print.findChild<QSpinBox*>("copies")->setValue(3);
  }));
  ASSERT_EQ(PrintDlgA(&pd_), 1);
  EXPECT_TRUE(rangeOffered);
  EXPECT_TRUE(pd_.Flags & PD_PAGENUMS);
  EXPECT_EQ(pd_.nFromPage, 4);
  EXPECT_EQ(pd_.nToPage, 7);
  EXPECT_EQ(pd_.nCopies, 3);
  EXPECT_EQ(pd_.nMinPage, 1);
  EXPECT_EQ(pd_.nMaxPage, 10);
  ASSERT_NE(pd_.hDC, 0u) << "PD_RETURNDC gives the printer's context";
  EXPECT_GT(GetDeviceCaps(pd_.hDC, LOGPIXELSY), 0);
  // The context belongs to the caller once the call returns, so the test has to delete it.
  EXPECT_EQ(DeleteDC(pd_.hDC), 1);
}

TEST_F(PrintDlg, AllPagesLeavesTheRecordsPagesAsGiven) {
  // The range is checked when PD_PAGENUMS asks for it. That flag is clear here, so 0xFFFF passes
  // although the limit is 10, and it comes back untouched.
  pd_.nFromPage = 0xFFFF;  // out of range, but the user prints everything
  DialogDriver driver;
  driver.then(DialogDriver::printToFile());
  ASSERT_EQ(PrintDlgA(&pd_), 1);
  EXPECT_FALSE(pd_.Flags & PD_PAGENUMS);
  EXPECT_EQ(pd_.nFromPage, 0xFFFF);
  EXPECT_EQ(pd_.nToPage, 3);
  EXPECT_EQ(pd_.nCopies, 1);
}

TEST_F(PrintDlg, EqualLimitsOfferNoPageRange) {
  // A minimum equal to the maximum leaves no range to choose, so the choice is disabled; the
  // record's pages 2 to 3 do not matter without PD_PAGENUMS.
  pd_.nMinPage = pd_.nMaxPage = 0;
  bool rangeEnabled = true;
  DialogDriver driver;
  driver.then([&](QWidget* dialog) {
    if (auto* range = dialog->findChild<QRadioButton*>("printRange"))
      rangeEnabled = range->isEnabled();
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_EQ(PrintDlgA(&pd_), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_FALSE(rangeEnabled);
}

// Records the dialog cannot serve fail with their codes and no dialog.
using SpoiledRecord = brisola::test::SpoiledRecord<PRINTDLGA>;

// The lambdas assign Flags instead of adding to it, so each row's flags stand alone.
const SpoiledRecord kSpoiled[] = {
    {"size of the 64-bit struct", [](auto& pd) { pd.lStructSize = sizeof(PRINTDLGA); },
     CDERR_STRUCTSIZE},
    {"print hook without a hook", [](auto& pd) { pd.Flags = PD_ENABLEPRINTHOOK; }, CDERR_NOHOOK},
    {"template by handle", [](auto& pd) { pd.Flags = PD_ENABLEPRINTTEMPLATEHANDLE; },
     CDERR_NOTEMPLATE},
    {"default asked with device handles",
     [](auto& pd) {
       pd.Flags = PD_RETURNDEFAULT;
       pd.hDevNames = 0x10001;
     },
     PDERR_RETDEFFAILURE},
    {"pages outside the limits",
     [](auto& pd) {
       pd.Flags = PD_PAGENUMS;
       // One past nMaxPage; nFromPage stays at 2, so the upper page alone is out of range.
       pd.nToPage = 11;
     },
     PDERR_INITFAILURE},
};

class PrintDlgSpoiled : public PrintDlg, public ::testing::WithParamInterface<SpoiledRecord> {};

TEST_P(PrintDlgSpoiled, FailsWithItsCodeAndNoDialog) {
  brisola::test::expectRefusedWithoutADialog(pd_, GetParam(), PrintDlgA);
}

INSTANTIATE_TEST_SUITE_P(Records, PrintDlgSpoiled, ::testing::ValuesIn(kSpoiled),
                         brisola::test::rowName);

TEST_F(PrintDlg, WithoutPrintersAndWithoutFilesThereIsNoDefaultPrinter) {
  // The outcome depends on the machine, so it can be checked only where no printer is installed.
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed";
  // Hiding print-to-file takes away the PDF fallback, which leaves the dialog nothing to print to.
  pd_.Flags = PD_HIDEPRINTTOFILE;
  DialogDriver driver;
  EXPECT_EQ(PrintDlgA(&pd_), 0);
  EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
  pd_.Flags = PD_RETURNDEFAULT;
  EXPECT_EQ(PrintDlgA(&pd_), 0);
  EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
  EXPECT_EQ(driver.unexpectedDialogs(), 0);
}

}  // namespace
