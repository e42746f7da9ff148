#pragma once
// Internal to the sequencer library and its tests.
// Song time kept exact: a tick's time is a whole number of "tick-microseconds" (the sum of
// ticks times the tempo in force over them; plain ticks for SMPTE files). A TimeBase turns that
// number into frames at 44100 Hz or milliseconds with one rounding, so thousands of tempo
// changes add no drift. Built once at load; any thread may read it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisola::sequencer {

using uint128 = unsigned __int128;

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 beats a minute

// frames = round(time * multiplier_ / divisor_).
class TimeBase {
 public:
  // 'ticksPerQuarter' > 0.
  static TimeBase forPpqn(uint32_t ticksPerQuarter);
  // 'framesPerSecond' one of 24, 25, 29 (29.97 drop-frame), 30; 'ticksPerFrame' > 0.
  static TimeBase forSmpte(uint32_t framesPerSecond, uint32_t ticksPerFrame);

  bool usesTempo() const { return usesTempo_; }
  // Saturates at UINT64_MAX (such songs are refused as too long before any event is stored).
  uint64_t frameAt(uint128 time) const;
  uint128 msAt(uint128 time) const;

 private:
  uint64_t multiplier_ = 1;
  uint64_t divisor_ = 1;
  bool usesTempo_ = true;
};

struct TempoChange {
  uint64_t tick = 0;
  uint32_t microsPerQuarter = kDefaultTempo;
};

class TempoMap {
 public:
  // 'changes' sorted by tick (stable: of several on one tick the last wins). 'startTime' is the
  // time of tick 0 (format 2 tracks start where the previous one ended). Without tempo
  // (SMPTE) the changes are ignored.
  TempoMap(const std::vector<TempoChange>& changes, bool usesTempo, uint128 startTime);

  uint128 timeAt(uint64_t tick) const;

  // Walks forward through non-decreasing ticks in constant amortised time.
  class Walker {
   public:
    explicit Walker(const TempoMap& map) : map_(&map) {}
    uint128 timeAt(uint64_t tick);

   private:
    const TempoMap* map_;
    size_t segment_ = 0;
  };

 private:
  struct Segment {
    uint64_t tick;
    uint128 time;   // at 'tick'
    uint32_t rate;  // time units per tick
  };
  std::vector<Segment> segments_;  // never empty; the first at tick 0
};

}  // namespace brisola::sequencer
