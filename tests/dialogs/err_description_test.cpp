/*
 * Checks the Japanese error texts that errorDescription gives for a number. A number may be a row
 * of the table or an extended code of the dialog library, which leads to a row. Whatever finds
 * neither gets one fallback text.
 */
#include "dialogs/err_description.h"

#include <gtest/gtest.h>

#include "platform/comdlg/cderr.h"

using brisola::dialogs::errorDescription;

namespace {

const std::string kUnknown = "未知のｴﾗｰです。";

TEST(ErrDescription, RowsAndSharedTexts) {
  EXPECT_EQ(errorDescription(-32768), "関数がダイアログ ボックスをロードできません。");
  EXPECT_EQ(errorDescription(20476), "メンバ lpstrFile が指すバッファが小さすぎます。");
  EXPECT_EQ(errorDescription(32755), "[キャンセル] ボタンが選択されました。");
  // Two rows may share one text; the checks against kUnknown below rule out that they agree only
  // by both missing.
  EXPECT_EQ(errorDescription(28671), errorDescription(28668));
  EXPECT_EQ(errorDescription(32761), errorDescription(32760));
  EXPECT_NE(errorDescription(28668), kUnknown);
  EXPECT_NE(errorDescription(32760), kUnknown);
}

TEST(ErrDescription, NumbersWithoutARowGiveTheFallback) {
  for (int32_t number : {0, 1, 3, 5, 32762, 32763, 32764, 32766, 32767, 32768, -1, 20475, 28659,
                         INT32_MIN, INT32_MAX})
    EXPECT_EQ(errorDescription(number), kUnknown) << number;
}

// A code's row is 32767 less the code: FNERR_BUFFERTOOSMALL is 12291, and 32767 - 12291 = 20476.
// CDERR_DIALOGFAILURE, 65535, gives -32768.
TEST(ErrDescription, ExtendedCodesFindTheirRow) {
  struct Case {
    uint32_t code;
    int32_t row;
  };
  for (const Case c : {Case{FNERR_BUFFERTOOSMALL, 20476}, Case{FNERR_INVALIDFILENAME, 20477},
                       Case{CDERR_DIALOGFAILURE, -32768}, Case{CFERR_NOFONTS, 24574},
                       Case{PDERR_PRINTERCODES, 28671}, Case{CDERR_INITIALIZATION, 32765},
                       Case{CDERR_FINDRESFAILURE, 32761}})
    EXPECT_EQ(errorDescription(static_cast<int32_t>(c.code)), errorDescription(c.row)) << c.code;
  // Codes whose 32767 complement is a row of no library error stay unknown.
  EXPECT_EQ(errorDescription(CDERR_REGISTERMSGFAIL), kUnknown) << "not the cancel text";
  // 32767 - 1 is 32766, a number without a row.
  EXPECT_EQ(errorDescription(CDERR_STRUCTSIZE), kUnknown);
  EXPECT_EQ(errorDescription(15), kUnknown);
  EXPECT_EQ(errorDescription(16), kUnknown);
}

}  // namespace
