// The files the desktop hands the program: file:// URIs, and command lines of one path or of
// several files.
#include "platform/desktop/file_arguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;
using brisola::desktop::filesFromArguments;
using brisola::desktop::localPathFromUri;

namespace {

// Checks how the arguments a program is started with turn into file paths. One table sends single
// URIs through the decoder, and a second test spells paths as URIs and reads them back, so the two
// directions must agree. The last test hands over whole argument lists against real files in a
// scratch folder, because whether words are separate files or one path with blanks depends on
// which of them exist.
struct UriCase {
  const char* name;
  const char* uri;
  // std::nullopt means the URI must be refused, which is a different outcome from decoding to some
  // path.
  std::optional<std::string> path;
};

class LocalPathFromUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(LocalPathFromUri, DecodesLocalFileUrisOnly) {
  EXPECT_EQ(localPathFromUri(GetParam().uri), GetParam().path) << GetParam().uri;
}

// GoogleTest accepts only letters, digits and underscores in the generated test names and wants
// them unique, so a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(
    Uris, LocalPathFromUri,
    ::testing::Values(UriCase{"Plain", "file:///home/user/a.mid", "/home/user/a.mid"},
                      UriCase{"EscapedBlank", "file:///tmp/My%20Song.mid", "/tmp/My Song.mid"},
                      UriCase{"EscapedUtf8", "file:///tmp/%E6%9B%B2.mid", "/tmp/\xE6\x9B\xB2.mid"},
                      UriCase{"EscapedPercent", "file:///tmp/100%25.mid", "/tmp/100%.mid"},
                      UriCase{"Localhost", "file://localhost/tmp/a.mid", "/tmp/a.mid"},
                      UriCase{"SchemeInCapitals", "FILE:///a.mid", "/a.mid"},
                      UriCase{"QueryIsNotThePath", "file:///a.mid?x=1#top", "/a.mid"},
                      UriCase{"AnotherHost", "file://server/a.mid", std::nullopt},
                      UriCase{"LongerHost", "file://localhost.example/a.mid", std::nullopt},
                      UriCase{"AnotherScheme", "http://localhost/a.mid", std::nullopt},
                      UriCase{"APath", "/tmp/a.mid", std::nullopt},
                      UriCase{"NoPath", "file://", std::nullopt},
                      UriCase{"BadEscape", "file:///a%zz.mid", std::nullopt},
                      UriCase{"CutEscape", "file:///a%4", std::nullopt},
                      UriCase{"EscapedNul", "file:///a%00.mid", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Escaping works byte by byte, so a path that is not UTF-8 survives: the single byte E9 becomes
// %E9 and comes back as E9. '#' and '?' have to be escaped, since the reader cuts a URI at a bare
// query or fragment.
TEST(FileUriFromPath, SpellsEveryByteAndReadsBack) {
  struct Case {
    const char* path;
    const char* uri;
  } cases[] = {
      {"/tmp/a.mid", "file:///tmp/a.mid"},
      {"/tmp/My Song #1?.mid", "file:///tmp/My%20Song%20%231%3F.mid"},
      {"/tmp/caf\xe9.mid", "file:///tmp/caf%E9.mid"},
      {"/tmp/\xE6\x9B\xB2%.mid", "file:///tmp/%E6%9B%B2%25.mid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brisola::desktop::fileUriFromPath(c.path), c.uri);
    EXPECT_EQ(localPathFromUri(c.uri), c.path);
  }
}

class FilesFromArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "folder");
    // "My" is there as a trap: it is the first word of "My Song.mid", so taking words one at a
    // time would find a file too early.
    for (const char* name : {"a.mid", "b.mid", "My Song.mid", "My"}) {
      std::ofstream(dir_ / name) << "MThd";
    }
  }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  // Nothing is escaped here, so a caller passes a name that needs no escaping or is escaped
  // already, such as "gone%20too.mid".
  std::string uri(const std::string& name) const { return "file://" + at(name); }
  // Must stay above dir_, which is initialised from it; members are built in the order they are
  // declared.
  brisola::test::ScratchFolder scratch_{"brisola-arguments"};
  const fs::path dir_ = scratch_.folder();
};

TEST_F(FilesFromArguments, TheWholeTextIsOnePathUnlessItListsFiles) {
  const std::string blanks = at("My Song.mid");
  const std::string escaped = "file://" + dir_.string() + "/My%20Song.mid";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> files;
    // Rows that omit this list expect that no argument was left out.
    std::vector<std::string> leftOut = {};
  } cases[] = {
      {"nothing", {}, {}},
      {"an empty argument", {""}, {}},
      {"one file", {at("a.mid")}, {at("a.mid")}},
      {"a path with a blank, unquoted (a file named like its first word too)",
       {at("My"), "Song.mid"},
       {blanks}},
      {"a path with a blank, quoted", {blanks}, {blanks}},
      {"two files", {at("a.mid"), at("b.mid")}, {at("a.mid"), at("b.mid")}},
      {"two URIs", {uri("a.mid"), escaped}, {at("a.mid"), blanks}},
      {"a file and a URI", {at("b.mid"), uri("a.mid")}, {at("b.mid"), at("a.mid")}},
      {"a missing file, kept as typed", {at("gone.mid")}, {at("gone.mid")}},
      {"a missing path with a blank, kept whole",
       {at("gone"), "song.mid"},
       {at("gone") + " song.mid"}},
      {"a file and a missing one: the file plays, the other is left out",
       {at("a.mid"), at("gone.mid")},
       {at("a.mid")},
       {at("gone.mid")}},
      {"a missing one between files",
       {at("a.mid"), "gone.mid", uri("b.mid")},
       {at("a.mid"), at("b.mid")},
       {"gone.mid"}},
      {"a file after words that name nothing",
       {"my", "new", at("b.mid")},
       {at("b.mid")},
       {"my", "new"}},
      {"two missing ones: one path as typed", {"gone", "too.mid"}, {"gone too.mid"}},
      {"a folder: one path as typed", {at("folder")}, {at("folder")}},
      {"a URI of a missing file, decoded", {uri("gone%20too.mid")}, {at("gone too.mid")}},
  };
  // Both lists are compared, so an argument cannot vanish unnoticed. With "my", "new" and an
  // existing b.mid, b.mid is the file and the two words are left out; with "gone" and "too.mid",
  // where neither exists, the words join into the one path "gone too.mid".
  for (const Case& c : cases) {
    const brisola::desktop::FileArguments named = filesFromArguments(c.arguments);
    EXPECT_EQ(named.files, c.files) << c.what;
    EXPECT_EQ(named.leftOut, c.leftOut) << c.what;
  }
}

}  // namespace
