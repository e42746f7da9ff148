#pragma once
// The command-string interface to the multimedia devices: text commands on named aliases, with
// short text replies. The one device type is the MIDI sequencer.
// Any thread: commands are carried out one at a time under one lock (the player sends them
// from its UI thread), and each has been carried out when the call returns.

#include <cstdint>
#include <functional>
#include <string>

// Sends one command. A reply, when the command has one, is written into 'returnString' as
// NUL-terminated text of at most 'returnLength' bytes with the NUL; nothing is written when
// 'returnLength' is 0 or the reply does not fit (that is an error). Returns 0 on success or
// an error code that mciGetErrorStringA explains.
uint32_t mciSendStringA(const char* command, char* returnString, uint32_t returnLength,
                        uintptr_t callback);

// Writes the English text of an error code, NUL-terminated and cut to 'length' bytes. Returns
// nonzero when the code is known.
int32_t mciGetErrorStringA(uint32_t error, char* buffer, uint32_t length);

namespace brisola::mci {

// Test seam: every command sent, in order, with what it was given and what it gave back.
struct TraceEntry {
  std::string command;  // the command text as sent
  uint32_t returnLength = 0;
  std::string reply;  // what was written into the reply buffer (without the NUL)
  uint32_t result = 0;
};
using TraceSink = std::function<void(const TraceEntry&)>;
void setTraceSink(TraceSink sink);  // an empty sink stops tracing

}  // namespace brisola::mci
