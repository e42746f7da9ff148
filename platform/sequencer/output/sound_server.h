#pragma once
// Internal to the sequencer library and its tests.
// What the sound server says of this process's streams: whether it answers at all, and how
// long its sink may keep a stream of ours waiting before it asks for sound again. A stream
// that does not call for a while is judged by this: a server that answers and holds the stream
// with a long latency is pacing it, one that does not answer is frozen, and one that holds no
// stream of ours has lost it (a restarted server).
//
// Threads: any thread but the audio thread (it connects, allocates and waits).

#include <chrono>

namespace brisola::sequencer {

struct ServerAnswer {
  enum class Kind {
    NoServer,  // no PulseAudio-speaking server to ask (plain ALSA, or the server is gone)
    NoAnswer,  // connected, but no answer within the patience: frozen or overloaded
    Answered,
  };
  Kind kind = Kind::NoServer;
  int streams = 0;  // this process's playback streams on the server
  // The longest of them could wait: its sink's latency and what it has buffered.
  std::chrono::microseconds latency{0};
};

// Asks the server named by the environment (as the sound server's own clients find it),
// waiting at most 'patience'.
ServerAnswer askSoundServer(std::chrono::milliseconds patience);

}  // namespace brisola::sequencer
