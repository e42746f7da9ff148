#pragma once
// Internal to the sequencer library and its tests.
// A SoundFont file as the synth uses it: opened once, checked, and held open for as long as a
// synth plays from it, so that the samples FluidSynth reads later come from this very file
// (see HeldSoundFont). Opening never blocks: a FIFO or a device is refused by its type. Any
// thread but the audio thread.

#include <memory>
#include <string>

#include "platform/sequencer/soundfont/soundfont_hydra.h"
#include "platform/sequencer/soundfont/soundfont_loader.h"

namespace brisola::sequencer {

class SoundFontFile {
 public:
  // The file at 'path', or null with the error in plain words ("/a/b.sf2 is empty.").
  static std::unique_ptr<SoundFontFile> open(const std::string& path, std::string& error);
  ~SoundFontFile();
  SoundFontFile(const SoundFontFile&) = delete;
  SoundFontFile& operator=(const SoundFontFile&) = delete;

  const std::string& path() const { return path_; }
  // The name to give FluidSynth for it.
  const std::string& loaderName() const { return loaderName_; }
  // Written to since it was opened, or a read of it failed: what FluidSynth loaded from it
  // may be incomplete.
  bool damagedSinceOpen() const;
  // Its path names another file now (one renamed over it), or none: the next song loads what
  // is there.
  bool replacedSinceOpen() const { return !isFileAt(path_); }
  // 'path' names this very file (through any links).
  bool isFileAt(const std::string& path) const;

  // Its preset data, read when it was opened; null when it can only be played whole.
  const SoundFontHydra* hydra() const { return hydra_.get(); }
  // The name to give FluidSynth for a cut of this file whose pdta list is 'presetData', until
  // unregisterHeldSoundFont(); it must have a hydra.
  std::string registerCut(std::vector<uint8_t> presetData) const;

 private:
  SoundFontFile() = default;

  std::string path_;
  kernel::FileStamp stamp_;  // the file held open, as it was opened
  std::string loaderName_;
  std::shared_ptr<HeldSoundFont> held_;
  std::unique_ptr<const SoundFontHydra> hydra_;
};

// The name in the file's INFO chunk (INAM), else (none, or no SoundFont) the file's name.
std::string soundFontTitle(const std::string& path);

// The error given for a file FluidSynth refused although it looked like a SoundFont.
std::string damagedSoundFontCause(const std::string& path);

}  // namespace brisola::sequencer
