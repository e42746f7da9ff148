#pragma once
// The player: owns the sequencer alias "midifile" and turns take-a-file, play, pause, resume,
// stop, seek and loop into command strings. It keeps no copy of the device's state; position,
// length and mode are asked of the device at every read. The loop flag is its only state.
//
// UI thread only. No operation traps errors: a conversion error reaches the caller.
// Create it with std::make_shared: a running PlayLoop keeps the player alive even when its
// holder lets go of it from inside the loop's event delivery.

#include <cstdint>
#include <memory>
#include <string>

class clsMIDI : public std::enable_shared_from_this<clsMIDI> {
 public:
  // Stops and closes whatever sequence is open under the alias.
  clsMIDI();
  // Stops and closes the sequence.
  ~clsMIDI();
  clsMIDI(const clsMIDI&) = delete;
  clsMIDI& operator=(const clsMIDI&) = delete;

  // The path exactly as last given (not its short form); empty before the first set.
  std::string FileName() const;
  // Opens the file on the sequencer: stop, close, then open through the path's short form.
  void FileName(const std::string& NewFileName);
  void Play();
  void StopM();
  // The device's position as decimal text, or the empty text when it gives none.
  std::string Position();
  // Seeks to the given decimal text or "START"; the device is left stopped there.
  void Position(const std::string& NewPosition);
  // The sequence's length. Raises TypeMismatchError when the device gives no number (no
  // sequence open) and OverflowError beyond 32 bits.
  int32_t Length();
  void ResumeM();
  // Plays and restarts from 0 at every end until Play or StopM clears the loop flag.
  void PlayLoop();
  void Pause();
  // The device's mode word in upper case ("STOPPED", "PLAYING"...), or the empty text.
  std::string Mode();
  // A sequence plays with no real sound output (the sound card was lost and is being reopened).
  // Asked of the sequencer beside the command strings: it sends no command.
  bool SoundOutputLost() const;
  // The result of the latest platform call (0 is success); after FileName (set), the open's.
  int32_t LastResult() const { return lngResult; }

 private:
  bool IsWinNT();
  void sendCommand(const std::string& command);
  void sendStatus(const std::string& command, char filling);
  std::string replyBeforeNul() const;

  int32_t lngResult = 0;
  std::string strReply;
  std::string strShortPath;
  std::string strFileName;
  int16_t blnLooping = 0;  // True is -1, False is 0
};
