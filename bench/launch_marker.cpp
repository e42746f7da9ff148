// A mark on the sound server's own timeline for timing a player's start: for each line
// "click" on standard input, a new playback stream that plays a 1 ms click at once (no
// prebuffering), and an answer with the CLOCK_MONOTONIC time (ns) at which the click was
// handed to the server. The server mixes the click as it mixes a player's first sound, into a
// new stream that starts on its first frame, so that in a recording of the sink the frames from
// the click to the player's sound are the time between the two, whatever the recorder's own
// latency and gaps. (A stream held open and idle would not do: once run dry, the server lets
// its read position run on, and the start of the next sound written to it is lost.)
// Prints "ready" first.
// Usage: launch_marker  (PULSE_SERVER names the server)

#include <pulse/error.h>
#include <pulse/simple.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
  constexpr uint32_t kRate = 44100, kFrameBytes = 4;
  const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 2};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = kRate / 100 * kFrameBytes;  // 10 ms
  attr.prebuf = kFrameBytes;                 // plays as soon as a frame is there
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  const std::vector<int16_t> click(kRate / 1000 * 2, 16000);
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line != "click") continue;
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "launch marker", PA_STREAM_PLAYBACK, nullptr, "mark",
                                      &format, nullptr, &attr, &error);
    if (stream == nullptr ||
        pa_simple_write(stream, click.data(), click.size() * sizeof(int16_t), &error) < 0) {
      std::fprintf(stderr, "launch_marker: %s\n", pa_strerror(error));
      return 1;
    }
    std::printf("%lld\n", monotonicNs());
    std::fflush(stdout);
    // The stream goes once the click has played; the launch is timed meanwhile.
    pa_simple_drain(stream, &error);
    pa_simple_free(stream);
  }
  return 0;
}
