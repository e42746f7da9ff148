#include "platform/sequencer/output/library_messages.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <jack/jack.h>

#include <mutex>

namespace brisola::sequencer {

namespace {

// ALSA calls it on whichever thread met the error, the audio thread included: it does nothing
// at all, so that it never allocates, locks or writes there.
void dropAlsaMessage(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                     const char* /*format*/, ...) {}

// JACK's client library says why a server cannot be reached, on every try while it is missing.
void dropJackMessage(const char* /*message*/) {}

}  // namespace

void quietSoundLibraries() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    snd_lib_error_set_handler(&dropAlsaMessage);
    jack_set_error_function(&dropJackMessage);
    jack_set_info_function(&dropJackMessage);
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
  });
}

}  // namespace brisola::sequencer
