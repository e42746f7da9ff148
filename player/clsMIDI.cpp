/*
 * Drives one MIDI file through MCI text commands, all addressed to the fixed alias "midifile".
 * Setting FileName opens the file under that alias, which playback, seeking and status queries
 * then refer to. Each command overwrites lngResult, and status queries leave their text in
 * strReply. PlayLoop stays in its loop while it pumps events; Play and StopM, called from those
 * events, clear blnLooping so that it can end.
 */
#include "player/clsMIDI.h"

#include <algorithm>

#include "platform/forms/do_events.h"
#include "platform/kernel/ascii_case.h"
#include "platform/kernel/short_path.h"
#include "platform/kernel/text_codec.h"
#include "platform/kernel/version.h"
#include "platform/mci/device_query.h"
#include "platform/mci/mci.h"
#include "platform/runtime/conversions.h"

using brisola::kernel::fromAnsi;
using brisola::kernel::toAnsi;

namespace {

constexpr int16_t True = -1;
constexpr int16_t False = 0;
constexpr size_t kReplyCharacters = 16;
constexpr uint32_t kReplyLength = 15;  // the buffer's last character is never written
constexpr uint32_t kShortPathCharacters = 512;

std::string beforeFirstNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

clsMIDI::clsMIDI() {
  sendCommand("stop midifile ");
  sendCommand("close midifile");
}

clsMIDI::~clsMIDI() {
  sendCommand("stop midifile ");
  sendCommand("close midifile");
}

void clsMIDI::sendCommand(const std::string& command) {
  char nothing[1] = {0};
  lngResult = static_cast<int32_t>(mciSendStringA(toAnsi(command).c_str(), nothing, 0, 0));
}

// Fills the buffer beforehand, so whatever the reply does not cover holds 'filling'. The text
// after a NUL is still in strReply; callers cut it off or compare only the start.
void clsMIDI::sendStatus(const std::string& command, char filling) {
  strReply.assign(kReplyCharacters, filling);
  std::string buffer = toAnsi(strReply);
  buffer.resize(std::max(buffer.size(), kReplyCharacters), filling);
  lngResult =
      static_cast<int32_t>(mciSendStringA(toAnsi(command).c_str(), buffer.data(), kReplyLength, 0));
  strReply = fromAnsi(buffer);
}

std::string clsMIDI::replyBeforeNul() const { return beforeFirstNul(strReply); }

std::string clsMIDI::FileName() const { return strFileName; }

void clsMIDI::FileName(const std::string& NewFileName) {
  strFileName = NewFileName;
  std::string buffer(kShortPathCharacters, '\0');
  strShortPath = NewFileName;
  lngResult = static_cast<int32_t>(
      GetShortPathNameA(toAnsi(strShortPath).c_str(), buffer.data(), kShortPathCharacters));
  strShortPath = beforeFirstNul(fromAnsi(buffer));
  // The alias must be free before it can be opened again for the new file.
  sendCommand("stop midifile ");
  sendCommand("close midifile");
  sendCommand("open " + strShortPath + " type sequencer alias midifile");
}

void clsMIDI::Play() {
  sendCommand("stop midifile ");
  sendCommand("play midifile");
  blnLooping = False;
}

void clsMIDI::StopM() {
  sendCommand("stop midifile ");
  blnLooping = False;
}

std::string clsMIDI::Position() {
  sendStatus("status midifile position", '\0');
  return replyBeforeNul();
}

void clsMIDI::Position(const std::string& NewPosition) {
  sendCommand("seek midifile to " + NewPosition);
}

int32_t clsMIDI::Length() {
  sendStatus("status midifile length", '\0');
  return brisola::runtime::toLong(replyBeforeNul());
}

bool clsMIDI::IsWinNT() {
  OSVERSIONINFOA version{};
  // The call reads this size to know which structure it was given, so it must be set first.
  version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  lngResult = GetVersionExA(&version);
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void clsMIDI::ResumeM() {
  auto keepAlive = weak_from_this().lock();
  if (!IsWinNT()) {
    sendCommand("resume midifile ");
  } else if (blnLooping != False) {
    PlayLoop();
  } else {
    Play();
  }
}

void clsMIDI::PlayLoop() {
  // An event handler run by DoEvents may drop the last outside reference; this one keeps the
  // object alive until the loop returns.
  auto keepAlive = weak_from_this().lock();
  sendCommand("play midifile");
  blnLooping = True;
  for (;;) {
    brisola::forms::DoEvents();
    sendStatus("status midifile mode", ' ');
    if (brisola::kernel::asciiUppered(strReply.substr(0, 7)) != "STOPPED") continue;
    // Reached only once playback has stopped: after StopM or Play cleared the flag the loop ends
    // here, otherwise the song starts over.
    if (blnLooping != True) return;
    sendCommand("play midifile from 0");
  }
}

bool clsMIDI::SoundOutputLost() const { return brisola::mci::soundOutputLost(); }

void clsMIDI::Pause() { sendCommand("pause midifile "); }

std::string clsMIDI::Mode() {
  sendStatus("status midifile mode", '\0');
  strReply = brisola::kernel::asciiUppered(replyBeforeNul());
  return strReply;
}
