/*
 * Checks the short forms that let a file path travel inside a command text, where blanks and
 * quotes would split it. A plain path stays as it is, a path with such characters becomes a file
 * URI, and one that does not fit the buffer gets a numbered name such as "file:~1".
 * pathFromShortForm turns each of these back into the path. Numbered names are remembered by the
 * program, so they have a meaning only after they were given out.
 */
#include "platform/kernel/short_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/deep_path.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;
using brisola::kernel::pathFromShortForm;
using brisola::kernel::shortFormOf;
using brisola::kernel::shortNameOf;
using brisola::test::deepPath;

namespace {

class ShortPath : public ::testing::Test {
 protected:
  std::string touch(const std::string& name) {
    auto path = dir_ / name;
    std::ofstream(path) << "x";
    return path.string();
  }
  // Declared before dir_, which is initialised from it.
  brisola::test::ScratchFolder scratch_{"brisola-short"};
  const fs::path dir_ = scratch_.folder();
};

TEST_F(ShortPath, APlainPathIsItsOwnShortForm) {
  std::string path = touch("song.mid");
  char buffer[512] = {};
  // The returned length leaves out the closing NUL.
  EXPECT_EQ(GetShortPathNameA(path.c_str(), buffer, 512), path.size());
  EXPECT_EQ(std::string(buffer), path);
}

TEST_F(ShortPath, PathsThatCouldSplitACommandBecomeABlankFreeUriThatReadsBack) {
  // The percent sign has to be escaped as well, or reading the form back would take it for the
  // start of an escape. The last name holds words that an open command would read as its own
  // keywords.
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
  // "file:~" with one digit takes 7 characters and a NUL, so 4 bytes cannot hold even that.
  EXPECT_EQ(GetShortPathNameA(touch("longer-than-four.mid").c_str(), buffer, 4), 0u)
      << "not even a short name fits";
  EXPECT_EQ(GetShortPathNameA("", buffer, 8), 0u);
  // Covers the three calls above: none of them changed a byte.
  EXPECT_EQ(std::string(buffer, 8), std::string(8, 'z'));
}

// Takes a full path, unlike touch, which works inside the fixture's folder.
std::string touched(const std::string& path) {
  std::ofstream(path) << "x";
  return path;
}

TEST_F(ShortPath, APathWhoseFormDoesNotFitTheBufferGetsAShortNameThatReadsBack) {
  const std::string japanese = "日本語の曲";  // 15 bytes
  // Ends at 17 copies, 255 bytes, the usual limit for one name in a path.
  std::string wide;
  while (wide.size() + japanese.size() <= 255) wide += japanese;
  // With its NUL, a path of 511 bytes fills the 512-byte buffer exactly, and one of 512 bytes is
  // too long by one. The path with blanks would fit as it stands, but each blank grows to the
  // three bytes of %20 in the URI.
  struct Case {
    const char* name;
    std::string path;
    bool plain;  // the path is its own short form
  } cases[] = {
      {"511 bytes", touched(deepPath(dir_ / "a", 511, std::string(200, 'd'))), true},
      {"512 bytes", touched(deepPath(dir_ / "b", 512, std::string(200, 'd'))), false},
      {"the system's longest path, in Japanese", touched(deepPath(dir_ / "c", 4095, wide)), false},
      {"blanks that make the URI too long",
       touched(deepPath(dir_ / "d", 300, std::string(60, ' '))), false},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fs::exists(c.path)) << c.path.size();
    char buffer[512];
    const uint32_t length = GetShortPathNameA(c.path.c_str(), buffer, sizeof buffer);
    ASSERT_GT(length, 0u);
    const std::string form(buffer, length);
    EXPECT_EQ(form.size(), std::strlen(buffer));
    EXPECT_EQ(form == c.path, c.plain) << form;
    EXPECT_EQ(form.find_first_of(" \t\"'"), std::string::npos) << form;
    EXPECT_EQ(pathFromShortForm(form), c.path);
    // A second request must find the name already given instead of making a new one.
    char again[512];
    GetShortPathNameA(c.path.c_str(), again, sizeof again);
    EXPECT_EQ(std::string(again), form) << "the same path keeps its name";
    if (!c.plain) names.push_back(form);
  }
  // std::unique only finds equal neighbours, so the names are sorted first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "one name for each path";
}

TEST(ShortForm, ShortNamesThatWereNeverGivenOutNameNothing) {
  // Makes sure at least one short name exists, so the refusals below are not due to an empty list.
  const std::string given = shortNameOf("/music/given.mid");
  EXPECT_EQ(pathFromShortForm(given), "/music/given.mid");
  // Zero, a leading zero, letters, a sign and a number not given out are all refused. The last one
  // does not fit in 64 bits and must not wrap round to a valid number.
  for (const char* form : {"file:~", "file:~0", "file:~01", "file:~x", "file:~1x", "file:~-1",
                           "file:~999999999", "file:~99999999999999999999"})
    EXPECT_EQ(pathFromShortForm(form), std::nullopt) << form;
  // Passed on unchanged, this path would read back as whatever file got the first short name.
  EXPECT_EQ(shortFormOf("file:~1"), "file://" + (fs::current_path() / "file:~1").string())
      << "a file that is named like a short name is given as a URI";
}

TEST(ShortForm, ARelativePathWithBlanksBecomesAbsolute) {
  std::string form = shortFormOf("a b.mid");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(form.rfind("file:///", 0), 0u);
  EXPECT_EQ(pathFromShortForm(form), (fs::current_path() / "a b.mid").string());
}

TEST(ShortForm, MalformedUrisAreRefused) {
  // An escape cut short, one that is not hexadecimal, and one that would put a NUL into the path.
  for (const char* form : {"file:///a%2", "file:///a%zz", "file:///a%00b"})
    EXPECT_EQ(pathFromShortForm(form), std::nullopt) << form;
  EXPECT_EQ(pathFromShortForm("plain.mid"), "plain.mid");
}

}  // namespace
