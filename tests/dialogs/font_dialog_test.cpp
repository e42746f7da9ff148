// ShowFont with Qt's real font dialog, answered by the driver, at resolutions set through the
// device-capability seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QWidget>

#include "dialogs/cCommonDlg.h"
#include "dialogs/font_size.h"
#include "platform/comdlg/commdlg.h"
#include "platform/comdlg/dialog_trace.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/global_memory.h"
#include "platform/runtime/runtime_errors.h"
#include "tests/support/dialog_driver.h"

namespace {

using brisola::test::DialogDriver;

// Falls back to the first installed family, or to an empty name when there is none, as value(0)
// does not fail on an empty list.
QString sansFamily() {
  const QStringList families = QFontDatabase::families();
  return families.contains("DejaVu Sans") ? "DejaVu Sans" : families.value(0);
}

// The user picks a font and presses OK; a colour too when the dialog offers one.
DialogDriver::Step pick(QFont font, int colourIndex = -1) {
  return [font, colourIndex](QWidget* dialog) {
    auto* body = dialog->findChild<QFontDialog*>();
    // A dialog without the font widget is rejected, so the modal call can return.
    if (body == nullptr) return static_cast<QDialog*>(dialog)->reject();
    body->setCurrentFont(font);
    // The colour box is found by its object name and may be absent. An index of -1 leaves its
    // colour as offered.
    if (auto* colours = dialog->findChild<QComboBox*>("fontColour"); colours && colourIndex >= 0)
      colours->setCurrentIndex(colourIndex);
    static_cast<QDialog*>(dialog)->accept();
  };
}

// Every test gets an owner window and a trace that keeps the latest record sent to the library, so
// a test can read seen_ and font_ after the dialog has closed.
class FontDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg_.Form(&owner_);
    brisola::comdlg::setFontRecordTrace([this](const CHOOSEFONTA& cf) {
      seen_ = cf;
      // The font lies behind a pointer in the record, so it is copied on its own; the pointer in
      // seen_ is not to be followed after the call.
      font_ = *cf.lpLogFont;
    });
  }
  // The overrides are global. The trace holds this fixture's address, so it must be gone before
  // the fixture is.
  void TearDown() override {
    brisola::gdi::setLogicalPixelsYOverride(std::nullopt);
    brisola::comdlg::setFontRecordTrace({});
    brisola::kernel::failNextGlobalAllocs(0);
    brisola::kernel::failNextGlobalLocks(0);
  }
  // Gives each font property a value that differs from the cleared state, so that both a clearing
  // and an unwanted change can be seen.
  void presetFont() {
    dlg_.FontName("Serif Face");
    dlg_.FontSize(12);
    dlg_.FontBold(true);
    dlg_.FontItalic(true);
    dlg_.FontUnderline(true);
    dlg_.FontStrikethru(true);
    dlg_.Color(0x0000FF);
  }

  QWidget owner_;
  cCommonDlg dlg_;
  CHOOSEFONTA seen_{};
  LOGFONTA font_{};
};

// The height is size x dpi / 72, rounded: size 10 gives 13.33 and so 13 at 96 dpi, and 16.67 and
// so 17 at 120 dpi.
TEST_F(FontDialog, SizeGoesOutAsCellHeightRoundedHalfToEven) {
  struct Row {
    int32_t dpi;
    int16_t size;
    int32_t height;
  };
  for (Row row : {Row{96, 10, 13}, Row{96, 9, 12}, Row{120, 10, 17}, Row{144, 6, 12}}) {
    brisola::gdi::setLogicalPixelsYOverride(row.dpi);
    // Set in every round, because the cancel below leaves FontSize at 0.
    dlg_.FontSize(row.size);
    DialogDriver driver;
    driver.then(DialogDriver::reject());
    dlg_.ShowFont();
    EXPECT_EQ(font_.lfHeight, row.height) << row.dpi << " dpi, size " << row.size;
  }
}

TEST_F(FontDialog, RecordCarriesTheFontAndTheLimitsUnchanged) {
  presetFont();
  dlg_.flags(CF_EFFECTS);
  dlg_.Min(72);
  dlg_.Max(8);  // greater than Max: passed on as it is
  DialogDriver driver;
  driver.then(DialogDriver::reject());
  dlg_.ShowFont();
  // 60 bytes is the record's size in its 32-bit layout.
  EXPECT_EQ(seen_.lStructSize, 60u);
  EXPECT_EQ(seen_.hwndOwner, brisola::comdlg::hwndOf(&owner_));
  EXPECT_EQ(seen_.hDC, 0u);
  // ShowFont adds CF_INITTOLOGFONTSTRUCT itself, so that the dialog starts from the font passed
  // in. ShowColor adds no flag.
  EXPECT_EQ(seen_.Flags, CF_EFFECTS | CF_INITTOLOGFONTSTRUCT);
  EXPECT_EQ(seen_.rgbColors, 0x0000FFu);
  EXPECT_EQ(seen_.nSizeMin, 72);
  EXPECT_EQ(seen_.nSizeMax, 8);
  // Bold goes out as weight 700.
  EXPECT_EQ(font_.lfWeight, 700);
  EXPECT_EQ(font_.lfItalic, 1);
  EXPECT_EQ(font_.lfUnderline, 1);
  EXPECT_EQ(font_.lfStrikeOut, 1);
  EXPECT_STREQ(font_.lfFaceName, "Serif Face");

  // With CF_LIMITSIZE the library itself refuses such limits.
  dlg_.flags(CF_LIMITSIZE);
  // The refusal comes before any dialog, so there is no driver. It is reported as a cancel
  // together with an error number.
  dlg_.ShowFont();
  EXPECT_TRUE(dlg_.CancelButton());
  EXPECT_EQ(dlg_.ErrNumber(), static_cast<int32_t>(CFERR_MAXLESSTHANMIN));
}

TEST_F(FontDialog, ChoiceComesBackIntoTheProperties) {
  brisola::gdi::setLogicalPixelsYOverride(96);
  dlg_.flags(CF_EFFECTS);
  // 9 is only a marker, to show below that ShowFont does not write Action.
  dlg_.Action(9);
  QFont chosen(sansFamily());
  chosen.setPointSize(10);
  chosen.setWeight(QFont::Bold);
  chosen.setUnderline(true);
  DialogDriver driver;
  driver.then(pick(chosen, 9));  // Red
  dlg_.ShowFont();
  ASSERT_TRUE(driver.allStepsRan());
  EXPECT_FALSE(dlg_.CancelButton());
  EXPECT_EQ(dlg_.FontName(), sansFamily().toStdString());
  // 13 x 72 / 96 = 9.75, which rounds back to the 10 that was picked.
  EXPECT_EQ(dlg_.FontSize(), 10) << "the library answers -13 at 96 dpi";
  EXPECT_TRUE(dlg_.FontBold());
  EXPECT_FALSE(dlg_.FontItalic());
  EXPECT_TRUE(dlg_.FontUnderline());
  EXPECT_FALSE(dlg_.FontStrikethru());
  EXPECT_EQ(dlg_.Color(), 0x0000FF);
  EXPECT_EQ(dlg_.Action(), 9) << "ShowFont leaves Action alone";
}

TEST_F(FontDialog, ReadBackUsesTheOwnersResolutionReadAfresh) {
  // The dialog measures at the screen's 96 dpi and answers -13 for 10 points; the owner's
  // device context now says 144 dpi, and 6.5 rounds to the even 6.
  brisola::gdi::setLogicalPixelsYOverride(144);
  QFont chosen(sansFamily());
  chosen.setPointSize(10);
  DialogDriver driver;
  driver.then(pick(chosen));
  dlg_.ShowFont();
  // The expected 6 rests on an answer of -13, which holds only when the dialog measures at 96 dpi.
  ASSERT_EQ(owner_.logicalDpiY(), 96) << "the offscreen screen";
  EXPECT_EQ(dlg_.FontSize(), 6);
}

// A cancelled ShowFont empties the font properties and sets the colour to 0, whereas a cancelled
// ShowColor keeps its colour.
TEST_F(FontDialog, CancelClearsTheFontWhateverCancelError) {
  for (bool cancelError : {false, true}) {
    // The preset is repeated because the first round's cancel has cleared it.
    presetFont();
    dlg_.CancelError(cancelError);
    DialogDriver driver;
    driver.then(DialogDriver::reject());
    dlg_.ShowFont();
    EXPECT_TRUE(dlg_.CancelButton());
    EXPECT_EQ(dlg_.ErrNumber(), 0);
    EXPECT_EQ(dlg_.FontName(), "");
    EXPECT_EQ(dlg_.FontSize(), 0);
    EXPECT_FALSE(dlg_.FontBold() || dlg_.FontItalic() || dlg_.FontUnderline() ||
                 dlg_.FontStrikethru());
    EXPECT_EQ(dlg_.Color(), 0);
  }
}

// A success does not reset ErrNumber, so after ShowFont only CancelButton tells how the latest
// call ended. ShowOpen and ShowSave do reset it.
TEST_F(FontDialog, ErrNumberOutlivesALaterSuccess) {
  dlg_.flags(CF_ENABLEHOOK);
  dlg_.ShowFont();
  ASSERT_EQ(dlg_.ErrNumber(), static_cast<int32_t>(CDERR_NOHOOK));
  dlg_.flags(0);
  DialogDriver driver;
  driver.then(pick(QFont(sansFamily(), 11)));
  dlg_.ShowFont();
  EXPECT_FALSE(dlg_.CancelButton());
  EXPECT_EQ(dlg_.ErrNumber(), static_cast<int32_t>(CDERR_NOHOOK));
}

TEST_F(FontDialog, MemoryFailureShowsNoDialogAndChangesNothing) {
  // Set once, before both rounds, so the second round also proves that the first left the values
  // alone.
  presetFont();
  const size_t blocks = brisola::kernel::liveGlobalBlocks();
  for (bool lockFails : {false, true}) {
    // First the allocation fails, then the lock of a block that was allocated.
    brisola::kernel::failNextGlobalAllocs(lockFails ? 0 : 1);
    brisola::kernel::failNextGlobalLocks(lockFails ? 1 : 0);
    DialogDriver driver;
    dlg_.ShowFont();
    QApplication::processEvents();
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
    EXPECT_EQ(dlg_.FontName(), "Serif Face");
    EXPECT_EQ(dlg_.FontSize(), 12);
    EXPECT_TRUE(dlg_.FontBold());
    // A memory failure is not reported as a cancel; the flag keeps the false it had.
    EXPECT_FALSE(dlg_.CancelButton());
    EXPECT_EQ(brisola::kernel::liveGlobalBlocks(), blocks);
  }
}

// Both errors arise while the record is being prepared, so the exception leaves no block behind.
TEST_F(FontDialog, ZeroResolutionAndNoFormRaiseBeforeAnyBlock) {
  const size_t blocks = brisola::kernel::liveGlobalBlocks();
  brisola::gdi::setLogicalPixelsYOverride(0);
  EXPECT_THROW(dlg_.ShowFont(), brisola::runtime::DivisionByZeroError);
  EXPECT_THROW(dlg_.Action(4), brisola::runtime::DivisionByZeroError);
  // As with the colour dialog, Action keeps its number although the call raised.
  EXPECT_EQ(dlg_.Action(), 4);
  cCommonDlg orphan;
  EXPECT_THROW(orphan.ShowFont(), brisola::runtime::ObjectNotSetError);
  EXPECT_EQ(brisola::kernel::liveGlobalBlocks(), blocks);
}

// Half to even sends a tie to the even neighbour, so 6.5 goes down to 6 while 7.5 goes up to 8.
TEST(FontSize, ConversionsRoundHalfToEvenBothWays) {
  using brisola::dialogs::fontHeightFromSize;
  using brisola::dialogs::fontSizeFromHeight;
  EXPECT_EQ(fontHeightFromSize(10, 96), 13);   // 13.33
  EXPECT_EQ(fontHeightFromSize(9, 96), 12);    // 12.0
  EXPECT_EQ(fontHeightFromSize(10, 120), 17);  // 16.67
  EXPECT_EQ(fontHeightFromSize(3, 60), 2);     // 2.5 goes to the even 2
  EXPECT_EQ(fontSizeFromHeight(-13, 144), 6);  // 6.5 goes to the even 6
  EXPECT_EQ(fontSizeFromHeight(-15, 144), 8);  // 7.5 goes to the even 8
  // The sign of the height is dropped: 13 and -13 both give 9.75 and so 10.
  EXPECT_EQ(fontSizeFromHeight(13, 96), 10);
  EXPECT_EQ(fontSizeFromHeight(-13, 96), 10);
  // A resolution of 0 raises in the conversion itself, which is where ShowFont's error comes from.
  EXPECT_THROW(fontHeightFromSize(10, 0), brisola::runtime::DivisionByZeroError);
  // The answer would be 805,306,368 points; the function raises instead of returning a cut-down
  // number.
  EXPECT_THROW(fontSizeFromHeight(1 << 30, 96), brisola::runtime::OverflowError);
}

}  // namespace
