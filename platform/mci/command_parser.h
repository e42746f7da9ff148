#pragma once
// Turns one command text into a Command: splits it into tokens (blanks separate them; a token
// that starts with a double quote runs to the next double quote and may hold blanks), then
// reads the verb, the alias and the verb's keywords. Keywords and verbs are matched without
// regard to letter case; numbers are whole decimal numbers of at most 32 bits.
// Reads only the characters it is given; executes nothing. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/ascii_case.h"

namespace brisola::mci {

struct Token {
  std::string text;  // without the quotes of a quoted token
  bool quoted = false;
};

struct TokenizeResult {
  std::vector<Token> tokens;
  uint32_t error = 0;
};
TokenizeResult tokenize(std::string_view text);

enum class Verb { Unknown, Open, Close, Play, Stop, Pause, Resume, Seek, Status, Set };

enum class StatusItem { Position, Length, Mode, Ready, TimeFormat, MediaPresent, Output };

struct SeekTarget {
  enum class Kind { Start, End, Position } kind = Kind::Start;
  uint32_t ms = 0;  // Position only
};

struct Command {
  Verb verb = Verb::Unknown;
  std::string alias;  // as written; for open the alias asked for (empty: the element)
  bool all = false;   // the alias is the word "all"

  // open
  std::string element;
  std::optional<std::string> type;

  // play
  std::optional<uint32_t> from;
  std::optional<uint32_t> to;

  // seek
  SeekTarget seekTarget;

  // status
  StatusItem statusItem = StatusItem::Position;
};

struct ParseResult {
  Command command;  // verb and alias are filled in as far as they were read, even on error
  uint32_t error = 0;
};
ParseResult parseCommand(std::string_view text);

// Strict whole decimal number: digits only, at least one, at most 4294967295.
std::optional<uint32_t> parseWholeNumber(std::string_view text);

// Command words and aliases compare without regard to ASCII case.
using kernel::equalsNoCase;

}  // namespace brisola::mci
