#pragma once
// Result codes of the command-string interface and their English texts. The values follow the
// long-standing numbering of this interface (a base of 256 plus a small number), so tools and
// people who know those numbers read them the same way.
// The detail recorded for a code by the command that failed with it (the reader's reason for
// an invalid file, say) replaces the plain text of that code until the next command starts.
// Any thread: the details are kept under a lock.

#include <cstdint>
#include <string>
#include <string_view>

namespace brisola::mci {

namespace err {
constexpr uint32_t kNone = 0;
constexpr uint32_t kAliasNotOpen = 263;  // the command names an alias that is not open
constexpr uint32_t kUnrecognizedKeyword = 259;
constexpr uint32_t kUnrecognizedCommand = 261;
constexpr uint32_t kMissingCommandString = 267;
constexpr uint32_t kReplyTooSmall = 268;  // the reply does not fit in the buffer
constexpr uint32_t kBadInteger = 270;     // a number is missing or not a whole number
constexpr uint32_t kMissingParameter = 273;
constexpr uint32_t kFileNotFound = 275;
constexpr uint32_t kInternal = 277;  // something the device did not foresee
constexpr uint32_t kCannotUseAll = 279;
constexpr uint32_t kExtensionNotFound = 281;  // no type given and the file name tells none
constexpr uint32_t kOutOfRange = 282;
constexpr uint32_t kDuplicateAlias = 289;
constexpr uint32_t kMissingDeviceName = 292;  // no alias, or no element to open
constexpr uint32_t kBadTimeFormat = 293;
constexpr uint32_t kNoClosingQuote = 294;
constexpr uint32_t kDuplicateFlags = 295;
constexpr uint32_t kInvalidFile = 296;
constexpr uint32_t kExtraCharacters = 305;     // text glued to the end of a quoted token
constexpr uint32_t kDeviceNotInstalled = 306;  // a device type other than the sequencer
constexpr uint32_t kSequencerInUse = 337;      // another alias holds the sequencer
constexpr uint32_t kNoSoundFont = 343;         // no General MIDI SoundFont to play with
}  // namespace err

// True for every code above.
bool isKnownError(uint32_t code);

// The text of a code: its last recorded detail, else its plain text; empty when unknown.
std::string errorText(uint32_t code);

// Records the text that errorText() gives for 'code' until clearErrorDetails().
void setErrorDetail(uint32_t code, std::string_view text);
// The plain text of 'code' followed by 'cause', the sentence that says what went wrong.
void setErrorCause(uint32_t code, std::string_view cause);
// Forgets every detail: each command starts with the plain texts.
void clearErrorDetails();

}  // namespace brisola::mci
