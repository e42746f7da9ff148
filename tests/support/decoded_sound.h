#pragma once
// A sound file read back through libsndfile, as a player would decode it: for the tests of
// what the renders write. The test's own thread.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace brisola::test {

struct DecodedSound {
  bool opened = false;
  int rate = 0;
  int channels = 0;
  std::string title;
  std::vector<int16_t> pcm;   // interleaved, as 16-bit samples
  std::vector<float> floats;  // the same as floats

  size_t frames() const { return channels ? floats.size() / channels : 0; }
  double seconds() const { return rate ? double(frames()) / rate : 0; }
  // The level over the whole sound, in dB below full scale.
  double rmsDb() const {
    double sum = 0;
    for (float sample : floats) sum += double(sample) * sample;
    return floats.empty() ? -INFINITY : 10 * std::log10(sum / floats.size());
  }
};

inline DecodedSound decodeSound(const std::string& path) {
  DecodedSound sound;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return sound;
  sound.opened = true;
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  if (const char* title = sf_get_string(file, SF_STR_TITLE)) sound.title = title;
  std::vector<float> chunk(8192);
  sf_count_t got;
  while ((got = sf_read_float(file, chunk.data(), static_cast<sf_count_t>(chunk.size()))) > 0)
    sound.floats.insert(sound.floats.end(), chunk.begin(), chunk.begin() + got);
  sf_seek(file, 0, SEEK_SET);
  std::vector<int16_t> shorts(8192);
  while ((got = sf_read_short(file, shorts.data(), static_cast<sf_count_t>(shorts.size()))) > 0)
    sound.pcm.insert(sound.pcm.end(), shorts.begin(), shorts.begin() + got);
  sf_close(file);
  return sound;
}

}  // namespace brisola::test
