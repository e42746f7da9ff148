/*
 * Reads a command text in two stages: tokenize splits it, then parseCommand takes the verb from
 * the first token and the element or alias from the second, and hands the rest to the parser for
 * that verb. Those parsers walk the keywords with an ArgumentReader that starts at the third
 * token. The first error ends the parse and is returned as a code, with 0 for success; Command
 * fields set before it keep their values.
 */
#include "platform/mci/command_parser.h"

#include "platform/mci/error_codes.h"

namespace brisola::mci {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Verb verbOf(std::string_view word) {
  struct Entry {
    const char* word;
    Verb verb;
  };
  static constexpr Entry kVerbs[] = {
      {"open", Verb::Open}, {"close", Verb::Close},   {"play", Verb::Play},
      {"stop", Verb::Stop}, {"pause", Verb::Pause},   {"resume", Verb::Resume},
      {"seek", Verb::Seek}, {"status", Verb::Status}, {"set", Verb::Set},
  };
  for (const Entry& entry : kVerbs) {
    if (equalsNoCase(word, entry.word)) return entry.verb;
  }
  return Verb::Unknown;
}

// A quoted token is never a keyword, so a file called "type" can still be opened when its name is
// in quotes.
bool isWord(const Token& token, std::string_view word) {
  return !token.quoted && equalsNoCase(token.text, word);
}

// "wait" and "notify" may follow any command; the call always returns when the command has
// been carried out and no notification is ever sent, so both are read and ignored.
bool isIgnoredFlag(const Token& token) { return isWord(token, "wait") || isWord(token, "notify"); }

// Reads the keywords after the alias of one command. Each handler is given the position of a
// keyword and returns the error, or 0 and moves past what it read.
class ArgumentReader {
 public:
  // Keeps a reference to the tokens, which must outlive the reader. Each pass of a loop over
  // atKeyword must move on or return, or it would not end.
  ArgumentReader(const std::vector<Token>& tokens, size_t start) : tokens_(tokens), at_(start) {}

  bool done() const { return at_ >= tokens_.size(); }
  // Moves past any ignored flags; false at the end of the text, else a keyword is current.
  bool atKeyword() {
    while (!done() && isIgnoredFlag(current())) skip();
    return !done();
  }
  // Valid only while done() is false; there is no bounds check here.
  const Token& current() const { return tokens_[at_]; }
  void skip() { ++at_; }
  // The token after the current keyword, or nothing at the end of the text.
  const Token* value() const { return at_ + 1 < tokens_.size() ? &tokens_[at_ + 1] : nullptr; }
  // For use once value() has been found non-null, so that both tokens exist.
  void skipWithValue() { at_ += 2; }

 private:
  const std::vector<Token>& tokens_;
  size_t at_;
};

// Whether the keyword was given before is tested ahead of its value, so a second "from" with
// nothing after it reports the duplicate. The value is judged by its text alone, so a quoted "5"
// counts as 5. 'into' is set only on success.
uint32_t readNumber(const Token* token, std::optional<uint32_t>& into) {
  if (into) return err::kDuplicateFlags;
  if (token == nullptr) return err::kBadInteger;
  std::optional<uint32_t> number = parseWholeNumber(token->text);
  if (!number) return err::kBadInteger;
  into = number;
  return 0;
}

uint32_t parseOpen(const std::vector<Token>& tokens, Command& command) {
  // An element that went missing (an empty short path) leaves the keywords in its place.
  if (tokens.size() < 2 || isWord(tokens[1], "type") || isWord(tokens[1], "alias")) {
    return err::kMissingDeviceName;
  }
  command.element = tokens[1].text;
  bool haveAlias = false;
  ArgumentReader reader(tokens, 2);
  while (reader.atKeyword()) {
    const Token& keyword = reader.current();
    if (isWord(keyword, "type")) {
      if (command.type) return err::kDuplicateFlags;
      // The value is simply the next token: flags are skipped only where a keyword is expected, so
      // "type wait" takes "wait" as the type and fails on the next test.
      if (reader.value() == nullptr) return err::kMissingParameter;
      if (!equalsNoCase(reader.value()->text, "sequencer")) return err::kDeviceNotInstalled;
      command.type = reader.value()->text;
      reader.skipWithValue();
    } else if (isWord(keyword, "alias")) {
      if (haveAlias) return err::kDuplicateFlags;
      if (reader.value() == nullptr || reader.value()->text.empty()) {
        return err::kMissingParameter;
      }
      // "all" stands for every alias in a close command, so no single device may take that name.
      if (equalsNoCase(reader.value()->text, "all")) return err::kCannotUseAll;
      command.alias = reader.value()->text;
      haveAlias = true;
      reader.skipWithValue();
    } else {
      return err::kUnrecognizedKeyword;
    }
  }
  return 0;
}

// "from" and "to" may come in either order and either may be left out, which leaves its optional
// empty. The two values are not compared here.
uint32_t parsePlay(const std::vector<Token>& tokens, Command& command) {
  ArgumentReader reader(tokens, 2);
  while (reader.atKeyword()) {
    const Token& keyword = reader.current();
    uint32_t error = 0;
    if (isWord(keyword, "from")) {
      error = readNumber(reader.value(), command.from);
    } else if (isWord(keyword, "to")) {
      error = readNumber(reader.value(), command.to);
    } else {
      return err::kUnrecognizedKeyword;
    }
    if (error != 0) return error;
    // Reached only after readNumber accepted a value, so there are two tokens to pass.
    reader.skipWithValue();
  }
  return 0;
}

// Exactly one "to" is required. "seek a to 1500" gives a Position target of 1500, while "to start"
// and "to end" leave ms at 0.
uint32_t parseSeek(const std::vector<Token>& tokens, Command& command) {
  bool haveTarget = false;
  ArgumentReader reader(tokens, 2);
  while (reader.atKeyword()) {
    const Token& keyword = reader.current();
    if (!isWord(keyword, "to")) return err::kUnrecognizedKeyword;
    if (haveTarget) return err::kDuplicateFlags;
    const Token* target = reader.value();
    if (target == nullptr) return err::kBadInteger;
    if (isWord(*target, "start")) {
      command.seekTarget = {SeekTarget::Kind::Start, 0};
    } else if (isWord(*target, "end")) {
      command.seekTarget = {SeekTarget::Kind::End, 0};
    } else {
      // A quoted "start" or "end" is not a keyword, so it arrives here and fails as a number.
      std::optional<uint32_t> ms = parseWholeNumber(target->text);
      if (!ms) return err::kBadInteger;
      command.seekTarget = {SeekTarget::Kind::Position, *ms};
    }
    haveTarget = true;
    reader.skipWithValue();
  }
  return haveTarget ? 0 : err::kMissingParameter;
}

uint32_t parseStatus(const std::vector<Token>& tokens, Command& command) {
  // Needed because statusItem already defaults to Position, which would hide a request that named
  // no item.
  bool haveItem = false;
  ArgumentReader reader(tokens, 2);
  while (reader.atKeyword()) {
    const Token& keyword = reader.current();
    if (haveItem) return err::kUnrecognizedKeyword;  // one item per request
    auto oneWord = [&](StatusItem item) {
      command.statusItem = item;
      reader.skip();
      return 0u;
    };
    // For items spelled as two words, such as "time format": the second word must follow directly,
    // and both are consumed together.
    auto twoWords = [&](std::string_view second, StatusItem item) {
      if (reader.value() == nullptr) return err::kMissingParameter;
      if (!isWord(*reader.value(), second)) return err::kUnrecognizedKeyword;
      command.statusItem = item;
      reader.skipWithValue();
      // Written 0u because all returns of a lambda without a declared type must have the same type
      // as the error codes.
      return 0u;
    };
    uint32_t error;
    if (isWord(keyword, "position")) {
      error = oneWord(StatusItem::Position);
    } else if (isWord(keyword, "length")) {
      error = oneWord(StatusItem::Length);
    } else if (isWord(keyword, "mode")) {
      error = oneWord(StatusItem::Mode);
    } else if (isWord(keyword, "output")) {
      error = oneWord(StatusItem::Output);
    } else if (isWord(keyword, "ready")) {
      error = oneWord(StatusItem::Ready);
    } else if (isWord(keyword, "time")) {
      error = twoWords("format", StatusItem::TimeFormat);
    } else if (isWord(keyword, "media")) {
      error = twoWords("present", StatusItem::MediaPresent);
    } else {
      return err::kUnrecognizedKeyword;
    }
    if (error != 0) return error;
    haveItem = true;
  }
  return haveItem ? 0 : err::kMissingParameter;
}

// Accepts "time format ms" or "time format milliseconds" and stores nothing in the command:
// milliseconds are the only unit, so checking the words is enough.
uint32_t parseSet(const std::vector<Token>& tokens, Command& command) {
  bool haveFormat = false;
  ArgumentReader reader(tokens, 2);
  while (reader.atKeyword()) {
    const Token& keyword = reader.current();
    if (!isWord(keyword, "time")) return err::kUnrecognizedKeyword;
    if (haveFormat) return err::kDuplicateFlags;
    if (reader.value() == nullptr) return err::kMissingParameter;
    if (!isWord(*reader.value(), "format")) return err::kUnrecognizedKeyword;
    reader.skipWithValue();
    // The two words are behind the reader now, and current() may be used only if a third token
    // follows.
    if (reader.done()) return err::kMissingParameter;
    const Token& format = reader.current();
    if (!isWord(format, "milliseconds") && !isWord(format, "ms")) return err::kBadTimeFormat;
    reader.skip();
    haveFormat = true;
  }
  return haveFormat ? 0 : err::kMissingParameter;
}

// Commands with no keywords of their own.
uint32_t parseFlagsOnly(const std::vector<Token>& tokens) {
  for (size_t i = 2; i < tokens.size(); ++i) {
    if (!isIgnoredFlag(tokens[i])) return err::kUnrecognizedKeyword;
  }
  return 0;
}

}  // namespace

std::optional<uint32_t> parseWholeNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so value is at most 4294967295 before the next step and 10 times
    // that plus 9 still fits in 64 bits. "4294967296" is refused; leading zeros are allowed, so
    // "007" is 7.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// On an error the tokens read so far stay in the result, so callers must look at the error first.
TokenizeResult tokenize(std::string_view text) {
  TokenizeResult result;
  size_t at = 0;
  while (at < text.size()) {
    if (isBlank(text[at])) {
      ++at;
      continue;
    }
    Token token;
    if (text[at] == '"') {
      // There is no way to escape a quote inside a quoted token. A pair of quotes with nothing
      // between them yields an empty token, which is why later steps test for empty text.
      size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) {
        result.error = err::kNoClosingQuote;
        return result;
      }
      token.text = std::string(text.substr(at + 1, close - at - 1));
      token.quoted = true;
      at = close + 1;
      // A closing quote must be followed by a blank or the end, so "a b"c is an error and not two
      // tokens.
      if (at < text.size() && !isBlank(text[at])) {
        result.error = err::kExtraCharacters;
        return result;
      }
    } else {
      // Only a quote at the start of a token opens a quoted one; in ab"c it is an ordinary
      // character.
      size_t end = at;
      while (end < text.size() && !isBlank(text[end])) ++end;
      token.text = std::string(text.substr(at, end - at));
      at = end;
    }
    result.tokens.push_back(std::move(token));
  }
  return result;
}

ParseResult parseCommand(std::string_view text) {
  ParseResult result;
  TokenizeResult split = tokenize(text);
  if (split.error != 0) {
    result.error = split.error;
    return result;
  }
  const std::vector<Token>& tokens = split.tokens;
  if (tokens.empty()) {
    result.error = err::kMissingCommandString;
    return result;
  }
  Command& command = result.command;
  command.verb = tokens[0].quoted ? Verb::Unknown : verbOf(tokens[0].text);
  if (command.verb == Verb::Unknown) {
    result.error = err::kUnrecognizedCommand;
    return result;
  }
  // Open leaves before the alias is read, because its second token is the element and its alias
  // comes from a keyword.
  if (command.verb == Verb::Open) {
    result.error = parseOpen(tokens, command);
    return result;
  }
  if (tokens.size() < 2 || tokens[1].text.empty()) {
    result.error = err::kMissingDeviceName;
    return result;
  }
  command.alias = tokens[1].text;
  // This compares the text alone, so a quoted "all" means every alias as well.
  command.all = equalsNoCase(command.alias, "all");
  if (command.all && command.verb != Verb::Close) {
    result.error = err::kCannotUseAll;
    return result;
  }
  switch (command.verb) {
    case Verb::Play:
      result.error = parsePlay(tokens, command);
      break;
    case Verb::Seek:
      result.error = parseSeek(tokens, command);
      break;
    case Verb::Status:
      result.error = parseStatus(tokens, command);
      break;
    case Verb::Set:
      result.error = parseSet(tokens, command);
      break;
    // Close, stop, pause and resume end up here, since unknown verbs and open have already
    // returned.
    default:
      result.error = parseFlagsOnly(tokens);
      break;
  }
  return result;
}

}  // namespace brisola::mci
