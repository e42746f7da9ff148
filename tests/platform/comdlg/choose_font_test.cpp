// ChooseFontA with Qt's real font dialog, answered by the driver.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QWidget>
#include <cstring>

#include "platform/comdlg/commdlg.h"
#include "platform/comdlg/font_chooser.h"
#include "tests/platform/comdlg/spoiled_record.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/row_name.h"

namespace {

using brisola::comdlg::FontChooser;
using brisola::test::DialogDriver;

// cf_ points at lf_, so the chosen font comes back in lf_ while size and colour come back in cf_.
class ChooseFont : public ::testing::Test {
 protected:
  void SetUp() override {
    // Falls back to the first installed family, so at least one font must be present.
    family_ = QFontDatabase::families().contains("DejaVu Sans") ? "DejaVu Sans"
                                                                : QFontDatabase::families()[0];
    cf_.lStructSize = CHOOSEFONT_SIZE;
    cf_.hwndOwner = brisola::comdlg::hwndOf(&owner_);
    cf_.lpLogFont = &lf_;
  }
  QWidget owner_;
  QString family_;
  LOGFONTA lf_{};
  CHOOSEFONTA cf_{};
};

TEST_F(ChooseFont, LogicalFontGoesInAndTheChoiceComesOut) {
  lf_.lfHeight = -16;  // 12 points at 96 dpi
  lf_.lfWeight = 700;
  lf_.lfItalic = 1;
  std::strcpy(lf_.lfFaceName, family_.toUtf8().constData());
  // The first flag makes the dialog start from lf_; the second turns on strikeout, underline and
  // colour.
  cf_.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  cf_.rgbColors = 0x00008000;  // green
  QFont start;
  QString colourShown;
  DialogDriver driver;
  driver.then([&](QWidget* dialog) {
    auto* chooser = qobject_cast<FontChooser*>(dialog);
    if (chooser == nullptr) return static_cast<QDialog*>(dialog)->reject();
    start = chooser->fontDialog()->currentFont();
    auto* colours = chooser->findChild<QComboBox*>("fontColour");
    colourShown = colours->currentText();
    colours->setCurrentIndex(12);  // Blue
    // The family's upright face of normal weight.
    QString regular;
    // Style names differ between families, so the upright face is found by its weight of 400 and
    // not by name. If several match, the last wins.
    for (const QString& style : QFontDatabase::styles(family_))
      if (!QFontDatabase::italic(family_, style) && QFontDatabase::weight(family_, style) == 400)
        regular = style;
    QFont chosen = QFontDatabase::font(family_, regular, 18);
    // Size, weight, slant, strikeout and colour all differ from the start values, so none of the
    // results below can be left over from the input.
    chosen.setStrikeOut(true);
    chooser->fontDialog()->setCurrentFont(chosen);
    chooser->accept();
  });
  ASSERT_NE(ChooseFontA(&cf_), 0);
  EXPECT_EQ(start.family(), family_);
  EXPECT_EQ(start.pointSize(), 12);
  EXPECT_TRUE(start.bold());
  EXPECT_TRUE(start.italic());
  EXPECT_EQ(colourShown, "Green");
  // 18 points at 96 dpi are 18 * 96 / 72 = 24 pixels; the minus sign means character height,
  // without the internal leading.
  EXPECT_EQ(lf_.lfHeight, -24);
  EXPECT_EQ(lf_.lfWeight, 400);
  EXPECT_EQ(lf_.lfItalic, 0);
  EXPECT_EQ(lf_.lfStrikeOut, 1);
  EXPECT_STREQ(lf_.lfFaceName, family_.toUtf8().constData());
  // In tenths of a point.
  EXPECT_EQ(cf_.iPointSize, 180);
  // Blue sits in the third byte of a COLORREF, so pure blue is 0x00FF0000.
  EXPECT_EQ(cf_.rgbColors, 0x00FF0000u);
}

TEST_F(ChooseFont, LimitedSizesAreEnforcedByTheDialog) {
  cf_.Flags = CF_LIMITSIZE;
  cf_.nSizeMin = 8;
  cf_.nSizeMax = 12;
  bool refused = false;
  DialogDriver driver;
  driver.then([&](QWidget* dialog) {
    auto* chooser = qobject_cast<FontChooser*>(dialog);
    if (chooser == nullptr) return static_cast<QDialog*>(dialog)->reject();
    // 20 lies above the limit of 12, so accept must leave the dialog open with its warning. That
    // has to be read before the second accept, which closes the dialog with a size of 10.
    chooser->fontDialog()->setCurrentFont(QFont(family_, 20));
    chooser->accept();
    refused = chooser->isVisible() && chooser->findChild<QLabel*>("fontSizeWarning")->isVisible();
    chooser->fontDialog()->setCurrentFont(QFont(family_, 10));
    chooser->accept();
  });
  ASSERT_NE(ChooseFontA(&cf_), 0);
  EXPECT_TRUE(refused);
  EXPECT_EQ(cf_.iPointSize, 100);
}

// Records the dialog cannot serve fail with their codes and no dialog.
using SpoiledRecord = brisola::test::SpoiledRecord<CHOOSEFONTA>;

const SpoiledRecord kSpoiled[] = {
    {"wrong size", [](auto& cf) { cf.lStructSize = 92; }, CDERR_STRUCTSIZE},
    {"no logical font", [](auto& cf) { cf.lpLogFont = nullptr; }, CDERR_INITIALIZATION},
    {"hook without a hook", [](auto& cf) { cf.Flags = CF_ENABLEHOOK; }, CDERR_NOHOOK},
    {"max below min",
     [](auto& cf) {
       // The two sizes count only when this flag is set.
       cf.Flags = CF_LIMITSIZE;
       cf.nSizeMin = 20;
       cf.nSizeMax = 10;
     },
     CFERR_MAXLESSTHANMIN},
    {"owner gone", [](auto& cf) { cf.hwndOwner = brisola::test::goneWindow(); },
     CDERR_DIALOGFAILURE},
};

// Each row spoils the fresh record of its own ChooseFont fixture.
class ChooseFontSpoiled : public ChooseFont, public ::testing::WithParamInterface<SpoiledRecord> {};

TEST_P(ChooseFontSpoiled, FailsWithItsCodeAndNoDialog) {
  brisola::test::expectRefusedWithoutADialog(cf_, GetParam(), ChooseFontA);
}

INSTANTIATE_TEST_SUITE_P(Records, ChooseFontSpoiled, ::testing::ValuesIn(kSpoiled),
                         brisola::test::rowName);

TEST_F(ChooseFont, NoFontOfTheAskedScriptIsNoFonts) {
  // A script no installed font covers; skipped on a machine that has them all.
  for (uint8_t charSet : {SYMBOL_CHARSET, THAI_CHARSET, HEBREW_CHARSET, ARABIC_CHARSET}) {
    QFontDatabase::WritingSystem system = charSet == SYMBOL_CHARSET   ? QFontDatabase::Symbol
                                          : charSet == THAI_CHARSET   ? QFontDatabase::Thai
                                          : charSet == HEBREW_CHARSET ? QFontDatabase::Hebrew
                                                                      : QFontDatabase::Arabic;
    if (!QFontDatabase::families(system).isEmpty()) continue;
    lf_.lfCharSet = charSet;
    cf_.Flags = CF_SELECTSCRIPT;
    // Given no steps, so any dialog that opens counts as unexpected.
    DialogDriver driver;
    EXPECT_EQ(ChooseFontA(&cf_), 0);
    EXPECT_EQ(CommDlgExtendedError(), CFERR_NOFONTS);
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
    return;
  }
  GTEST_SKIP() << "every script tried has an installed font";
}

TEST_F(ChooseFont, FaceNameFillingAllBytesIsReadWithinTheField) {
  // The API allows LF_FACESIZE bytes including the NUL. With none present, a plain C string read
  // would run on into whatever follows the field, so reading must stop at the field's end.
  std::memset(lf_.lfFaceName, 'A', LF_FACESIZE);  // no NUL anywhere
  cf_.Flags = CF_INITTOLOGFONTSTRUCT;
  QString shown;
  DialogDriver driver;
  driver.then([&](QWidget* dialog) {
    // The family is read only from the expected dialog, but the reject runs for any, so the call
    // always returns, here as a cancel with error 0.
    if (auto* chooser = qobject_cast<FontChooser*>(dialog))
      shown = chooser->fontDialog()->currentFont().family();
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_EQ(ChooseFontA(&cf_), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_FALSE(shown.isEmpty()) << "the dialog came up with some family";
}

}  // namespace
