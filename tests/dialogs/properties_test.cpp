/*
 * Checks what a dialog object stores, without showing a dialog. A new object is read through its
 * properties and, for the fields no property returns, through cCommonDlgInspector. Stored values
 * must then read back unchanged, embedded NULs and negative numbers included. The form is the
 * exception, since its value follows the life of the window.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "dialogs/cCommonDlg.h"
#include "tests/dialogs/inspector.h"

using namespace std::string_literals;

namespace {

TEST(DialogObject, NewObjectValues) {
  const cCommonDlg dialog;
  EXPECT_EQ(dialog.Filter(), "");
  EXPECT_EQ(dialog.FileName(), "");
  EXPECT_FALSE(dialog.CancelButton());
  EXPECT_FALSE(dialog.CancelError());
  EXPECT_EQ(dialog.Action(), 0);
  EXPECT_EQ(dialog.ErrNumber(), 0);
  EXPECT_EQ(dialog.ErrDescription(), "未知のｴﾗｰです。");
  EXPECT_EQ(dialog.Form(), nullptr);
  // The s suffix keeps the embedded NULs, where a plain literal would end at the first. The
  // default is one pair, description then pattern, each closed by a NUL.
  EXPECT_EQ(cCommonDlgInspector::strDlgFilter(dialog), "All Files (*.*)\0*.*\0"s);
  EXPECT_EQ(cCommonDlgInspector::FileTitle(dialog), std::string(254, ' '));
  EXPECT_EQ(cCommonDlgInspector::lngDlgResult(dialog), 0);
  // The other dialogs' properties start empty, zero or false.
  EXPECT_EQ(dialog.Color(), 0);
  EXPECT_FALSE(dialog.FontBold() || dialog.FontItalic() || dialog.FontStrikethru() ||
               dialog.FontUnderline());
  EXPECT_EQ(dialog.FontName(), "");
  EXPECT_EQ(dialog.FontSize(), 0);
  // An OR is 0 only if every operand is 0; in a sum, 1 and -1 would cancel out.
  EXPECT_EQ(dialog.Max() | dialog.Min() | dialog.hdc() | dialog.FromPage() | dialog.ToPage() |
                dialog.Copies() | dialog.PrinterDefault(),
            0);
  EXPECT_EQ(dialog.HelpFile() + dialog.HelpKey() + dialog.HtmlHelpFile() + dialog.HtmlHelpKey(),
            "");
  EXPECT_EQ(dialog.HelpCommand() | dialog.HelpContext() | dialog.HtmlHelpCommand() |
                dialog.HtmlHelpContext(),
            0);
}

TEST(DialogObject, PropertiesReadBackWhatWasStored) {
  cCommonDlg dialog;
  for (const std::string& key : {"12"s, "topic"s, ""s, " 7 "s, "ヘルプ"s, "a\0b"s}) {
    dialog.HelpKey(key);
    EXPECT_EQ(dialog.HelpKey(), key);
  }
  // The comparison covers all three characters, so a copy made through a C string would fail with
  // just "x".
  dialog.FileName("x\0y"s);
  EXPECT_EQ(dialog.FileName(), "x\0y"s);
  dialog.CancelError(true);
  EXPECT_TRUE(dialog.CancelError());
  dialog.FontSize(-32768);
  EXPECT_EQ(dialog.FontSize(), -32768);
  dialog.Color(0x00FFEEDD);
  EXPECT_EQ(dialog.Color(), 0x00FFEEDD);
}

TEST(DialogObject, FormHoldsTheWindowUntilItIsGone) {
  cCommonDlg dialog;
  auto window = std::make_unique<QWidget>();
  dialog.Form(window.get());
  EXPECT_EQ(dialog.Form(), window.get());
  // Destroys the window while the dialog still refers to it.
  window.reset();
  EXPECT_EQ(dialog.Form(), nullptr) << "a destroyed window reads as none";
}

}  // namespace
