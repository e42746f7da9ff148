// A WAV render that grows past the 4 GB a RIFF header can count goes on as RF64, bounded by the
// disk alone (a song of 10 hours is 6.4 GB of it); the frames written are all there to read.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/sequencer/output/sound_file.h"
#include "tests/support/scratch_folder.h"

namespace brisola::sequencer {
namespace {

TEST(SoundFile, AWavFilePast4GbGoesOnAsRf64) {
  const test::ScratchFolder scratch("brisola-rf64");
  // 4 GiB of frames and a second more: the last second is a tone to find again.
  constexpr uint64_t kFrames = (uint64_t{1} << 30) + 44100;
  constexpr float kMark = 0.5f;
  if (std::filesystem::space(scratch.folder()).available < 5'000'000'000) {
    GTEST_SKIP() << "needs 5 GB free in " << scratch.folder();
  }
  const std::string path = scratch.path("long.wav");
  SoundFile file;
  ASSERT_TRUE(file.open(path, SoundFileFormat::Wav)) << file.error();
  const size_t chunk = 1 << 16;
  std::vector<float> silence(chunk, 0.0f), mark(chunk, kMark);
  for (uint64_t written = 0; written < kFrames;) {
    const size_t frames = static_cast<size_t>(std::min<uint64_t>(chunk, kFrames - written));
    const bool last = kFrames - written <= 44100;
    const float* samples = last ? mark.data() : silence.data();
    file.write(samples, samples, frames);
    ASSERT_EQ(file.error(), "");
    written += frames;
  }
  ASSERT_TRUE(file.close()) << file.error();
  EXPECT_GT(std::filesystem::file_size(path), uint64_t{1} << 32);

  std::ifstream raw(path, std::ios::binary);
  char head[4] = {};
  raw.read(head, 4);
  EXPECT_EQ(std::string(head, 4), "RF64");
  SF_INFO info{};
  SNDFILE* read = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(read, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(static_cast<uint64_t>(info.frames), kFrames);
  sf_seek(read, static_cast<sf_count_t>(kFrames - 100), SEEK_SET);
  short end[200] = {};
  EXPECT_EQ(sf_readf_short(read, end, 100), 100);
  EXPECT_EQ(end[198], 16384);
  sf_close(read);
}

}  // namespace
}  // namespace brisola::sequencer
