// The command-string target. Each input is lines of command text sent one by one to a fresh
// device: before the first line the alias "midifile" is closed and opened again on a small
// song, so that every input replays alike. Two kinds of line steer the harness instead:
//   #advance N   lets N (at most 300) milliseconds of device time pass
//   #reply N     passes a reply length of N (at most 64) from then on; 16 at the start
// Every reply is checked against the buffer contract: NUL-terminated inside the length given,
// and not one byte written past it.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_entries.h"
#include "platform/mci/mci.h"
#include "platform/sequencer/device.h"
#include "tests/support/smf_builder.h"

namespace brisola::fuzz {
namespace {

constexpr size_t kMaxLines = 64;
constexpr size_t kBufferBytes = 96;
constexpr uint8_t kCanary = 0xA5;

std::string& songPath() {
  static std::string path;
  return path;
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// A second and a half of a few notes on two channels, with a tempo change in the middle.
test::Bytes seedSong() {
  test::TrackBuilder conductor;
  conductor.tempo(0, 500000).tempo(96, 400000).endOfTrack(96);
  test::TrackBuilder melody;
  melody.program(0, 0, 0).noteOn(0, 0, 60, 100).noteOn(0, 1, 64, 90).noteOff(48, 0, 60);
  melody.noteOn(0, 0, 67, 100).noteOff(96, 0, 67).noteOff(0, 1, 64).endOfTrack(120);
  return test::buildSmf(1, 96, {conductor, melody});
}

uint32_t send(const std::string& command, uint32_t replyLength) {
  char buffer[kBufferBytes];
  std::memset(buffer, kCanary, sizeof buffer);
  uint32_t result = mciSendStringA(command.c_str(), buffer, replyLength, 0);
  for (size_t i = replyLength; i < sizeof buffer; ++i) check(uint8_t(buffer[i]) == kCanary);
  if (result == 0 && replyLength > 0) check(std::memchr(buffer, 0, replyLength) != nullptr);
  if (result != 0) {
    char text[12];
    std::memset(text, kCanary, sizeof text);
    if (mciGetErrorStringA(result, text, 8) != 0) check(std::memchr(text, 0, 8) != nullptr);
    for (size_t i = 8; i < sizeof text; ++i) check(uint8_t(text[i]) == kCanary);
  }
  return result;
}

std::optional<uint64_t> statusNumber(const char* item) {
  char buffer[32] = {};
  std::string command = std::string("status midifile ") + item;
  if (mciSendStringA(command.c_str(), buffer, sizeof buffer, 0) != 0) return std::nullopt;
  char* end = nullptr;
  unsigned long long value = std::strtoull(buffer, &end, 10);
  check(end != buffer && *end == '\0');
  return value;
}

// Whatever the commands did, an open alias never reports a position past its length.
void checkConsistent() {
  std::optional<uint64_t> length = statusNumber("length");
  std::optional<uint64_t> position = statusNumber("position");
  if (length && position) check(*position <= *length);
}

bool steer(std::string_view line, uint32_t& replyLength) {
  auto number = [&](std::string_view prefix) {
    return std::strtoul(std::string(line.substr(prefix.size())).c_str(), nullptr, 10);
  };
  if (line.starts_with("#advance ")) {
    sequencer::advanceOffline(
        static_cast<uint32_t>(std::min<unsigned long>(number("#advance "), 300)));
    return true;
  }
  if (line.starts_with("#reply ")) {
    replyLength = static_cast<uint32_t>(std::min<unsigned long>(number("#reply "), 64));
    return true;
  }
  return false;
}

}  // namespace

void initMciFuzz() {
  if (!songPath().empty()) return;
  useOfflineEngine();
  std::string folder = (std::filesystem::temp_directory_path() / "brisola-fuzz-XXXXXX").string();
  check(::mkdtemp(folder.data()) != nullptr);
  songPath() = folder + "/seed.mid";
  test::writeFile(songPath(), seedSong());
  std::atexit([] {
    mciSendStringA("close all", nullptr, 0, 0);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(songPath()).parent_path(), ignored);
  });
}

void runMciInput(const uint8_t* data, size_t size) {
  initMciFuzz();
  mciSendStringA("close all", nullptr, 0, 0);
  check(send("open " + songPath() + " type sequencer alias midifile", 0) == 0);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  uint32_t replyLength = 16;
  for (size_t line = 0; line < kMaxLines && !text.empty(); ++line) {
    size_t end = text.find('\n');
    std::string_view command = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (steer(command, replyLength)) continue;
    send(std::string(command), replyLength);
    checkConsistent();
  }
  mciSendStringA("close all", nullptr, 0, 0);
}

}  // namespace brisola::fuzz
