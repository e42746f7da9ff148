#include "platform/sequencer/engine/note_shift.h"

namespace brisola::sequencer {

std::array<std::array<int8_t, 128>, kMidiChannels> NoteShift::blank() {
  std::array<std::array<int8_t, 128>, kMidiChannels> keys;
  for (auto& channel : keys) channel.fill(kNone);
  return keys;
}

void NoteShift::setSemitones(int semitones) { semitones_ = kTransposes.clamp(semitones); }

void NoteShift::clear() {
  if (held_ == 0) return;
  began_ = blank();
  held_ = 0;
}

int NoteShift::target(int key, int shift) {
  const int shifted = key + shift;
  return shifted >= 0 && shifted <= 127 ? shifted : -1;
}

bool NoteShift::apply(MidiMessage& message, bool drums, MidiMessage& endFirst) {
  endFirst.status = 0;
  const int kind = message.status & 0xF0;
  if (kind != 0x80 && kind != 0x90 && kind != 0xA0) return true;
  const int channel = message.status & 0x0F;
  const int key = message.data1 & 0x7F;
  int8_t& began = began_[channel][key];
  if (kind == 0x90 && message.data2 != 0) {
    const int shift = drums ? 0 : semitones_;
    if (began == kNone) {
      ++held_;
    } else if (began != kDropped && began != shift) {
      // Struck again while it sounds with another shift: the synth ends a key's notes with
      // one note-off, so the earlier one ends here rather than hang.
      endFirst.status = static_cast<uint8_t>(0x80 | channel);
      endFirst.data1 = static_cast<uint8_t>(key + began);
      endFirst.data2 = 0;
    }
    const int to = target(key, shift);
    began = to < 0 ? kDropped : static_cast<int8_t>(shift);
    if (to < 0) return false;
    message.data1 = static_cast<uint8_t>(to);
    return true;
  }
  // A note-off or a key's pressure goes where its note began; with no note sounding, by the
  // shift in force.
  const int shift = began == kNone ? (drums ? 0 : semitones_) : began;
  const int to = began == kDropped ? -1 : target(key, shift);
  if (kind != 0xA0 && began != kNone) {
    began = kNone;
    --held_;
  }
  if (to < 0) return false;
  message.data1 = static_cast<uint8_t>(to);
  return true;
}

}  // namespace brisola::sequencer
