/*
 * Turns an error number into Japanese text by searching one constant table twice, first by the
 * row's own number and then by the library code the row stands for. The two are tied by number =
 * 32767 - code, which is checked at compile time, so a row that breaks the relation stops the
 * build. A number found by neither search gets the fallback text.
 */
#include "dialogs/err_description.h"

#include <array>
#include <optional>

#include "platform/comdlg/cderr.h"

namespace brisola::dialogs {
namespace {

struct ErrorRow {
  int32_t number;
  // Empty for rows that are reached by number alone. Code 12 (CDERR_REGISTERMSGFAIL) therefore
  // gets the fallback text, although 32767 - 12 is 32755, the number of the cancel row.
  std::optional<uint32_t> libraryCode;  // the extended error that the row stands for
  const char* text;
};

constexpr const char* kRetDefFailure =
    "PDReturnDefault フラグが設定されていますが、hDevMode フィールドまたは hDevNames "
    "フィールドが 0 ではありません。";
constexpr const char* kLoadResFailure = "関数が指定したリソースをロードできません。";
constexpr const char* kUnknownError = "未知のｴﾗｰです。";

// clang-format off
constexpr std::array<ErrorRow, 26> kRows{{
    {-32768, CDERR_DIALOGFAILURE, "関数がダイアログ ボックスをロードできません。"},
    {20476, FNERR_BUFFERTOOSMALL, "メンバ lpstrFile が指すバッファが小さすぎます。"},
    {20477, FNERR_INVALIDFILENAME, "ファイル名が無効です。"},
    {20478, FNERR_SUBCLASSFAILURE, "メモリ不足のために、リスト ボックスをサブクラス化できません。"},
    {24574, CFERR_NOFONTS, "フォントが存在しません。"},
    {28660, PDERR_PRINTERNOTFOUND, "WIN.INI ファイル内の [devices] セクションに、必要なプリンタについてのエントリがありません。"},
    {28661, PDERR_CREATEICFAILURE, "PrintDlg 関数が情報コンテキストを作成できません。"},
    {28662, PDERR_DNDMMISMATCH, "DevMode データ構造と DevNames データ構造のデータが異なるプリンタを指しています。"},
    {28663, PDERR_NODEFAULTPRN, "通常使うプリンタが設定されていません。"},
    {28664, PDERR_NODEVICES, "プリンタ ドライバが見つかりません。"},
    {28665, PDERR_INITFAILURE, "PrintDlg 関数を初期化できません。"},
    {28666, PDERR_GETDEVMODEFAIL, "プリンタ ドライバが DevMode データ構造を初期化できません。"},
    {28667, PDERR_LOADDRVFAILURE, "PrintDlg 関数が、指定したプリンタ ドライバをロードできません。"},
    {28668, PDERR_RETDEFFAILURE, kRetDefFailure},
    {28669, PDERR_PARSEFAILURE, "CommonDialog 関数が WIN.INI の [devices] セクションの文字列を解析できません。"},
    {28670, PDERR_SETUPFAILURE, "必要なリソースを読み込めません。"},
    {28671, PDERR_PRINTERCODES, kRetDefFailure},
    {32751, std::nullopt, "Microsoft Windows のヘルプを呼び出せません。"},
    {32752, std::nullopt, "FileName プロパティまたは Filter プロパティにメモリを割り当てられません。"},
    {32755, std::nullopt, "[キャンセル] ボタンが選択されました。"},
    {32757, CDERR_MEMLOCKFAILURE, "関数が、ハンドルに関連付けられたメモリをロックできません。"},
    {32758, CDERR_MEMALLOCFAILURE, "関数が、内部のデータ構造にメモリを割り当てられません。"},
    {32759, CDERR_LOCKRESFAILURE, "関数が指定したリソースをロックできません。"},
    {32760, CDERR_LOADRESFAILURE, kLoadResFailure},
    {32761, CDERR_FINDRESFAILURE, kLoadResFailure},
    {32765, CDERR_INITIALIZATION, "関数を初期化できません。"},
}};
// clang-format on

constexpr bool rowsFollowTheCodeRelation() {
  // Both sides are widened to 64 bits so that the subtraction cannot overflow.
  // FNERR_BUFFERTOOSMALL is 0x3003 = 12291, and 32767 - 12291 = 20476; 0xFFFF gives -32768.
  for (const ErrorRow& row : kRows)
    if (row.libraryCode && int64_t{32767} - row.number != int64_t{*row.libraryCode}) return false;
  return true;
}
static_assert(rowsFollowTheCodeRelation(), "a row's number is 32767 minus its library code");

}  // namespace

std::string errorDescription(int32_t number) {
  for (const ErrorRow& row : kRows)
    if (row.number == number) return row.text;
  // Comparing in 64 bits keeps a negative number from matching a large unsigned code. Here 12291
  // finds row 20476 and 65535 finds row -32768.
  for (const ErrorRow& row : kRows)
    if (row.libraryCode && int64_t{*row.libraryCode} == int64_t{number}) return row.text;
  return kUnknownError;
}

}  // namespace brisola::dialogs
