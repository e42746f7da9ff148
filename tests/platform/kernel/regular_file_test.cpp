// What the readers of songs, settings and SoundFonts take from the regular file without
// seeing it: a file that changes after it was opened, reads that run past the end, the stamp
// that tells a file written to from a file put in its place, and why a file did not open, told
// in each reader's words.

#include "platform/kernel/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using brisola::kernel::OpenFault;
using brisola::kernel::OpenRefusal;
using brisola::kernel::readAt;
using brisola::kernel::RefusalWords;
using brisola::kernel::RegularFile;
using brisola::kernel::regularFileStamp;

namespace {

// Exercises opening, reading and stamping files against a real folder, which is made before each
// test and removed after it. The tests change files between the open and the read, or between two
// stamps, through the shared write helper, and then look at what the earlier handle or stamp makes
// of it. The last test provokes refusals with real file system objects and compares the sentences
// built from a full and a partial set of words.
class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("brisola-regular-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Replaces the file by default and adds to it with std::ios::app. The stream is a temporary,
  // closed at the end of its statement, so the bytes are in the file before the path is returned.
  std::string write(const std::string& name, const std::string& text,
                    std::ios::openmode mode = std::ios::trunc) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary | std::ios::out | mode) << text;
    return path;
  }
  fs::path folder_;
};

// Both handles are opened at 5 bytes under a limit of 8. The first reads after 2 more were added,
// 7 in all, and gets them; the second reads at 9 bytes and is told the file is too large.
TEST_F(RegularFileTest, AFileThatGrowsAfterTheOpenIsReadAsFarAsTheLimit) {
  const std::string path = write("grows", "12345");
  const RegularFile within = RegularFile::open(path, 8);
  const RegularFile beyond = RegularFile::open(path, 8);
  ASSERT_TRUE(within.isOpen() && beyond.isOpen());
  write("grows", "67", std::ios::app);

  std::vector<uint8_t> bytes;
  // Starts as true so that the check for false proves readAll set it.
  bool tooLarge = true;
  ASSERT_TRUE(within.readAll(8, bytes, tooLarge));
  EXPECT_FALSE(tooLarge);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1234567");

  write("grows", "89", std::ios::app);
  // Outgrowing the limit is not a failed read: readAll still returns true and reports the excess
  // through the flag. A fresh open of the same file is refused outright.
  ASSERT_TRUE(beyond.readAll(8, bytes, tooLarge));
  EXPECT_TRUE(tooLarge);
  EXPECT_EQ(RegularFile::open(path, 8).fault(), OpenFault::TooLarge);
}

TEST_F(RegularFileTest, AReadAtAnOffsetIsWholeOrFails) {
  const RegularFile file = RegularFile::open(write("ten", "0123456789"));
  ASSERT_TRUE(file.isOpen());
  char buffer[4] = {};
  // Offset 6 plus 4 bytes ends exactly at the file's 10, the last read of this size that fits;
  // from offset 8 it would need 12.
  EXPECT_TRUE(readAt(file.fd(), 6, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_FALSE(readAt(file.fd(), 8, buffer, 4)) << "across the end";
  EXPECT_FALSE(readAt(file.fd(), 1000, buffer, 1)) << "past the end";
}

TEST_F(RegularFileTest, AStampTellsAFileWrittenToFromOnePutInItsPlace) {
  const std::string path = write("font", "first");
  const auto opened = regularFileStamp(path);
  ASSERT_TRUE(opened);
  // This appends, so the file grows from 5 to 19 bytes and the change does not hang on the clock's
  // resolution alone.
  write("font", "first and more", std::ios::app);
  const auto written = regularFileStamp(path);
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->sameFileAs(*opened));
  EXPECT_NE(*written, *opened);

  // The new file has the old one's path and first text, so neither can tell them apart. It is
  // written while the old one still exists, so the two cannot share an inode number.
  fs::rename(write("other", "first"), path);
  const auto replaced = regularFileStamp(path);
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(replaced->sameFileAs(*opened));
  EXPECT_FALSE(regularFileStamp(folder_.string())) << "a folder has no stamp";
}

// What a reader tells of a file that did not open, in its own words, whatever the fault that
// stopped the open; where it gave no words, the system's.
TEST_F(RegularFileTest, ARefusalIsToldInTheReadersWords) {
  write("plain", "12345");
  // A plain blocking open of a pipe that has no writer would wait for ever, so this row would also
  // hang if the open waited.
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  // The links point at each other, so following either never ends and the system gives up with an
  // error.
  fs::create_symlink(folder_ / "loop-b", folder_ / "loop-a");
  fs::create_symlink(folder_ / "loop-a", folder_ / "loop-b");
  const RefusalWords words{"missing", "folder", "not regular", "too large", "unreadable"};
  // The words for a missing and for a too large file are left out, so those refusals fall back on
  // "unreadable" followed by the system's own text.
  const RefusalWords few{
      .folder = "folder", .notRegular = "not regular", .unreadable = "unreadable"};
  const struct {
    std::string path;
    OpenRefusal refusal;
    std::string told, toldInFewWords;
  } rows[] = {
      {(folder_ / "gone").string(), OpenRefusal::Missing, "missing",
       "unreadable: No such file or directory."},
      {(folder_ / "plain" / "inside").string(), OpenRefusal::Missing, "missing",
       "unreadable: Not a directory."},
      {folder_.string(), OpenRefusal::Folder, "folder", "folder"},
      {(folder_ / "fifo").string(), OpenRefusal::NotRegular, "not regular", "not regular"},
      {"/dev/null", OpenRefusal::NotRegular, "not regular", "not regular"},
      {(folder_ / "plain").string(), OpenRefusal::TooLarge, "too large",
       "unreadable: File too large."},
      {(folder_ / "loop-a").string(), OpenRefusal::Unreadable,
       "unreadable: Too many levels of symbolic links.",
       "unreadable: Too many levels of symbolic links."},
  };
  for (const auto& row : rows) {
    // The limit of 4 is what makes the 5-byte "plain" too large; the open after the loop sets no
    // limit and succeeds.
    const RegularFile file = RegularFile::open(row.path, 4);
    EXPECT_EQ(file.refusal(), row.refusal) << row.path;
    EXPECT_EQ(file.refusalSentence(words), row.told) << row.path;
    EXPECT_EQ(file.refusalSentence(few), row.toldInFewWords) << row.path;
  }
  const RegularFile open = RegularFile::open((folder_ / "plain").string());
  EXPECT_EQ(open.refusal(), OpenRefusal::None);
  EXPECT_EQ(open.refusalSentence(words), "");
}

}  // namespace
