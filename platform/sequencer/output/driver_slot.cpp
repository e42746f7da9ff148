#include "platform/sequencer/output/driver_slot.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/sequencer/output/renderer.h"

namespace brisola::sequencer {

namespace {

void silence(float* left, float* right, size_t frames) {
  std::memset(left, 0, sizeof(float) * frames);
  std::memset(right, 0, sizeof(float) * frames);
}
}  // namespace

void DriverSlot::serve(float* left, float* right, size_t frames) {
  if (failed_.load(std::memory_order_relaxed)) {
    silence(left, right, frames);
    return;
  }
  // Sequentially consistent with revokeRendering(): either this callback sees the revocation,
  // or the revoker sees it serving and waits for it.
  serving_.store(true);
  beats_.fetch_add(1, std::memory_order_relaxed);
  if (mayRender_.load()) {
    if (!renderer_.renderOrSilence(left, right, frames) && renderer_.playing())
      silenced_.fetch_add(1, std::memory_order_relaxed);
  } else {
    silence(left, right, frames);
  }
  serving_.store(false);
}

template <class Ask>
auto DriverSlot::askRenderer(Ask&& ask, decltype(ask()) otherwise) {
  // The same guard as serve(): the renderer is touched only while this slot may render.
  serving_.store(true);
  const auto answer =
      mayRender_.load() && !failed_.load(std::memory_order_relaxed) ? ask() : otherwise;
  serving_.store(false);
  return answer;
}

uint64_t DriverSlot::framesReady() {
  // A failed device asks for nothing more; one on standby plays silence for as long as it
  // asks: its calls show it alive.
  if (failed_.load(std::memory_order_relaxed)) return 0;
  return askRenderer([this] { return renderer_.framesReady(); }, UINT64_MAX);
}

uint32_t DriverSlot::discards() {
  // Rendering allowed counts as a discard too: the silence played on standby goes.
  return askRenderer(
      [this] { return renderer_.discards() + grants_.load(std::memory_order_relaxed); },
      uint32_t{0});
}

void DriverSlot::stillQueued(uint64_t frames) {
  askRenderer(
      [this, frames] {
        renderer_.stillQueued(frames);
        return true;
      },
      false);
}

void DriverSlot::allowRendering() {
  grants_.fetch_add(1, std::memory_order_relaxed);
  mayRender_.store(true);
}

void DriverSlot::revokeRendering() {
  mayRender_.store(false);
  // A callback renders for at most a period, and never waits for anything.
  while (serving_.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace brisola::sequencer
