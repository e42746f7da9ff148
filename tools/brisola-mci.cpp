// brisola-mci: speaks the command strings of the sequencer from a console.
//
//   brisola-mci [--wav FILE] [--soundfont FILE] [COMMAND ...]
//
// Sends each COMMAND (or, when none is given, each line of standard input) and prints one line
// for each: the reply (an empty line when there is none) or "error N: TEXT". Two lines are the
// tool's own: "wait N" lets N ms of device time pass, "wait" waits until no open device plays.
// Blank lines and lines that start with '#' are skipped. With --wav the sound is rendered into
// FILE (/dev/null for none) instead of a sound card, and device time passes only inside wait.
// A WAV file that cannot be written ends the tool with a message and exit status 1; what was
// written by then is a complete WAV file of the sound so far.
// What the engine could not take from the settings file (a SoundFont saved there that cannot
// be used, or the file itself unreadable) is told once on standard error; the default plays.

#include <algorithm>
#include <chrono>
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

namespace {

namespace mci = brisola::mci;
namespace sequencer = brisola::sequencer;

constexpr uint32_t kReplyBytes = 1024;
constexpr uint32_t kWaitStepMs = 20;
// How much longer than the songs' remaining time "wait" goes on before it gives up.
constexpr uint32_t kWaitSlackMs = 2000;

struct Options {
  sequencer::EngineOptions engine;
  std::vector<std::string> commands;
};

void printUsage(std::ostream& out) {
  out << "usage: brisola-mci [--wav FILE] [--soundfont FILE] [COMMAND ...]\n"
         "Sends each COMMAND, or each line of standard input, to the sequencer and prints its\n"
         "reply or \"error N: TEXT\". \"wait N\" lets N ms pass; \"wait\" waits until nothing\n"
         "plays. --wav FILE renders the sound into FILE (/dev/null for none) instead of the\n"
         "sound card, and ends with status 1 when FILE cannot be written; --soundfont FILE\n"
         "plays with that SoundFont.\n";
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
  if (offline) {
    sequencer::advanceOffline(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

// Why the sound cannot be written where it was asked to go; empty while it can.
std::string outputError() { return sequencer::offlineOutputError(); }

void waitUntilIdle(bool offline) {
  uint32_t remaining = 0;
  if (!anyPlaying(remaining)) return;
  // The songs' time passes at the speed they play at: a slowed song takes longer.
  const uint64_t budget =
      static_cast<uint64_t>(remaining) * sequencer::kNormalSpeed / sequencer::playbackSpeed() +
      kWaitSlackMs;
  for (uint64_t waited = 0; waited < budget; waited += kWaitStepMs) {
    letTimePass(offline, kWaitStepMs);
    if (!anyPlaying(remaining) || !outputError().empty()) return;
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
  return send(line, result);
}

bool isSkipped(const std::string& line) {
  size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

// Returns false (after saying why) for arguments the tool cannot use.
bool parseArguments(int argc, char** argv, Options& options, bool& helpOnly) {
  helpOnly = false;
  int at = 1;
  for (; at < argc; ++at) {
    std::string argument = argv[at];
    if (argument == "--") {
      ++at;
      break;
    }
    if (argument == "--help" || argument == "-h") {
      helpOnly = true;
      return true;
    }
    if (argument == "--wav" || argument == "--soundfont") {
      if (at + 1 >= argc) {
        std::cerr << "brisola-mci: " << argument << " needs a file name\n";
        return false;
      }
      std::string value = argv[++at];
      if (argument == "--wav") {
        options.engine.output = sequencer::OutputKind::Offline;
        options.engine.wavPath = value == "/dev/null" ? std::string() : value;
      } else {
        options.engine.soundFontPath = value;
      }
      continue;
    }
    if (argument.rfind("--", 0) == 0) {
      std::cerr << "brisola-mci: unknown option " << argument << "\n";
      return false;
    }
    break;
  }
  for (; at < argc; ++at) options.commands.emplace_back(argv[at]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool helpOnly = false;
  if (!parseArguments(argc, argv, options, helpOnly)) {
    printUsage(std::cerr);
    return 2;
  }
  if (helpOnly) {
    printUsage(std::cout);
    return 0;
  }
  bool offline = options.engine.output == sequencer::OutputKind::Offline;
  // "wait" waits for the songs to end: the player's repeat is not followed here.
  options.engine.repeatsSongs = false;
  sequencer::configureEngine(options.engine);

  int status = 0;
  // False once the sound can no longer be written: the tool then says why and stops.
  auto outputWritable = [&] {
    const std::string error = outputError();
    if (error.empty()) return true;
    std::cerr << "brisola-mci: " << error << "\n";
    status = 1;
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
  auto run = [&](const std::string& line) {
    if (isSkipped(line)) return true;
    std::cout << runLine(line, offline) << std::endl;
    tellSettings();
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
      if (!run(line)) break;
    }
    if (status == 0 && std::cin.bad()) {
      std::cerr << "brisola-mci: cannot read standard input\n";
      status = 1;
    }
  }
  mciSendStringA("close all", nullptr, 0, 0);
  return status;
}
