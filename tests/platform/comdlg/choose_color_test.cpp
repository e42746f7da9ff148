// ChooseColorA with Qt's real colour dialog, answered by the driver.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "platform/comdlg/color_chooser.h"
#include "platform/comdlg/commdlg.h"
#include "tests/platform/comdlg/spoiled_record.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/row_name.h"

namespace {

using brisola::comdlg::ColorChooser;
using brisola::test::DialogDriver;

// The custom colours are all white except entry 5, so a shift in position would show. A COLORREF
// keeps red in its lowest byte: 0x00336699 is red 0x99, green 0x66, blue 0x33.
class ChooseColor : public ::testing::Test {
 protected:
  void SetUp() override {
    custom_.fill(0x00FFFFFF);
    custom_[5] = 0x00336699;
    // Not sizeof: pointers widen the struct in a 64-bit build, and ChooseColorA refuses that size,
    // as the first spoiled record shows.
    cc_.lStructSize = CHOOSECOLOR_SIZE;
    cc_.hwndOwner = brisola::comdlg::hwndOf(&owner_);
    cc_.lpCustColors = custom_.data();
  }
  QWidget owner_;
  std::array<COLORREF, 16> custom_;
  CHOOSECOLORA cc_{};
};

TEST_F(ChooseColor, StartsAtRgbInitAndReadsAndWritesTheCustomColours) {
  cc_.rgbResult = 0x00102030;
  cc_.Flags = CC_RGBINIT | CC_FULLOPEN;
  QColor start;
  QColor offered5;
  bool pickerShown = false;
  DialogDriver driver;
  // Queued before the call because ChooseColorA does not return until its dialog closes. A dialog
  // of another type is rejected, so the test fails instead of hanging.
  driver.then([&](QWidget* dialog) {
    auto* chooser = qobject_cast<ColorChooser*>(dialog);
    if (chooser == nullptr) return static_cast<QDialog*>(dialog)->reject();
    start = chooser->colorDialog()->currentColor();
    offered5 = QColorDialog::customColor(5);
    pickerShown = chooser->pickerShown();
    // Qt keeps custom colours for the whole process, not per dialog; entry 0 has to be copied back
    // into the caller's array.
    QColorDialog::setCustomColor(0, QColor(1, 2, 3));
    chooser->colorDialog()->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
    chooser->accept();
  });
  ASSERT_NE(ChooseColorA(&cc_), 0);
  EXPECT_EQ(start, QColor(0x30, 0x20, 0x10));
  EXPECT_EQ(offered5, QColor(0x99, 0x66, 0x33));
  EXPECT_TRUE(pickerShown);
  EXPECT_EQ(cc_.rgbResult, 0x00CCBBAAu);
  EXPECT_EQ(custom_[0], 0x00030201u) << "a colour the user defined comes back";
  EXPECT_EQ(custom_[5], 0x00336699u);
}

TEST_F(ChooseColor, CompactUnlessFullOpenAndPreventFullOpenLocksIt) {
  struct Row {
    uint32_t flags;
    bool pickerShown, defineEnabled;
  };
  // With no flags the picker is hidden and the button can open it. CC_PREVENTFULLOPEN disables the
  // button; with CC_FULLOPEN the picker is already out, so the button has nothing left to do.
  for (Row row : {Row{0, false, true}, Row{CC_PREVENTFULLOPEN, false, false},
                  Row{CC_FULLOPEN, true, false}}) {
    cc_.Flags = row.flags;
    cc_.rgbResult = 0x00ABCDEF;
    // Starting from the opposite of what is expected makes the row fail if the driver's step never
    // runs.
    bool shown = !row.pickerShown, enabled = !row.defineEnabled;
    DialogDriver driver;
    driver.then([&](QWidget* dialog) {
      auto* chooser = qobject_cast<ColorChooser*>(dialog);
      if (chooser != nullptr) {
        shown = chooser->pickerShown();
        enabled = chooser->findChild<QPushButton*>("defineCustomColors")->isEnabled();
      }
      static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(ChooseColorA(&cc_), 0);
    // A cancel and a failure both return 0; only the extended error separates them.
    EXPECT_EQ(CommDlgExtendedError(), 0u) << "a cancel";
    EXPECT_EQ(cc_.rgbResult, 0x00ABCDEFu) << "unchanged by a cancel";
    EXPECT_EQ(shown, row.pickerShown) << row.flags;
    EXPECT_EQ(enabled, row.defineEnabled) << row.flags;
  }
}

// Bad records fail with their codes and no dialog.
using SpoiledRecord = brisola::test::SpoiledRecord<CHOOSECOLORA>;

// Each row gives a name, one change to a good record and the code expected for it.
const SpoiledRecord kSpoiled[] = {
    {"size of the 64-bit struct", [](auto& cc) { cc.lStructSize = sizeof(CHOOSECOLORA); },
     CDERR_STRUCTSIZE},
    {"no custom colours", [](auto& cc) { cc.lpCustColors = nullptr; }, CDERR_INITIALIZATION},
    {"hook without a hook", [](auto& cc) { cc.Flags = CC_ENABLEHOOK; }, CDERR_NOHOOK},
    {"template by name",
     [](auto& cc) {
       // Name and instance are both given, so the failure lies in finding the resource and not in
       // a missing name, which the next row covers.
       cc.Flags = CC_ENABLETEMPLATE;
       cc.lpTemplateName = "0";
       cc.hInstance = 0x400000;
     },
     CDERR_FINDRESFAILURE},
    {"template with no name", [](auto& cc) { cc.Flags = CC_ENABLETEMPLATE; }, CDERR_NOTEMPLATE},
    {"owner gone", [](auto& cc) { cc.hwndOwner = brisola::test::goneWindow(); },
     CDERR_DIALOGFAILURE},
};

// GoogleTest builds a new fixture for each row, so every change starts from the good record of
// SetUp.
class ChooseColorSpoiled : public ChooseColor,
                           public ::testing::WithParamInterface<SpoiledRecord> {};

TEST_P(ChooseColorSpoiled, FailsWithItsCodeAndNoDialog) {
  brisola::test::expectRefusedWithoutADialog(cc_, GetParam(), ChooseColorA);
}

INSTANTIATE_TEST_SUITE_P(Records, ChooseColorSpoiled, ::testing::ValuesIn(kSpoiled),
                         brisola::test::rowName);

// With no record to fill in, the extended error is the one place the cause can be read.
TEST_F(ChooseColor, NoRecordIsAnInitializationFault) {
  EXPECT_EQ(ChooseColorA(nullptr), 0);
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

}  // namespace
