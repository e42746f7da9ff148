/*
 * Tries SoundFont paths one after another until the synth makes a sound of one, keeping the
 * earliest failure for the caller.
 */
#include "platform/sequencer/engine/preferred_sound.h"

#include <filesystem>

namespace brisola::sequencer {

std::unique_ptr<SynthSound> loadPreferredSound(const Synth& synth, const std::string& chosen,
                                               bool onlyChosen, std::string& error,
                                               const std::vector<std::string>& defaults,
                                               const SongNotes* notes) {
  auto make = [&](const std::string& path, std::string& failure) {
    return notes ? synth.makeSound(path, *notes, failure) : synth.makeSound(path, failure);
  };
  error.clear();
  if (!chosen.empty()) {
    if (auto sound = make(chosen, error)) return sound;
    if (onlyChosen) return nullptr;
  }
  for (const std::string& candidate : defaults) {
    // With an error code 'exists' does not throw: a path that cannot be examined counts as absent.
    std::error_code ignored;
    // A candidate that is not installed is no fault; one that is and does not load is.
    if (!std::filesystem::exists(candidate, ignored)) continue;
    // Kept apart from 'error', so that a later candidate cannot overwrite an earlier failure.
    std::string failure;
    // What a failed 'chosen' left in 'error' stays there, even when a default loads.
    if (auto sound = make(candidate, failure)) return sound;
    if (error.empty()) error = failure;
  }
  if (error.empty()) error = noSoundFontInstalledCause();
  return nullptr;
}

}  // namespace brisola::sequencer
