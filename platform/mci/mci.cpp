// The entry points of the command-string interface: parse, check against the open aliases,
// carry out on the alias's device, reply, trace.

#include "platform/mci/mci.h"

#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel/ascii_case.h"
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/short_path.h"
#include "platform/kernel/text_codec.h"
#include "platform/mci/alias_table.h"
#include "platform/mci/command_parser.h"
#include "platform/mci/device_query.h"
#include "platform/mci/error_codes.h"
#include "platform/mci/reply.h"

namespace brisola::mci {
namespace {

using sequencer::Device;
using sequencer::Mode;
using sequencer::OpenFailure;

// Commands come from the UI thread one at a time; the lock only keeps a stray caller on
// another thread from corrupting the table.
std::mutex& commandMutex() {
  static std::mutex mutex;
  return mutex;
}

// Never destroyed: a device left open at exit must not outlive the engine it plays on, and
// the engine's own statics may be torn down first. Callers close their aliases before exit.
AliasTable& aliases() {
  static AliasTable* table = new AliasTable;
  return *table;
}

std::mutex& traceMutex() {
  static std::mutex mutex;
  return mutex;
}

// Writes the command and its reply to the commands' log. A status request that has the same
// answer as the last time it was asked is left out: the window asks the mode at every tick.
void logCommand(const std::string& command, const std::string& reply, uint32_t result) {
  std::string line = "\"" + command + "\" -> " + std::to_string(result);
  if (!reply.empty()) line += " \"" + reply + "\"";
  if (result != 0) line += " (" + errorText(result) + ")";
  const size_t verb = command.find_first_not_of(' ');
  if (verb != std::string::npos &&
      kernel::asciiLowered(std::string_view(command).substr(verb, 7)) == "status ") {
    static std::mutex mutex;
    static std::map<std::string, std::string> lastAnswers;
    std::lock_guard lock(mutex);
    std::string& last = lastAnswers[command];
    if (last == line) return;
    last = line;
  }
  kernel::logLine(kernel::LogArea::Commands, [&] { return line; });
}

TraceSink& traceSink() {
  static TraceSink sink;
  return sink;
}

bool hasMidiExtension(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string_view extension = std::string_view(path).substr(dot);
  return equalsNoCase(extension, ".mid") || equalsNoCase(extension, ".midi") ||
         equalsNoCase(extension, ".rmi");
}

std::string withReason(std::string_view lead, const std::string& reason) {
  std::string text(lead);
  if (!reason.empty()) {
    text += ": ";
    text += reason;
  }
  return text;
}

// The words of an open that the file itself refused: not found, or no valid MIDI file.
std::string fileRefusalText(OpenFailure failure, const std::string& reason,
                            const std::string& path) {
  if (failure == OpenFailure::FileNotFound) {
    return reason.empty() ? "Cannot find the specified file \"" + path + "\"."
                          : withReason("Cannot find the specified file", reason);
  }
  return withReason("The file is not a valid MIDI file", reason);
}

uint32_t openFailure(const sequencer::OpenResult& opened, const std::string& path) {
  std::string reason = opened.reason.empty() ? opened.readError.message : opened.reason;
  switch (opened.failure) {
    case OpenFailure::FileNotFound:
      setErrorDetail(err::kFileNotFound, fileRefusalText(opened.failure, reason, path));
      return err::kFileNotFound;
    case OpenFailure::InvalidFile:
      setErrorDetail(err::kInvalidFile, fileRefusalText(opened.failure, reason, path));
      return err::kInvalidFile;
    case OpenFailure::NoSoundFont:
      setErrorCause(err::kNoSoundFont, opened.reason);
      return err::kNoSoundFont;
    case OpenFailure::InUse: {
      std::vector<std::string> holders = aliases().names();
      std::string lead = holders.empty()
                             ? std::string("The MIDI sequencer is in use")
                             : "The MIDI sequencer is in use by the alias \"" + holders[0] + "\"";
      setErrorDetail(err::kSequencerInUse, lead + ". Close it first.");
      return err::kSequencerInUse;
    }
    case OpenFailure::None:
      break;
  }
  setErrorDetail(err::kInternal, withReason("The sequencer could not be opened", reason));
  return err::kInternal;
}

uint32_t runOpen(const Command& command) {
  std::string alias = command.alias.empty() ? command.element : command.alias;
  if (equalsNoCase(alias, "all")) return err::kCannotUseAll;
  if (aliases().contains(alias)) return err::kDuplicateAlias;
  // The element is only ever a file: its short form is decoded and nothing else is done to it.
  std::optional<std::string> path = kernel::pathFromShortForm(command.element);
  if (!path) {
    setErrorDetail(
        err::kFileNotFound,
        "Cannot find the specified file: \"" + command.element + "\" is not " +
            (kernel::isShortName(command.element) ? "a short name that this process gave out."
                                                  : "a well-formed file: URI."));
    return err::kFileNotFound;
  }
  if (!command.type && !hasMidiExtension(*path)) return err::kExtensionNotFound;
  sequencer::OpenResult opened = Device::open(*path);
  if (!opened.device) return openFailure(opened, *path);
  aliases().add(std::move(alias), std::move(opened.device));
  return 0;
}

uint32_t runPlay(const Command& command, Device& device) {
  uint32_t length = device.lengthMs();
  uint32_t start = command.from.value_or(device.positionMs());
  if (start > length) return err::kOutOfRange;
  if (command.to && (*command.to > length || *command.to < start)) return err::kOutOfRange;
  device.play(command.from, command.to);
  return 0;
}

uint32_t runSeek(const Command& command, Device& device) {
  uint32_t length = device.lengthMs();
  uint32_t target = 0;
  switch (command.seekTarget.kind) {
    case SeekTarget::Kind::Start:
      target = 0;
      break;
    case SeekTarget::Kind::End:
      target = length;
      break;
    case SeekTarget::Kind::Position:
      target = command.seekTarget.ms;
      if (target > length) return err::kOutOfRange;
      break;
  }
  device.seek(target);
  return 0;
}

const char* modeWord(Mode mode) {
  switch (mode) {
    case Mode::NotReady:
      return "not ready";
    case Mode::Stopped:
      return "stopped";
    case Mode::Playing:
      return "playing";
    case Mode::Paused:
      return "paused";
  }
  return "not ready";
}

// Where the sound goes: "audio" (the sound card), "retrying" (a song plays while the lost sound
// card is being reopened), "asleep" (the sound card is closed while nothing plays), "none" or
// "offline".
const char* outputWord() {
  if (sequencer::soundOutputLost()) return "retrying";
  if (sequencer::soundOutputAsleep()) return "asleep";
  switch (sequencer::activeOutput()) {
    case sequencer::OutputKind::Audio:
      return "audio";
    case sequencer::OutputKind::Null:
      return "none";
    case sequencer::OutputKind::Offline:
      return "offline";
  }
  return "none";
}

std::string statusReply(StatusItem item, const Device& device) {
  switch (item) {
    case StatusItem::Position:
      return std::to_string(device.positionMs());
    case StatusItem::Length:
      return std::to_string(device.lengthMs());
    case StatusItem::Mode:
      return modeWord(device.mode());
    case StatusItem::Ready:
      return device.mode() == Mode::NotReady ? "false" : "true";
    case StatusItem::TimeFormat:
      return "milliseconds";
    case StatusItem::MediaPresent:
      return "true";
    case StatusItem::Output:
      return outputWord();
  }
  return {};
}

// Carries out one command; 'written' receives the reply written into the buffer.
uint32_t execute(const char* text, char* buffer, uint32_t length, std::string& written) {
  if (text == nullptr) return err::kMissingCommandString;
  ParseResult parsed = parseCommand(text);
  const Command& command = parsed.command;
  OpenAlias* target = nullptr;
  if (command.verb != Verb::Unknown && command.verb != Verb::Open && !command.alias.empty() &&
      !command.all) {
    // An alias that is not open is reported before anything wrong after it.
    target = aliases().find(command.alias);
    if (target == nullptr) return err::kAliasNotOpen;
  }
  if (parsed.error != 0) return parsed.error;

  std::string reply;
  uint32_t result = 0;
  switch (command.verb) {
    case Verb::Open:
      result = runOpen(command);
      break;
    case Verb::Close:
      if (command.all) {
        aliases().removeAll();
      } else {
        aliases().remove(command.alias);
      }
      break;
    case Verb::Play:
      result = runPlay(command, *target->device);
      break;
    case Verb::Stop:
      target->device->stop();
      break;
    case Verb::Pause:
      target->device->pause();
      break;
    case Verb::Resume:
      target->device->resume();
      break;
    case Verb::Seek:
      result = runSeek(command, *target->device);
      break;
    case Verb::Status:
      reply = statusReply(command.statusItem, *target->device);
      break;
    case Verb::Set:
      break;  // milliseconds is the one time format, and the parser allows no other
    case Verb::Unknown:
      result = err::kUnrecognizedCommand;
      break;
  }
  if (result != 0) return result;
  // Only a status request has something to say; the others leave an empty reply.
  result = writeReply(reply, buffer, length);
  if (result == 0 && buffer != nullptr && length > 0) written = reply;
  return result;
}

}  // namespace

void setTraceSink(TraceSink sink) {
  std::lock_guard lock(traceMutex());
  traceSink() = std::move(sink);
}

std::vector<std::string> openAliases() {
  std::lock_guard lock(commandMutex());
  return aliases().names();
}

std::string openRefusalByHead(const std::string& path) {
  const sequencer::ReadError error = sequencer::readSongFileHead(path);
  if (error.category == sequencer::ReadErrorCategory::None) return {};
  // Sorted as the device sorts what the reader refuses.
  return fileRefusalText(error.category == sequencer::ReadErrorCategory::NotFound
                             ? OpenFailure::FileNotFound
                             : OpenFailure::InvalidFile,
                         error.message, path);
}

bool soundOutputLost() {
  std::lock_guard lock(commandMutex());
  return !aliases().names().empty() && sequencer::soundOutputLost();
}

}  // namespace brisola::mci

uint32_t mciSendStringA(const char* command, char* returnString, uint32_t returnLength,
                        uintptr_t /*callback: no notification is ever sent*/) {
  using namespace brisola::mci;
  std::string written;
  uint32_t result;
  {
    std::lock_guard lock(commandMutex());
    clearErrorDetails();
    try {
      result = execute(command, returnString, returnLength, written);
    } catch (const std::exception& error) {
      setErrorDetail(err::kInternal,
                     withReason("The command could not be carried out", error.what()));
      result = err::kInternal;
    }
  }
  TraceSink sink;
  {
    std::lock_guard lock(traceMutex());
    sink = traceSink();
  }
  if (sink) sink(TraceEntry{command != nullptr ? command : "", returnLength, written, result});
  if (brisola::kernel::logSink(brisola::kernel::LogArea::Commands))
    logCommand(command != nullptr ? command : "", written, result);
  return result;
}

int32_t mciGetErrorStringA(uint32_t error, char* buffer, uint32_t length) {
  using namespace brisola::mci;
  if (!isKnownError(error)) {
    if (buffer != nullptr && length > 0) buffer[0] = '\0';
    return 0;
  }
  if (buffer == nullptr || length == 0) return 1;
  std::string text = errorText(error);
  // Cut between characters, never inside a UTF-8 sequence of a path or a reason.
  const size_t size = brisola::kernel::utf8CutLength(text, length - 1);
  std::memcpy(buffer, text.data(), size);
  buffer[size] = '\0';
  return 1;
}
