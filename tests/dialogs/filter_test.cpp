/*
 * Checks how cCommonDlg turns a filter text with bars into the NUL-separated list for the dialog,
 * and how long the text may be. The list is read through cCommonDlgInspector, so no dialog is
 * shown.
 */
#include <gtest/gtest.h>

#include "dialogs/cCommonDlg.h"
#include "platform/runtime/runtime_errors.h"
#include "tests/dialogs/inspector.h"

using namespace std::string_literals;

namespace {

TEST(DialogFilter, BarsBecomeNulsAndTheListEndsInOne) {
  struct Case {
    std::string text;
    std::string list;
  };
  // The s suffix keeps the embedded NULs, at which a plain literal would end. A closing bar adds
  // no second NUL.
  const Case cases[] = {
      {"MIDI (*.mid)|*.mid", "MIDI (*.mid)\0*.mid\0"s},
      {"MIDI (*.mid)|*.mid|", "MIDI (*.mid)\0*.mid\0"s},
      {"", "\0"s},
      {"MIDIFiles (*.mid)|*.mid|All Files (*.*)|*.*",
       "MIDIFiles (*.mid)\0*.mid\0All Files (*.*)\0*.*\0"s},
      {"a||b", "a\0\0b\0"s},
      {"曲|*.mid", "曲\0*.mid\0"s},
  };
  for (const Case& c : cases) {
    cCommonDlg dialog;
    dialog.Filter(c.text);
    EXPECT_EQ(dialog.Filter(), c.text);
    EXPECT_EQ(cCommonDlgInspector::strDlgFilter(dialog), c.list) << c.text;
  }
}

TEST(DialogFilter, TextOver32767CharactersOverflows) {
  cCommonDlg dialog;
  dialog.Filter("A|*.a");
  // 2 + 32765 = 32767 characters, the longest text that passes; tooLong below has one more.
  const std::string longest = "B|" + std::string(32765, 'b');
  dialog.Filter(longest);
  EXPECT_EQ(cCommonDlgInspector::strDlgFilter(dialog), "B\0"s + std::string(32765, 'b') + '\0');

  const std::string tooLong = "C|" + std::string(32766, 'c');
  EXPECT_THROW(dialog.Filter(tooLong), brisola::runtime::OverflowError);
  EXPECT_EQ(dialog.Filter(), tooLong) << "the text is taken before the count fails";
  EXPECT_EQ(cCommonDlgInspector::strDlgFilter(dialog), "B\0"s + std::string(32765, 'b') + '\0')
      << "the list stays the old one";

  // Characters, not bytes: 20,000 three-byte characters are 20,000.
  std::string wide = "曲|";
  // In bytes this text would be about 60,000 long and far over the limit.
  for (int i = 0; i < 20000; ++i) wide += "曲";
  EXPECT_NO_THROW(dialog.Filter(wide));
}

}  // namespace
