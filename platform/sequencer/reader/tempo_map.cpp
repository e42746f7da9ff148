/*
 * Turns ticks into exact integer times and those into frames or milliseconds. TempoMap cuts the
 * song into segments of constant rate, each holding the time at its start, so a lookup is one
 * multiplication from the segment's start. TimeBase then scales the result by a fraction fixed at
 * load, and only there is anything rounded.
 */
#include "platform/sequencer/reader/tempo_map.h"

#include <algorithm>

namespace brisola::sequencer {

namespace {

// Halves round up: 7 / 2 becomes (7 + 1) / 2 = 4. Numerators that fit in 64 bits take the cheaper
// division.
uint128 divideRounded(uint128 numerator, uint64_t divisor) {
  numerator += divisor / 2;
  if ((numerator >> 64) == 0) return static_cast<uint64_t>(numerator) / divisor;
  return numerator / divisor;
}

}  // namespace

// 44100 frames a second; PPQN time is in tick-microseconds: frames = t * 44100 / (1e6 * ppqn).
TimeBase TimeBase::forPpqn(uint32_t ticksPerQuarter) {
  TimeBase base;
  // 44100 / 1e6 reduced to 441 / 10000. At 480 ticks a quarter, one quarter at 500000 is 240000000
  // units, and times 441 / 4800000 gives 22050 frames.
  base.multiplier_ = 441;
  base.divisor_ = 10000ull * ticksPerQuarter;
  return base;
}

// SMPTE time is in ticks: frames = t * 44100 / (fps * ticksPerFrame); 29 means 30000/1001 fps.
TimeBase TimeBase::forSmpte(uint32_t framesPerSecond, uint32_t ticksPerFrame) {
  TimeBase base;
  base.usesTempo_ = false;
  if (framesPerSecond == 29) {
    base.multiplier_ = 44100ull * 1001;
    base.divisor_ = 30000ull * ticksPerFrame;
  } else {
    base.multiplier_ = 44100;
    base.divisor_ = uint64_t{framesPerSecond} * ticksPerFrame;
  }
  return base;
}

uint64_t TimeBase::frameAt(uint128 time) const {
  // Times are kept far below 2^100 by the reader, so the product cannot wrap.
  uint128 frames = divideRounded(time * multiplier_, divisor_);
  return frames > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(frames);
}

uint128 TimeBase::msAt(uint128 time) const {
  uint128 numerator = time * multiplier_ * 1000 + uint128{divisor_} * 44100 / 2;
  return numerator / (uint128{divisor_} * 44100);
}

TempoMap::TempoMap(const std::vector<TempoChange>& changes, bool usesTempo, uint128 startTime) {
  segments_.push_back({0, startTime, usesTempo ? kDefaultTempo : 1});
  if (!usesTempo) return;
  for (const TempoChange& change : changes) {
    Segment& last = segments_.back();
    // Also lets a change at tick 0 replace the default tempo, and keeps segment ticks strictly
    // rising.
    if (change.tick == last.tick) {
      last.rate = change.microsPerQuarter;
      continue;
    }
    uint128 time = last.time + uint128{change.tick - last.tick} * last.rate;
    segments_.push_back({change.tick, time, change.microsPerQuarter});
  }
}

uint128 TempoMap::timeAt(uint64_t tick) const {
  auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                [](uint64_t t, const Segment& s) { return t < s.tick; });
  // The first segment starts at tick 0, so 'after' is never begin() and the step back is valid.
  const Segment& segment = *(after - 1);
  return segment.time + uint128{tick - segment.tick} * segment.rate;
}

uint128 TempoMap::Walker::timeAt(uint64_t tick) {
  const std::vector<Segment>& segments = map_->segments_;
  // A tick before the current segment restarts the walk: still correct, but no longer constant
  // time.
  if (tick < segments[segment_].tick) segment_ = 0;
  while (segment_ + 1 < segments.size() && segments[segment_ + 1].tick <= tick) ++segment_;
  const Segment& segment = segments[segment_];
  return segment.time + uint128{tick - segment.tick} * segment.rate;
}

}  // namespace brisola::sequencer
