/*
 * Keeps a fixed table of plain texts and, over it, a map of details recorded while a command runs.
 * The table decides which codes exist: the functions that record or read a text look the code up
 * there first, so the map holds no unknown code. A failing command records a detail and returns
 * the code; a later errorText() prefers that detail to the plain text. The map is shared by all
 * threads and outlives the command, until clearErrorDetails() empties it.
 */
#include "platform/mci/error_codes.h"

#include <map>
#include <mutex>

namespace brisola::mci {
namespace {

struct PlainText {
  uint32_t code;
  const char* text;
};

// A new code needs a row here: without one its details are dropped and mciGetErrorStringA() gives
// an empty text and returns 0.
constexpr PlainText kPlainTexts[] = {
    {err::kNone, "The specified command was carried out."},
    {err::kAliasNotOpen, "The specified device is not open or is not recognized by MCI."},
    {err::kUnrecognizedKeyword, "The driver cannot recognize the specified command parameter."},
    {err::kUnrecognizedCommand, "The driver cannot recognize the specified command."},
    {err::kMissingCommandString, "No command was specified."},
    {err::kReplyTooSmall, "The output string was too large to fit in the return buffer."},
    {err::kBadInteger, "The specified integer is missing or invalid for this command."},
    {err::kMissingParameter, "The specified command requires a parameter."},
    {err::kFileNotFound,
     "Cannot find the specified file. Make sure the path and filename are "
     "correct."},
    {err::kInternal, "The sequencer could not carry out the command."},
    {err::kCannotUseAll, "The device name \"all\" is not allowed for this command."},
    {err::kExtensionNotFound,
     "Cannot determine the device type from the given filename "
     "extension. Use type sequencer, or a .mid, .midi or .rmi file."},
    {err::kOutOfRange, "The specified parameter is out of range for the specified command."},
    {err::kDuplicateAlias,
     "The specified alias is already being used in this application. "
     "Use a unique alias."},
    {err::kMissingDeviceName,
     "The specified command requires an alias, file, driver, or "
     "device name."},
    {err::kBadTimeFormat,
     "The specified value for the time format is invalid. Use "
     "milliseconds."},
    {err::kNoClosingQuote,
     "A closing double-quotation mark is missing from the parameter "
     "value."},
    {err::kDuplicateFlags, "A parameter or value was specified twice. Only specify it once."},
    {err::kInvalidFile, "The file is not a valid MIDI file."},
    {err::kExtraCharacters,
     "You must enclose a string with quotation marks; characters "
     "follow the closing quotation mark."},
    {err::kDeviceNotInstalled,
     "The specified device is not installed on the system. The only "
     "device type is sequencer."},
    {err::kSequencerInUse, "The MIDI sequencer is in use by another alias. Close it first."},
    {err::kNoSoundFont, "There is no SoundFont to play the music with."},
};

const char* plainText(uint32_t code) {
  for (const PlainText& entry : kPlainTexts) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

// Guarded so that a tool reading texts from another thread cannot tear a string.
std::mutex& detailMutex() {
  static std::mutex mutex;
  return mutex;
}

// Built on first use, under the lock its callers hold; the reference must not be used after that
// lock is released.
std::map<uint32_t, std::string>& details() {
  static std::map<uint32_t, std::string> map;
  return map;
}

}  // namespace

bool isKnownError(uint32_t code) { return plainText(code) != nullptr; }

// Returns a copy made under the lock, so a clear on another thread cannot pull the text away from
// the caller.
std::string errorText(uint32_t code) {
  const char* text = plainText(code);
  if (text == nullptr) return {};
  std::lock_guard lock(detailMutex());
  auto found = details().find(code);
  return found != details().end() ? found->second : std::string(text);
}

// A second detail for the same code replaces the first.
void setErrorDetail(uint32_t code, std::string_view text) {
  if (!isKnownError(code)) return;
  std::lock_guard lock(detailMutex());
  details()[code] = std::string(text);
}

// For kNoSoundFont and the cause "None was found." the detail becomes "There is no SoundFont to
// play the music with. None was found." An empty cause records the plain text itself, which
// replaces an earlier detail.
void setErrorCause(uint32_t code, std::string_view cause) {
  const char* text = plainText(code);
  if (text == nullptr) return;
  std::string composed(text);
  if (!cause.empty()) {
    composed += ' ';
    composed += cause;
  }
  // Called without the lock held: setErrorDetail() takes it, and std::mutex cannot be locked twice
  // by one thread.
  setErrorDetail(code, composed);
}

void clearErrorDetails() {
  std::lock_guard lock(detailMutex());
  details().clear();
}

}  // namespace brisola::mci
