// What the readers of songs, settings and SoundFonts take from the regular file without
// seeing it: a file that changes after it was opened, reads that run past the end, and the
// stamp that tells a file written to from a file put in its place.

#include "platform/kernel/regular_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using brisola::kernel::OpenFault;
using brisola::kernel::readAt;
using brisola::kernel::RegularFile;
using brisola::kernel::regularFileStamp;

namespace {

// Gives each test an empty folder. The process id in its name keeps test programs that run at the
// same time out of each other's files.
class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("brisola-regular-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Replaces the file by default, or adds to it with std::ios::app. The stream is a temporary that
  // closes at the end of its statement, so the text is on disk when the path is returned.
  std::string write(const std::string& name, const std::string& text,
                    std::ios::openmode mode = std::ios::trunc) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary | std::ios::out | mode) << text;
    return path;
  }
  fs::path folder_;
};

TEST_F(RegularFileTest, AFileThatGrowsAfterTheOpenIsReadAsFarAsTheLimit) {
  const std::string path = write("grows", "12345");
  // Two handles on the same five bytes, both within the limit of 8. Each is read once, at a
  // different later size.
  const RegularFile within = RegularFile::open(path, 8);
  const RegularFile beyond = RegularFile::open(path, 8);
  ASSERT_TRUE(within.isOpen() && beyond.isOpen());
  write("grows", "67", std::ios::app);

  std::vector<uint8_t> bytes;
  // Starts as true so that the check below proves readAll sets it.
  bool tooLarge = true;
  ASSERT_TRUE(within.readAll(8, bytes, tooLarge));
  EXPECT_FALSE(tooLarge);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1234567");

  // The file now has 9 bytes, one over the limit. readAll still returns true and reports the
  // excess through the flag, while a fresh open refuses the file outright.
  write("grows", "89", std::ios::app);
  ASSERT_TRUE(beyond.readAll(8, bytes, tooLarge));
  EXPECT_TRUE(tooLarge);
  EXPECT_EQ(RegularFile::open(path, 8).fault(), OpenFault::TooLarge);
}

TEST_F(RegularFileTest, AReadAtAnOffsetIsWholeOrFails) {
  const RegularFile file = RegularFile::open(write("ten", "0123456789"));
  ASSERT_TRUE(file.isOpen());
  char buffer[4] = {};
  // Offset 6 plus 4 bytes ends exactly at the size of 10.
  EXPECT_TRUE(readAt(file.fd(), 6, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Two bytes are left at offset 8, and a short read counts as failure.
  EXPECT_FALSE(readAt(file.fd(), 8, buffer, 4)) << "across the end";
  EXPECT_FALSE(readAt(file.fd(), 1000, buffer, 1)) << "past the end";
}

TEST_F(RegularFileTest, AStampTellsAFileWrittenToFromOnePutInItsPlace) {
  const std::string path = write("font", "first");
  const auto opened = regularFileStamp(path);
  ASSERT_TRUE(opened);
  // Appending keeps the file's identity but changes the stamp.
  write("font", "first and more", std::ios::app);
  const auto written = regularFileStamp(path);
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->sameFileAs(*opened));
  EXPECT_NE(*written, *opened);

  // Renaming puts another file with the same five bytes at the path. Both existed side by side
  // before that, so they cannot share an identity, and equal content must not make them look the
  // same.
  fs::rename(write("other", "first"), path);
  const auto replaced = regularFileStamp(path);
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(replaced->sameFileAs(*opened));
  EXPECT_FALSE(regularFileStamp(folder_.string())) << "a folder has no stamp";
}

}  // namespace
