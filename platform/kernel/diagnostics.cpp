/*
 * Keeps one atomically swapped sink pointer per log area.
 */
#include "platform/kernel/diagnostics.h"

#include <atomic>

namespace brisola::kernel {

namespace {
// Must cover every LogArea value, since those index sinks unchecked.
constexpr int kAreas = 2;
std::atomic<LogSink> sinks[kAreas];
}  // namespace

void setLogSink(LogArea area, LogSink sink) { sinks[static_cast<int>(area)].store(sink); }

LogSink logSink(LogArea area) { return sinks[static_cast<int>(area)].load(); }

}  // namespace brisola::kernel
