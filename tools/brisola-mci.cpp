// brisola-mci: speaks the command strings of the sequencer from a console.
//
//   brisola-mci [--wav[=]FILE | --render[=]FILE] [--soundfont[=]FILE] [--lyrics]
//               [--mute[=]N,...] [--solo[=]N,...] [--loops[=]N] [--output[=]NAME] [--]
//               [COMMAND ...]
//   brisola-mci --output list | --help | --version
//
// Sends each COMMAND, as it is (an empty one too), or, when none is given, each line of
// standard input, and prints one line for each: the reply (an empty line when there is none)
// or "error N: TEXT". Two lines are the tool's own: "wait N" lets N ms of device time pass,
// "wait" waits until no open device plays. Blank lines of standard input and lines that start
// with '#' are skipped. With --wav the sound is rendered into FILE (/dev/null for none)
// instead of a sound card, and device time passes only inside wait. With --lyrics each line
// of the words of the song that plays is printed as it is sung, after its song time as a
// lyrics file gives it ("[01:02.50]words"): as the sound is heard, or under --wav as the
// render goes past it.
// A WAV file that cannot be written ends the tool with a message and exit status 1; what was
// written by then is a complete WAV file of the sound so far.
// --render writes the same sound into a file of the kind its extension names (.wav, .flac,
// .ogg, .opus, .mp3; see sound_files.h), titled after the first song opened; one that cannot
// be written is removed. An extension of no kind it writes is refused before anything runs.
// What the engine could not take from the settings file (a SoundFont saved there that cannot
// be used, or the file itself unreadable) is told once on standard error; the default plays.
// --mute and --solo take MIDI channels 1 to 16, separated by commas: every song opened plays
// with those muted, or with only those heard. --loops N plays the loop that a song carries
// for its game (or the whole song) N times, then on to its end.
// --output NAME plays through that output for this run ("jack", or "default": the sound server)
// whatever the settings file chose; one that is missing is told on standard error, and the
// sound goes through the sound server until it answers. --output list prints the outputs to
// choose from, a name and a caption a line.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/mci/command_parser.h"
#include "platform/mci/device_query.h"
#include "platform/mci/error_codes.h"
#include "platform/mci/mci.h"
#include "platform/sequencer/device.h"
#include "platform/sequencer/output_choice.h"
#include "platform/sequencer/reader/song_facts.h"
#include "platform/sequencer/sound_files.h"

namespace {

namespace mci = brisola::mci;
namespace sequencer = brisola::sequencer;

// The exit statuses, each named in the manual.
constexpr int kDone = 0;          // every command was sent, or --help or --version answered
constexpr int kFailed = 1;        // the WAV file or standard input failed: said on stderr
constexpr int kBadArguments = 2;  // options the tool cannot use: the usage is on stderr

constexpr uint32_t kReplyBytes = 1024;
constexpr uint32_t kWaitStepMs = 20;
// How much longer than the songs' remaining time "wait" goes on before it gives up.
constexpr uint32_t kWaitSlackMs = 2000;

struct Options {
  sequencer::EngineOptions engine;
  bool lyrics = false;
  std::vector<std::string> commands;
};

// Prints the words of the song that plays as they are sung. Each line is printed once the
// song has reached its first syllable; a command that moves the song (open, seek, play from)
// makes the next line the first at or after where it now stands.
class LyricsPrinter {
 public:
  // After each command.
  void follow() {
    const sequencer::OpenSong song = sequencer::openSong();
    if (song.opens != opens_) {
      opens_ = song.opens;
      lines_ = song.path.empty() ? std::vector<sequencer::LyricLine>()
                                 : sequencer::readSongFactsFile(song.path).lyrics;
    }
    next_ = 0;
    while (next_ < lines_.size() && startOf(next_) < song.positionMs) ++next_;
  }
  // As time passes.
  void print() {
    if (next_ >= lines_.size()) return;
    const uint32_t position = sequencer::openSong().positionMs;
    for (; next_ < lines_.size() && startOf(next_) <= position; ++next_) {
      std::string text = lines_[next_].text();
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
      std::cout << timeTag(startOf(next_)) << text << std::endl;
    }
  }

 private:
  uint32_t startOf(size_t line) const { return lines_[line].syllables.front().ms; }
  // "[mm:ss.xx]", hundredths rounded down.
  static std::string timeTag(uint32_t ms) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "[%02u:%02u.%02u]", ms / 60000, ms / 1000 % 60, ms / 10 % 100);
    return tag;
  }
  uint64_t opens_ = 0;
  std::vector<sequencer::LyricLine> lines_;
  size_t next_ = 0;
};

LyricsPrinter* gLyrics = nullptr;  // set with --lyrics

void printUsage(std::ostream& out) {
  out << "usage: brisola-mci [--wav FILE | --render FILE] [--soundfont FILE] [--lyrics]\n"
         "                   [--mute N,...] [--solo N,...] [--loops N] [--output NAME] [--]\n"
         "                   [COMMAND ...]\n"
         "       brisola-mci --output list | --help | --version\n"
         "Sends each COMMAND, or each line of standard input, to the sequencer and prints its\n"
         "reply or \"error N: TEXT\". \"wait N\" lets N ms pass; \"wait\" waits until nothing\n"
         "plays. --wav FILE renders the sound into FILE (/dev/null for none) instead of the\n"
         "sound card; --render FILE does so into a sound file of the kind its extension names\n"
         "(.wav, .flac, .ogg, .opus, .mp3); --soundfont FILE plays with that SoundFont. Each\n"
         "takes its FILE as the next argument or after '=' (--wav=FILE). --lyrics prints each\n"
         "line of the song's words as it is sung, after its time: \"[01:02.50]words\". --mute\n"
         "N,... mutes MIDI channels (1-16) in every song opened; --solo N,... lets only those\n"
         "be heard. --loops N plays a song's own loop (or the whole song) N times. --output\n"
         "NAME plays through that output (jack, or default: the sound server); --output list\n"
         "lists them.\n"
         "Exit status: 0 when every command was sent, 1 when FILE cannot be written or\n"
         "standard input cannot be read, 2 for options it cannot use.\n";
}

std::string errorLine(uint32_t code) {
  char text[512];
  mciGetErrorStringA(code, text, sizeof text);
  return "error " + std::to_string(code) + ": " + text;
}

// Sends one command and leaves its result code in 'result'; returns the line the tool prints:
// the reply, or the error with its text.
std::string send(const std::string& command, uint32_t& result) {
  char reply[kReplyBytes] = {};
  result = mciSendStringA(command.c_str(), reply, kReplyBytes, 0);
  return result == 0 ? std::string(reply) : errorLine(result);
}

std::string aliasToken(const std::string& alias) {
  return alias.find_first_of(" \t") == std::string::npos ? alias : "\"" + alias + "\"";
}

// The longest time any open device still has to play; 0 when none is playing.
bool anyPlaying(uint32_t& longestRemainingMs) {
  bool playing = false;
  longestRemainingMs = 0;
  for (const std::string& alias : mci::openAliases()) {
    uint32_t result = 0;
    if (send("status " + aliasToken(alias) + " mode", result) != "playing") continue;
    playing = true;
    uint32_t lengthResult = 0, positionResult = 0;
    auto length =
        mci::parseWholeNumber(send("status " + aliasToken(alias) + " length", lengthResult));
    auto position =
        mci::parseWholeNumber(send("status " + aliasToken(alias) + " position", positionResult));
    if (length && position && *length > *position) {
      longestRemainingMs = std::max(longestRemainingMs, *length - *position);
    }
  }
  return playing;
}

void letTimePass(bool offline, uint32_t ms) {
  // In steps, when the words are printed as they are sung.
  const uint32_t step = gLyrics ? kWaitStepMs : ms;
  for (uint32_t passed = 0; passed < ms; passed += step) {
    const uint32_t now = std::min(step, ms - passed);
    if (offline) {
      sequencer::advanceOffline(now);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(now));
    }
    if (gLyrics) gLyrics->print();
  }
}

// Why the sound cannot be written where it was asked to go; empty while it can.
std::string outputError() { return sequencer::offlineOutputError(); }

void waitUntilIdle(bool offline) {
  uint32_t remaining = 0;
  if (!anyPlaying(remaining)) return;
  // The songs' time passes at the speed they play at: a slowed song takes longer.
  const auto budgetFor = [](uint32_t remainingMs) {
    return static_cast<uint64_t>(remainingMs) * sequencer::kNormalSpeed /
               sequencer::playbackSpeed() +
           kWaitSlackMs;
  };
  uint64_t budget = budgetFor(remaining);
  for (uint64_t waited = 0; waited < budget; waited += kWaitStepMs) {
    const uint32_t before = remaining;
    letTimePass(offline, kWaitStepMs);
    if (!anyPlaying(remaining) || !outputError().empty()) return;
    // A song that looped back has that much more to play.
    if (remaining > before) budget = waited + budgetFor(remaining);
  }
}

// One line of input: the tool's own wait, or a command.
std::string runLine(const std::string& line, bool offline) {
  mci::TokenizeResult split = mci::tokenize(line);
  if (split.error == 0 && !split.tokens.empty() && !split.tokens[0].quoted &&
      mci::equalsNoCase(split.tokens[0].text, "wait")) {
    if (split.tokens.size() == 1) {
      waitUntilIdle(offline);
      return {};
    }
    std::optional<uint32_t> ms = mci::parseWholeNumber(split.tokens[1].text);
    if (split.tokens.size() != 2 || !ms) return errorLine(mci::err::kBadInteger);
    letTimePass(offline, *ms);
    return {};
  }
  uint32_t result = 0;
  std::string reply = send(line, result);
  if (gLyrics) gLyrics->follow();
  return reply;
}

bool isSkipped(const std::string& line) {
  size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

// "N[,N...]", MIDI channels 1 to 16, as a set of channels 0 to 15; none when it is not.
std::optional<uint16_t> parseChannels(const std::string& text) {
  uint16_t channels = 0;
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma - from);
    const std::optional<uint32_t> number = mci::parseWholeNumber(item);
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos || !number ||
        *number < 1 || *number > 16)
      return std::nullopt;
    channels = static_cast<uint16_t>(channels | 1u << (*number - 1));
    if (comma == std::string::npos) return channels;
    from = comma + 1;
  }
}

// What the arguments ask of the tool.
enum class Request { Run, Help, Version, ListOutputs };

// Returns false (after saying why) for arguments the tool cannot use. An option that takes a
// file takes it as the next argument or after an '=' in the same one.
bool parseArguments(int argc, char** argv, Options& options, Request& request) {
  request = Request::Run;
  int at = 1;
  for (; at < argc; ++at) {
    const std::string argument = argv[at];
    if (argument == "--") {
      ++at;
      break;
    }
    if (argument.rfind("--", 0) != 0 && argument != "-h") break;
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const bool joined = equals != std::string::npos;
    if (name == "--help" || name == "-h" || name == "--version") {
      if (joined) {
        std::cerr << "brisola-mci: " << name << " takes no value\n";
        return false;
      }
      request = name == "--version" ? Request::Version : Request::Help;
      return true;
    }
    if (name == "--lyrics" && !joined) {
      options.lyrics = true;
      continue;
    }
    const bool takesChannels = name == "--mute" || name == "--solo";
    const bool takesCount = name == "--loops";
    if (name != "--wav" && name != "--render" && name != "--soundfont" && name != "--output" &&
        !takesChannels && !takesCount) {
      std::cerr << "brisola-mci: unknown option " << argument << "\n";
      return false;
    }
    std::string value;
    if (joined) {
      value = argument.substr(equals + 1);
    } else if (at + 1 < argc) {
      value = argv[++at];
    }
    if (value.empty()) {
      std::cerr << "brisola-mci: " << name
                << (takesChannels        ? " needs channels"
                    : takesCount         ? " needs a number"
                    : name == "--output" ? " needs an output's name"
                                         : " needs a file name")
                << "\n";
      return false;
    }
    if (takesCount) {
      const std::optional<uint32_t> count = mci::parseWholeNumber(value);
      if (value.find_first_not_of("0123456789") != std::string::npos || !count || *count < 1) {
        std::cerr << "brisola-mci: --loops takes a number of times, 1 or more: " << value << "\n";
        return false;
      }
      options.engine.loopPasses = *count;
    } else if (takesChannels) {
      const std::optional<uint16_t> channels = parseChannels(value);
      if (!channels) {
        std::cerr << "brisola-mci: " << name
                  << " takes MIDI channels 1 to 16, as in 1,10: " << value << "\n";
        return false;
      }
      (name == "--mute" ? options.engine.mutedChannels : options.engine.soloChannels) |= *channels;
    } else if (name == "--output") {
      std::string output;
      if (value == "list") {
        request = Request::ListOutputs;
      } else if (sequencer::outputNamed(value, output)) {
        options.engine.audioOutput = output;
      } else {
        std::cerr << "brisola-mci: no output is called " << value
                  << " (--output list lists them)\n";
        return false;
      }
    } else if (name == "--wav") {
      options.engine.output = sequencer::OutputKind::Offline;
      options.engine.wavPath = value == "/dev/null" ? std::string() : value;
      options.engine.soundFileFormat = sequencer::SoundFileFormat::WavPcm16;
    } else if (name == "--render") {
      const std::optional<sequencer::SoundFileFormat> format = sequencer::soundFileFormatOf(value);
      if (!format) {
        std::cerr << "brisola-mci: " << sequencer::unknownSoundFileTypeReason(value) << "\n";
        return false;
      }
      options.engine.output = sequencer::OutputKind::Offline;
      options.engine.wavPath = value;
      options.engine.soundFileFormat = *format;
    } else {
      options.engine.soundFontPath = value;
    }
  }
  for (; at < argc; ++at) options.commands.emplace_back(argv[at]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  Request request = Request::Run;
  if (!parseArguments(argc, argv, options, request)) {
    printUsage(std::cerr);
    return kBadArguments;
  }
  if (request == Request::Help) {
    printUsage(std::cout);
    return kDone;
  }
  if (request == Request::Version) {
    std::cout << "brisola-mci (Brisola) " << BRISOLA_VERSION << "\n";
    return kDone;
  }
  if (request == Request::ListOutputs) {
    for (const sequencer::OutputToChoose& output : sequencer::outputsToChooseFrom())
      std::cout << output.toolName << "\t" << output.caption << "\n";
    return kDone;
  }
  bool offline = options.engine.output == sequencer::OutputKind::Offline;
  // "wait" waits for the songs to end: the player's repeat is not followed here.
  options.engine.repeatsSongs = false;
  sequencer::configureEngine(options.engine);
  LyricsPrinter lyrics;
  if (options.lyrics) gLyrics = &lyrics;

  int status = kDone;
  // False once the sound can no longer be written: the tool then says why and stops.
  auto outputWritable = [&] {
    const std::string error = outputError();
    if (error.empty()) return true;
    std::cerr << "brisola-mci: " << error << "\n";
    status = kFailed;
    return false;
  };
  // Once, when the engine has started: what it could not take from the settings file (the
  // SoundFont saved there, or the file itself). It plays on with the default.
  bool settingsTold = false;
  auto tellSettings = [&] {
    if (settingsTold) return;
    const std::string notTaken = sequencer::settingsNotTaken();
    if (notTaken.empty()) return;
    std::cerr << "brisola-mci: " << notTaken << std::endl;
    settingsTold = true;
  };
  // Each time the output chosen goes missing: the sound goes through the sound server meanwhile.
  bool outputTold = false;
  auto tellOutput = [&] {
    const std::string notice = sequencer::outputNotice();
    if (notice.empty() == !outputTold) return;
    outputTold = !notice.empty();
    if (outputTold) std::cerr << "brisola-mci: " << notice << std::endl;
  };
  auto run = [&](const std::string& line) {
    std::cout << runLine(line, offline) << std::endl;
    tellSettings();
    tellOutput();
    return outputWritable();
  };
  if (!outputWritable()) {
    // Nothing was sent.
  } else if (!options.commands.empty()) {
    for (const std::string& command : options.commands) {
      if (!run(command)) break;
    }
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (isSkipped(line)) continue;
      if (!run(line)) break;
    }
    // Standard input is read through stdio: a failed read (a folder, a closed descriptor)
    // ends it as the end of the file would, and only the stream's error flag tells them apart.
    const int readError = errno;
    if (status == kDone && (std::cin.bad() || std::ferror(stdin))) {
      std::cerr << "brisola-mci: cannot read standard input: " << std::strerror(readError) << "\n";
      status = kFailed;
    }
  }
  mciSendStringA("close all", nullptr, 0, 0);
  // The file's last frames (and a compressed file's end) are written as it closes.
  if (status == kDone) {
    sequencer::finishOfflineOutput();
    outputWritable();
  }
  return status;
}
