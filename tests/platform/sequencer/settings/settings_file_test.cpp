// The sequencer's settings file: each key as it is read and written, and the file against what
// users and the machine do to it: every state the file may be found in, against what a read
// gives, what a save writes and what the caller is told; two processes saving at once; and a
// save killed at each of its steps.
// A process of its own, with no other threads, so that the tests may fork.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/sequencer/settings/sequencer_settings.h"
#include "platform/sequencer/settings/settings_rewrite.h"
#include "tests/support/config_home.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void put(const fs::path& file, const std::string& bytes, mode_t mode = 0644) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  ::chmod(file.c_str(), mode);
}

// Temporary files in 'folder': anything but the settings file, its lock and the test's own.
std::vector<std::string> strayFiles(const fs::path& folder) {
  std::vector<std::string> stray;
  std::error_code failure;
  for (const auto& entry : fs::directory_iterator(folder, failure)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".sequencer.conf.", 0) == 0 && name != ".sequencer.conf.lock")
      stray.push_back(name);
    if (name.rfind(".brisola.conf.", 0) == 0) stray.push_back(name);
  }
  return stray;
}

// Runs 'check' as the user the file belongs to, and returns what it found wrong. Root may read
// and write any file whatever its mode, so under root the folder is given to "nobody" and the
// check runs in a child that has become "nobody": mode 000 and read-only then mean what they
// mean to a user.
std::optional<std::string> asTheUser(const fs::path& folder,
                                     const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  ::lchown(folder.c_str(), uid, gid);
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    ::lchown(entry.path().c_str(), uid, gid);  // a link itself, never what it names
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string found;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
      found = "cannot become nobody";
    } else {
      found = check();
    }
    [[maybe_unused]] const ssize_t put = ::write(channel[1], found.data(), found.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string found;
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    found.append(buffer, static_cast<size_t>(got));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) found += "the check's process died";
  return found;
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

const std::string kLongLine = "# " + std::string(1024 * 1024, 'x');
const std::string kLongSetting = "soundfont = /" + std::string(1024 * 1024, 'y');

struct StateRow {
  const char* name;
  // Makes the state of 'file' (FOLDER/brisola/sequencer.conf); FOLDER/elsewhere is for links.
  std::function<void(const fs::path& folder, const fs::path& file)> make;
  std::string soundFont;  // what a read gives
  std::optional<float> volume;
  const char* unreadable;  // a phrase of why it cannot be read; null: it can
  // A save of volume 0.37: null when it is written, else a phrase of the refusal.
  const char* refusal;
  std::string after;  // written: what the file (a link's target) holds after
  mode_t mode;        // written: the mode it has after
};

std::vector<StateRow> stateRows() {
  static const char kGarbled[] = "\xff\xfe\0soundfont\0=\x01\n=\n===\nsoundfont = /fonts/a.sf2\n";
  const std::string garbled(kGarbled, sizeof kGarbled - 1);
  const mode_t fresh = newFileMode();
  return {
      {"absent",
       [](const fs::path&, const fs::path&) {},
       "",
       {},
       nullptr,
       nullptr,
       "volume = 0.37\n",
       fresh},
      {"empty",
       [](const fs::path&, const fs::path& file) { put(file, ""); },
       "",
       {},
       nullptr,
       nullptr,
       "volume = 0.37\n",
       0644},
      {"garbled",
       [=](const fs::path&, const fs::path& file) { put(file, garbled); },
       "/fonts/a.sf2",
       {},
       nullptr,
       nullptr,
       garbled + "volume = 0.37\n",
       0644},
      {"its own mode and CRLF lines",
       [](const fs::path&, const fs::path& file) {
         put(file, "# mine\r\nsoundfont = /fonts/a.sf2\r\nvolume = 1\r\n", 0640);
       },
       "/fonts/a.sf2", 1.0f, nullptr, nullptr,
       "# mine\r\nsoundfont = /fonts/a.sf2\r\nvolume = 0.37\r\n", 0640},
      {"CRLF lines without the key",
       [](const fs::path&, const fs::path& file) { put(file, "# mine\r\n"); },
       "",
       {},
       nullptr,
       nullptr,
       "# mine\r\nvolume = 0.37\r\n",
       0644},
      {"mode 000",
       [](const fs::path&, const fs::path& file) { put(file, "soundfont = /fonts/a.sf2\n", 0); },
       "",
       {},
       "Permission denied",
       "Permission denied",
       "",
       0},
      {"read-only",
       [](const fs::path&, const fs::path& file) {
         put(file, "soundfont = /fonts/a.sf2\nvolume = 1\n", 0444);
       },
       "/fonts/a.sf2", 1.0f, nullptr, "is read-only", "", 0},
      {"huge",
       [](const fs::path&, const fs::path& file) {
         std::string padding;
         while (padding.size() <= kMaxSettingsFileBytes) padding += "# padding\n";
         put(file, "soundfont = /fonts/a.sf2\n" + padding);
       },
       "",
       {},
       "larger than",
       "larger than",
       "",
       0},
      {"a save away from the size limit",
       [](const fs::path&, const fs::path& file) {
         std::string bytes = "soundfont = /fonts/a.sf2\n";
         while (bytes.size() + 10 <= kMaxSettingsFileBytes) bytes += "# padding\n";
         put(file, bytes);
       },
       "/fonts/a.sf2",
       {},
       nullptr,
       "would be larger than 4 MB",
       "",
       0},
      {"a long line",
       [](const fs::path&, const fs::path& file) {
         put(file,
             "soundfont = /fonts/a.sf2\n" + kLongLine + "\n" + kLongSetting + "\nvolume = 1\n");
       },
       "/fonts/a.sf2", 1.0f, nullptr, nullptr,
       "soundfont = /fonts/a.sf2\n" + kLongLine + "\n" + kLongSetting + "\nvolume = 0.37\n", 0644},
      {"a symlink to a file",
       [](const fs::path& folder, const fs::path& file) {
         put(folder / "elsewhere" / "brisola.conf", "soundfont = /fonts/a.sf2\n", 0644);
         fs::create_directories(file.parent_path());
         fs::create_symlink("../elsewhere/brisola.conf", file);
       },
       "/fonts/a.sf2",
       {},
       nullptr,
       nullptr,
       "soundfont = /fonts/a.sf2\nvolume = 0.37\n",
       0644},
      {"a symlink to no file yet",
       [](const fs::path& folder, const fs::path& file) {
         fs::create_directories(folder / "elsewhere");
         fs::create_directories(file.parent_path());
         fs::create_symlink(folder / "elsewhere" / "brisola.conf", file);
       },
       "",
       {},
       nullptr,
       nullptr,
       "volume = 0.37\n",
       fresh},
      {"a symlink to /dev/zero",
       [](const fs::path&, const fs::path& file) {
         fs::create_directories(file.parent_path());
         fs::create_symlink("/dev/zero", file);
       },
       "",
       {},
       "is not a regular file",
       "is not a regular file",
       "",
       0},
      {"a FIFO",
       [](const fs::path&, const fs::path& file) {
         fs::create_directories(file.parent_path());
         ::mkfifo(file.c_str(), 0644);
       },
       "",
       {},
       "is not a regular file",
       "is not a regular file",
       "",
       0},
      {"a folder",
       [](const fs::path&, const fs::path& file) { fs::create_directories(file); },
       "",
       {},
       "is a folder",
       "is a folder",
       "",
       0},
  };
}

// What is at 'file' without following it: its type and mode, and a link's target.
std::string entryOf(const fs::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return "none";
  std::ostringstream entry;
  entry << std::oct << status.st_mode;
  if (S_ISLNK(status.st_mode)) entry << " -> " << fs::read_symlink(file).string();
  return entry.str();
}

class FileState : public ::testing::TestWithParam<StateRow> {};

TEST_P(FileState, IsReadSavedAndToldAsItShouldBe) {
  const StateRow& row = GetParam();
  test::ScratchFolder scratch("brisola-settings");
  const fs::path folder = scratch.folder();
  const fs::path file = folder / "brisola" / "sequencer.conf";
  row.make(folder, file);
  fs::create_directories(file.parent_path());
  const std::string entryBefore = entryOf(file);
  const std::string bytesBefore = fs::is_regular_file(file) ? contentsOf(file) : "";

  const std::optional<std::string> found = asTheUser(folder, [&] {
    std::ostringstream wrong;
    const SettingsRead read = readSequencerSettings(file);
    if (read.soundFont != row.soundFont)
      wrong << "read the soundfont \"" << *read.soundFont << "\"; ";
    if (read.volume != row.volume) wrong << "read a different volume; ";
    if (row.unreadable == nullptr && !read.unreadable.empty())
      wrong << "read as unreadable: " << read.unreadable << "; ";
    if (row.unreadable != nullptr && read.unreadable.find(row.unreadable) == std::string::npos)
      wrong << "told \"" << read.unreadable << "\" of a read; ";

    std::string error;
    const bool written = writeSequencerSettings(file, {.volume = 0.37f}, error);
    if (row.refusal == nullptr) {
      const fs::path target = fs::is_symlink(file) ? fs::canonical(file) : file;
      if (!written) wrong << "not written: " << error << "; ";
      if (contentsOf(target) != row.after) wrong << "wrote something else; ";
      struct stat status {};
      ::stat(target.c_str(), &status);
      if ((status.st_mode & 07777) != row.mode)
        wrong << "mode " << std::oct << (status.st_mode & 07777) << " after; ";
      if (readSequencerSettings(file).volume != 0.37f) wrong << "reads no 0.37 back; ";
    } else {
      if (written) wrong << "written over; ";
      if (error.find(row.refusal) == std::string::npos ||
          error.find(file.string()) == std::string::npos)
        wrong << "told \"" << error << "\" of a save; ";
    }
    return wrong.str();
  });
  if (!found) GTEST_SKIP() << "running as root, and there is no user \"nobody\" to be instead";
  EXPECT_EQ(*found, "");
  if (row.refusal != nullptr) {
    EXPECT_EQ(entryOf(file), entryBefore) << "the file is not as it was";
    if (fs::is_regular_file(file)) {
      EXPECT_TRUE(contentsOf(file) == bytesBefore) << "its bytes are not as they were";
    }
  } else {
    EXPECT_EQ(fs::is_symlink(file), entryBefore.find(" -> ") != std::string::npos)
        << "a link stays a link, and a file a file";
  }
  EXPECT_EQ(strayFiles(file.parent_path()), std::vector<std::string>{});
  EXPECT_EQ(strayFiles(folder / "elsewhere"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, FileState, ::testing::ValuesIn(stateRows()), test::rowName);

// Waits for 'child' and says how it ended when it did not end well.
std::string endOf(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return "lost";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "failed with status " + std::to_string(WEXITSTATUS(status));
}

// A save whose fsync takes a while, as on a slow disk.
void slowSync(RewriteStep step) {
  if (step == RewriteStep::Written) std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

// Two players, each saving its own key over and over, the one with a slow disk: after each of
// its saves a player finds its own latest value in the file, which only holds when neither
// ever writes an older copy of the other's key; at the end both last values and the user's
// line are there.
TEST(SettingsFileWriters, TwoProcessesSavingAtOnceLoseNoChange) {
  constexpr int kSaves = 300;
  test::ScratchFolder scratch("brisola-settings");
  const fs::path file = scratch.folder() / "brisola" / "sequencer.conf";
  put(file, "# mine\nsoundfont = /fonts/start.sf2\nvolume = 1\n");
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  auto player = [&](bool volume) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::close(start[1]);
    char go;
    if (::read(start[0], &go, 1) != 0) ::_exit(3);  // waits for the start: the pipe's close
    if (volume) setRewriteHook(slowSync);
    for (int save = 1; save <= kSaves; ++save) {
      std::string error;
      const std::string font = "/fonts/" + std::to_string(save) + ".sf2";
      const float level = static_cast<float>(save) / 1000.0f;
      const bool written = volume ? writeSequencerSettings(file, {.volume = level}, error)
                                  : writeSequencerSettings(file, {.soundFont = font}, error);
      if (!written) ::_exit(4);
      const SequencerSettings read = readSequencerSettings(file);
      if (volume ? read.volume != level : read.soundFont != font) ::_exit(5);
      if (contentsOf(file).rfind("# mine\n", 0) != 0) ::_exit(6);
    }
    ::_exit(0);
  };
  const pid_t volumes = player(true);
  const pid_t fonts = player(false);
  ::close(start[0]);
  ::close(start[1]);
  EXPECT_EQ(endOf(volumes), "") << "the player saving volumes (status 5: a change was lost)";
  EXPECT_EQ(endOf(fonts), "") << "the player saving SoundFonts (status 5: a change was lost)";
  EXPECT_EQ(contentsOf(file), "# mine\nsoundfont = /fonts/300.sf2\nvolume = 0.3\n");
  EXPECT_EQ(strayFiles(file.parent_path()), std::vector<std::string>{});
}

RewriteStep killAt = RewriteStep::Locked;
void killHere(RewriteStep step) {
  if (step == killAt) ::kill(::getpid(), SIGKILL);
}

// A save killed at each step, as by kill -9 or a power cut after the step: the file holds
// the old contents or the new, whole, never a mixture; the next save is not held up by the
// dead one's lock, and clears its temporary file.
TEST(SettingsFileWriters, ASaveKilledAtAnyStepLosesNothingAndTheNextOneCleansUp) {
  const std::string before = "# mine\nsoundfont = /fonts/old.sf2\n";
  const std::string after = "# mine\nsoundfont = /fonts/new.sf2\n";
  for (const RewriteStep step : {RewriteStep::Locked, RewriteStep::TemporaryMade,
                                 RewriteStep::Written, RewriteStep::Synced, RewriteStep::Renamed}) {
    SCOPED_TRACE("killed at step " + std::to_string(static_cast<int>(step)));
    test::ScratchFolder scratch("brisola-settings");
    const fs::path file = scratch.folder() / "brisola" / "sequencer.conf";
    put(file, before, 0640);
    killAt = step;
    const pid_t child = ::fork();
    if (child == 0) {
      setRewriteHook(killHere);
      std::string error;
      writeSequencerSettings(file, {.soundFont = "/fonts/new.sf2"}, error);
      ::_exit(0);  // the step was never reached
    }
    ASSERT_EQ(endOf(child), "killed by signal 9");
    const std::string left = contentsOf(file);
    EXPECT_EQ(left, step == RewriteStep::Renamed ? after : before);
    const bool temporaryLeft = !strayFiles(file.parent_path()).empty();
    EXPECT_EQ(temporaryLeft, step != RewriteStep::Locked && step != RewriteStep::Renamed);

    const int lock = ::open((file.parent_path() / ".sequencer.conf.lock").c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << "the dead writer's lock is still held";
    ::close(lock);
    std::string error;
    ASSERT_TRUE(writeSequencerSettings(file, {.volume = 0.5f}, error)) << error;
    EXPECT_EQ(contentsOf(file), left + "volume = 0.5\n");
    EXPECT_EQ(strayFiles(file.parent_path()), std::vector<std::string>{});
    struct stat status {};
    ::stat(file.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
  }
}

// ---- The keys ----------------------------------------------------------------------------------

TEST(VolumeSetting, EachWriterKeepsTheOtherKeyAndEveryOtherLine) {
  test::ConfigHome config;
  const std::string file = config.settingsFile();
  std::string error;
  std::ofstream(file) << "# mine\nsoundfont = /fonts/a.sf2\nreverb = large\nbad line\n";
  ASSERT_TRUE(writeSequencerSettings(file, {.volume = 0.05f}, error)) << error;
  EXPECT_EQ(contentsOf(file),
            "# mine\nsoundfont = /fonts/a.sf2\nreverb = large\nbad line\nvolume = 0.05\n");
  ASSERT_TRUE(writeSequencerSettings(file, {.soundFont = "/fonts/b.sf3"}, error)) << error;
  ASSERT_TRUE(writeSequencerSettings(file, {.volume = 1.0f}, error)) << error;
  EXPECT_EQ(contentsOf(file),
            "# mine\nsoundfont = /fonts/b.sf3\nreverb = large\nbad line\nvolume = 1\n");
  const SequencerSettings settings = readSequencerSettings(file);
  EXPECT_EQ(settings.soundFont, "/fonts/b.sf3");
  EXPECT_EQ(settings.volume, 1.0f);
  // A minus sign on nothing is no volume below silence: it reads, and shows, as 0.
  std::ofstream(file) << "volume = -0\n";
  const std::optional<float> zero = readSequencerSettings(file).volume;
  ASSERT_EQ(zero, 0.0f);
  EXPECT_FALSE(std::signbit(*zero));
  // What is written reads back as the same number, whatever it is.
  for (const float volume : {0.0f, 0.123456789f, 0.2f, 7.5f, 10.0f}) {
    ASSERT_TRUE(writeSequencerSettings(file, {.volume = volume}, error)) << error;
    EXPECT_EQ(readSequencerSettings(file).volume, volume) << contentsOf(file);
  }
}

// The speed, transpose and repeat lines: each read when it is one, skipped when it is not.
TEST(PlayingSettings, EachLineIsReadWhenItIsOneAndWrittenBackAsItReads) {
  struct Row {
    const char* line;
    std::optional<uint32_t> speed;
    std::optional<int> transpose;
    std::optional<Repeat> repeat;
  };
  const Row rows[] = {
      {"speed = 0.75", 750000, {}, {}},
      {"speed = 2", 2000000, {}, {}},
      {"speed = 0.25", 250000, {}, {}},
      {"speed = 4", 4000000, {}, {}},
      {"speed = 0.2", {}, {}, {}},
      {"speed = 4.5", {}, {}, {}},
      {"speed = fast", {}, {}, {}},
      {"speed = nan", {}, {}, {}},
      {"transpose = -12", {}, -12, {}},
      {"transpose = +3", {}, 3, {}},
      {"transpose = 0", {}, 0, {}},
      {"transpose = 13", {}, {}, {}},
      {"transpose = 1.5", {}, {}, {}},
      {"repeat = off", {}, {}, Repeat::Off},
      {"repeat = song", {}, {}, Repeat::Song},
      {"repeat = queue", {}, {}, Repeat::Queue},
      {"repeat = Song", {}, {}, {}},
      {"repeat = all", {}, {}, {}},
  };
  test::ConfigHome config;
  const std::string file = config.settingsFile();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::ofstream(file) << "# mine\n" << row.line << "\n";
    const SequencerSettings read = readSequencerSettings(file);
    EXPECT_EQ(read.speed, row.speed);
    EXPECT_EQ(read.transpose, row.transpose);
    EXPECT_EQ(read.repeat, row.repeat);
  }
  std::ofstream(file) << "# mine\nvolume = 0.3\n";
  std::string error;
  for (const uint32_t speed : {250000u, 333333u, 500000u, 1000000u, 1100000u, 4000000u}) {
    ASSERT_TRUE(writeSequencerSettings(file, {.speed = speed}, error)) << error;
    EXPECT_EQ(readSequencerSettings(file).speed, speed) << contentsOf(file);
  }
  ASSERT_TRUE(writeSequencerSettings(file, {.transpose = -7}, error)) << error;
  ASSERT_TRUE(writeSequencerSettings(file, {.repeat = Repeat::Queue}, error)) << error;
  EXPECT_EQ(contentsOf(file), "# mine\nvolume = 0.3\nspeed = 4\ntranspose = -7\nrepeat = queue\n");
}

// The song window's place: open or closed, and a size in whole pixels within kWindowSides.
TEST(SongWindowSettings, EachLineIsReadWhenItIsOneAndWrittenBackAsItReads) {
  struct Row {
    const char* line;
    std::optional<bool> open;
    std::optional<WindowSize> size;
  } rows[] = {
      {"song_window = open", true, {}},
      {"song_window = closed", false, {}},
      {"song_window = yes", {}, {}},
      {"song_window_size = 560x420", {}, WindowSize{560, 420}},
      {"song_window_size = 120x8192", {}, WindowSize{120, 8192}},
      {"song_window_size = 119x400", {}, {}},
      {"song_window_size = 560x", {}, {}},
      {"song_window_size = 560 x 420", {}, {}},
      {"song_window_size = -5x420", {}, {}},
  };
  test::ConfigHome config;
  const std::string file = config.settingsFile();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::ofstream(file) << row.line << "\n";
    const SequencerSettings read = readSequencerSettings(file);
    EXPECT_EQ(read.songWindowOpen, row.open);
    EXPECT_EQ(read.songWindowSize, row.size);
  }
  std::ofstream(file) << "# mine\n";
  std::string error;
  ASSERT_TRUE(writeSequencerSettings(
      file, {.songWindowOpen = true, .songWindowSize = WindowSize{640, 480}}, error))
      << error;
  EXPECT_EQ(contentsOf(file), "# mine\nsong_window = open\nsong_window_size = 640x480\n");
}

}  // namespace
}  // namespace brisola::sequencer
