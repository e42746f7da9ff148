// A SoundFont whose preset data is damaged is not cut: it is played whole, so that it loads,
// or is refused, exactly as FluidSynth takes the whole file.

#include "platform/sequencer/soundfont/soundfont_hydra.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel/byte_order.h"
#include "platform/sequencer/engine/synth.h"
#include "platform/sequencer/soundfont/song_notes.h"
#include "tests/platform/sequencer/test_song.h"
#include "tests/support/row_name.h"

namespace brisola::sequencer {
namespace {

// Each case reads an installed font into memory, lets one row damage the bytes and writes them to
// a temporary file. The test asks readSoundFontHydra whether that file can be cut, then loads the
// same path twice through one Synth, without and with a song's notes, and compares success and
// cause. The damage overwrites bytes in place, so the file keeps its length.
constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

using Bytes = std::vector<uint8_t>;

// Where the data of the pdta sub-chunk 'id' starts (the pdta list is the file's last part).
size_t chunkData(const Bytes& font, const char* id) {
  const std::string text(font.begin(), font.end());
  // The last match is taken because sample data earlier in the file may hold the same four letters
  // by chance.
  const size_t list = text.rfind("pdta");
  const size_t at = text.find(id, list);
  // Skips the four-byte id and four-byte size; 0 means the id was not found.
  return at == std::string::npos ? 0 : at + 8;
}

void put16(Bytes& font, size_t at, uint16_t value) {
  kernel::putLittleEndian16(font.data() + at, value);
}

// The first generator 'id' of a generator chunk.
size_t firstGenerator(const Bytes& font, const char* chunk, uint16_t id) {
  // A generator is a 16-bit id and a 16-bit amount, hence the step of 4 and the callers' + 2. The
  // id must be present: a match is the only way out.
  for (size_t at = chunkData(font, chunk);; at += 4) {
    if (kernel::littleEndian16(font.data() + at) == id) return at;
  }
}

struct DamageRow {
  const char* name;
  std::function<void(Bytes&)> damage;
};

std::vector<DamageRow> rows() {
  return {
      {"an intact file", [](Bytes&) {}},
      {"a preset that names an instrument past the last",
       [](Bytes& font) { put16(font, firstGenerator(font, "pgen", 41) + 2, 0x7FFF); }},
      {"an instrument zone that names a sample past the last",
       [](Bytes& font) { put16(font, firstGenerator(font, "igen", 53) + 2, 9999); }},
      {"preset bag indices that go backwards",
       [](Bytes& font) { put16(font, chunkData(font, "phdr") + 38 + 24, 0x7FFF); }},
      {"a generator chunk cut short",
       [](Bytes& font) {
         // The size field's low half lies 4 bytes before the data. Taking 2 off, as from 400 to
         // 398, leaves a size that is no multiple of four.
         const size_t at = chunkData(font, "pgen") - 4;
         put16(font, at, static_cast<uint16_t>(kernel::littleEndian16(font.data() + at) - 2));
       }},
      {"an unknown chunk where the modulators belong",
       [](Bytes& font) { std::memcpy(&font[chunkData(font, "pmod") - 8], "junk", 4); }},
      {"a RIFF size that is one byte short", [](Bytes& font) { put16(font, 4, font[4] - 1); }},
  };
}

void PrintTo(const DamageRow& row, std::ostream* out) { *out << row.name; }

class DamagedHydraTest : public ::testing::TestWithParam<DamageRow> {};

TEST_P(DamagedHydraTest, IsPlayedWholeAndLoadsAsFluidSynthTakesIt) {
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << kFont << " is not installed";
  std::ifstream in(kFont, std::ios::binary);
  Bytes font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GetParam().damage(font);
  const std::string path =
      ::testing::TempDir() + "damaged-hydra-" + std::to_string(::getpid()) + ".sf2";
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the file is opened below.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const bool cuttable = readSoundFontHydra(fd, font.size()) != nullptr;
  ::close(fd);
  // The row's name also decides the expected result, so renaming the intact row breaks this check.
  EXPECT_EQ(cuttable, std::string(GetParam().name) == "an intact file");

  auto song = testing::TestSong().at(0, 0xC0, 40).at(10, 0x90, 60, 100).done();
  Synth synth;
  std::string wholeCause, cutCause;
  const bool wholeLoads = synth.makeSound(path, wholeCause) != nullptr;
  const bool cutLoads = synth.makeSound(path, songNotes(*song, {{0, 40}}), cutCause) != nullptr;
  EXPECT_EQ(cutLoads, wholeLoads);
  EXPECT_EQ(cutCause, wholeCause);
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedHydraTest, ::testing::ValuesIn(rows()), test::rowName);

}  // namespace
}  // namespace brisola::sequencer
