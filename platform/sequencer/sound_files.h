#pragma once
// Interface of the sequencer library.
// The kinds of sound file a render writes, told by the extension of the file's name. Which
// of them can be written is asked of the system's libsndfile as the program runs (MP3 needs
// a libsndfile built with it). Any thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/sequencer/device_types.h"

namespace brisola::sequencer {

struct SoundFileType {
  SoundFileFormat format;
  std::string name;       // "FLAC", "Ogg Vorbis"...
  std::string extension;  // without its dot: "flac"
};

// The kinds that can be written here, in the order a save dialog offers them (lossless
// first); WavPcm16 is not among them: it is the console tool's --wav alone.
const std::vector<SoundFileType>& writableSoundFileTypes();
// The kind the extension of 'path' names (in any case), when it can be written here.
std::optional<SoundFileFormat> soundFileFormatOf(const std::string& path);
// Why 'path' cannot be rendered to by its name, a sentence that names the kinds that can.
std::string unknownSoundFileTypeReason(const std::string& path);

}  // namespace brisola::sequencer
