#include "platform/kernel/short_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using brisola::kernel::pathFromShortForm;
using brisola::kernel::shortFormOf;

namespace {

class ShortPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("brisola-short-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string touch(const std::string& name) {
    auto path = dir_ / name;
    std::ofstream(path) << "x";
    return path.string();
  }
  fs::path dir_;
};

TEST_F(ShortPath, APlainPathIsItsOwnShortForm) {
  std::string path = touch("song.mid");
  char buffer[512] = {};
  EXPECT_EQ(GetShortPathNameA(path.c_str(), buffer, 512), path.size());
  EXPECT_EQ(std::string(buffer), path);
}

TEST_F(ShortPath, PathsThatCouldSplitACommandBecomeABlankFreeUriThatReadsBack) {
  for (const char* name : {"My Song.mid", "quote\"d.mid", "100%.mid", "tab\tname.mid",
                           "日本語 の 曲.mid", "x type sequencer alias other.mid"}) {
    std::string path = touch(name);
    char buffer[512] = {};
    uint32_t length = GetShortPathNameA(path.c_str(), buffer, 512);
    std::string form(buffer);
    EXPECT_EQ(length, form.size()) << name;
    EXPECT_EQ(form.find_first_of(" \t\"'"), std::string::npos) << form;
    EXPECT_EQ(pathFromShortForm(form), path) << form;
  }
}

TEST_F(ShortPath, AMissingPathOrATooSmallBufferWritesNothing) {
  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(GetShortPathNameA((dir_ / "missing.mid").c_str(), buffer, 8), 0u);
  EXPECT_EQ(GetShortPathNameA(touch("longer-than-eight.mid").c_str(), buffer, 8), 0u);
  EXPECT_EQ(GetShortPathNameA("", buffer, 8), 0u);
  EXPECT_EQ(std::string(buffer, 8), std::string(8, 'z'));
}

TEST(ShortForm, ARelativePathWithBlanksBecomesAbsolute) {
  std::string form = shortFormOf("a b.mid");
  EXPECT_EQ(form.rfind("file:///", 0), 0u);
  EXPECT_EQ(pathFromShortForm(form), (fs::current_path() / "a b.mid").string());
}

TEST(ShortForm, MalformedUrisAreRefused) {
  for (const char* form : {"file:///a%2", "file:///a%zz", "file:///a%00b"})
    EXPECT_EQ(pathFromShortForm(form), std::nullopt) << form;
  EXPECT_EQ(pathFromShortForm("plain.mid"), "plain.mid");
}

}  // namespace
