#pragma once
// Lines on what the engine does (the command strings and their replies, the SoundFonts it
// loads, the transport), for a user to send with a fault report. Silent until the program's Qt
// edge gives an area the function that writes its lines (its logging category); plain C++,
// so that the engine needs no Qt. Any thread but the audio thread, which never logs.

#include <string>

namespace brisola::kernel {

enum class LogArea { Commands, Engine };

using LogSink = void (*)(const std::string& line);

// Where the lines of 'area' go from now on; null: nowhere (as at start).
void setLogSink(LogArea area, LogSink sink);
LogSink logSink(LogArea area);

// Writes the line 'make' returns, made only when 'area' is heard.
template <class Make>
void logLine(LogArea area, Make&& make) {
  if (const LogSink sink = logSink(area)) sink(make());
}

}  // namespace brisola::kernel
