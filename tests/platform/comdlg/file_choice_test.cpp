/*
 * Checks how formatChoice packs chosen paths into one NUL-separated buffer, with the offsets and
 * title that go with it. One path stays whole, while several become their shared folder followed
 * by the names relative to it.
 */
#include "platform/comdlg/file_choice.h"

#include <gtest/gtest.h>

using brisola::comdlg::formatChoice;

using namespace std::string_literals;

namespace {

TEST(FileChoice, OneFileIsItsFullPath) {
  const auto choice = formatChoice({"/music/song.mid"});
  EXPECT_EQ(choice.buffer, "/music/song.mid\0"s);
  EXPECT_EQ(choice.fileOffset, 7);
  EXPECT_EQ(choice.fileExtension, 12);
  EXPECT_EQ(choice.title, "song.mid");
}

TEST(FileChoice, NoExtensionPointsAtTheClosingNul) {
  // With no dot in the name, the extension offset is the path's length: 9 + 4 = 13. The dot in
  // "music.d" belongs to the folder and does not count.
  const auto choice = formatChoice({"/music.d/song"});
  EXPECT_EQ(choice.fileOffset, 9);
  EXPECT_EQ(choice.fileExtension, 13);
}

TEST(FileChoice, SeveralFilesAreFolderThenNamesThenDoubleNul) {
  const auto choice = formatChoice({"/music/a.mid", "/music/b.mid"});
  EXPECT_EQ(choice.buffer, "/music\0a.mid\0b.mid\0\0"s);
  EXPECT_EQ(choice.fileOffset, 7);
  EXPECT_TRUE(choice.title.empty());
}

TEST(FileChoice, SeveralFilesShareTheirDeepestFolder) {
  EXPECT_EQ(formatChoice({"/m/x/a.mid", "/m/y/b.mid"}).buffer, "/m\0x/a.mid\0y/b.mid\0\0"s);
  EXPECT_EQ(formatChoice({"/a.mid", "/b.mid"}).buffer, "/\0a.mid\0b.mid\0\0"s);
  EXPECT_EQ(formatChoice({"/mu/a", "/music/b"}).buffer, "/\0mu/a\0music/b\0\0"s)
      << "a folder is shared only up to a separator";
}

}  // namespace
