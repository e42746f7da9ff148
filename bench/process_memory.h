#pragma once
// The process's own memory figures, read from /proc/self/status, for the open benchmarks.

#include <cstdlib>
#include <fstream>
#include <string>

namespace brisola::bench {

// A field of /proc/self/status in kB ("VmRSS:" resident now, "VmHWM:" the peak); 0 if absent.
inline long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix(field);
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}

// Starts counting the peak afresh from what is resident now.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace brisola::bench
