// The SoundFont cut: the bytes are read as a SoundFont file; where its preset data can be
// cut, it is cut to notes drawn from the bytes themselves, and the cut is read back as the
// loader will read it.
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "fuzz/fuzz_entries.h"
#include "platform/kernel/byte_order.h"
#include "platform/sequencer/soundfont/soundfont_cut.h"
#include "platform/sequencer/soundfont/soundfont_hydra.h"

namespace brisola::fuzz {
namespace {

using sequencer::SoundFontHydra;

// The bytes as a file of their own, for the reader, which takes a descriptor.
std::unique_ptr<const SoundFontHydra> readAsFile(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("soundfont", MFD_CLOEXEC);
  if (fd < 0) __builtin_trap();
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote <= 0) __builtin_trap();
    done += static_cast<size_t>(wrote);
  }
  auto hydra = sequencer::readSoundFontHydra(fd, size);
  ::close(fd);
  return hydra;
}

}  // namespace

void runSoundFontInput(const uint8_t* data, size_t size) {
  const auto hydra = readAsFile(data, size);
  if (!hydra) return;
  // Every other preset, with a few notes each, from the bytes.
  sequencer::SoundFontUse use;
  for (size_t p = 0; p < hydra->presetCount(); ++p) {
    const uint8_t pick = data[(p * 31) % size];
    if (pick & 1) continue;
    sequencer::NoteSet& notes = use[hydra->preset(p)];
    for (size_t n = 0; n < (pick >> 5); ++n)
      notes.add(data[(p * 7 + n * 13) % size], data[(p * 11 + n * 17) % size]);
  }
  const std::vector<uint8_t> cut = sequencer::cutPresetData(*hydra, use);
  // The cut as the loader serves it: the file up to its preset data, then the cut.
  std::vector<uint8_t> file(data, data + hydra->presetDataOffset);
  file.insert(file.end(), cut.begin(), cut.end());
  kernel::putLittleEndian32(file.data() + 4, static_cast<uint32_t>(file.size() - 8));
  const auto again = readAsFile(file.data(), file.size());
  // A cut is a SoundFont laid out as its file, no larger, of the presets asked for.
  if (!again || again->presetCount() > hydra->presetCount() ||
      again->instrumentCount() > hydra->instrumentCount() ||
      again->sampleCount() > hydra->sampleCount()) {
    __builtin_trap();
  }
  for (size_t p = 0; p < again->presetCount(); ++p) {
    if (!use.count(again->preset(p))) __builtin_trap();
  }
}

}  // namespace brisola::fuzz
