/*
 * Asks the sound server which playback streams this process has there and how long their sound
 * waits. askSoundServer runs a main loop of its own on the calling thread, so onSinkInput is
 * called from inside its dispatch step and the two share a Listing without a lock. The loop ends
 * when the listing is done, the context fails or the caller's patience runs out.
 */
#include "platform/sequencer/output/sound_server.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace brisola::sequencer {

namespace {
using Clock = std::chrono::steady_clock;

struct Listing {
  std::string pid = std::to_string(::getpid());
  bool done = false;
  ServerAnswer answer{ServerAnswer::Kind::Answered};
};

void onSinkInput(pa_context* /*context*/, const pa_sink_input_info* info, int last, void* data) {
  auto& listing = *static_cast<Listing*>(data);
  if (last != 0 || info == nullptr) {
    listing.done = true;
    return;
  }
  // Matched by process id, as text, so streams this process opened by another route count as well.
  const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  if (pid == nullptr || listing.pid != pid) return;
  ++listing.answer.streams;
  const auto waits = std::chrono::microseconds(info->sink_usec + info->buffer_usec);
  // The longest wait wins: streams of 170 ms and 90 ms give 170 ms.
  listing.answer.latency = std::max(listing.answer.latency, waits);
}
}  // namespace

ServerAnswer askSoundServer(std::chrono::milliseconds patience) {
  ServerAnswer answer;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return answer;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "brisola sound watcher");
  Listing listing;
  pa_operation* listingOperation = nullptr;
  if (context != nullptr &&
      pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    const auto deadline = Clock::now() + patience;
    // Stands if patience runs out or a round of the loop fails; a failed context or a finished
    // listing replaces it.
    answer.kind = ServerAnswer::Kind::NoAnswer;
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state)) {
        answer.kind = ServerAnswer::Kind::NoServer;
        break;
      }
      if (state == PA_CONTEXT_READY && listingOperation == nullptr)
        listingOperation = pa_context_get_sink_input_info_list(context, &onSinkInput, &listing);
      if (listing.done) {
        answer = listing.answer;
        break;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      // One round of the loop: waits for the server no longer than what is left.
      if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
          pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
        break;
    }
  }
  // The callback writes into the local listing, so a request still open is cancelled before that
  // goes away.
  if (listingOperation != nullptr) {
    pa_operation_cancel(listingOperation);
    pa_operation_unref(listingOperation);
  }
  if (context != nullptr) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  return answer;
}

}  // namespace brisola::sequencer
