#pragma once
// The bodies of the fuzz targets, shared by the libFuzzer executables (clang builds) and by the
// replay test that runs every kept crash and seed in the normal build. One thread.

#include <cstddef>
#include <cstdint>

namespace brisola::fuzz {

// Reads the bytes as a MIDI file, walks everything that was read, and, where the engine is
// built, plays it through the offline output for a bounded time at a few positions.
void runSmfInput(const uint8_t* data, size_t size);

// Where the command-string interface is built: makes the engine offline and opens one small
// song on the alias "midifile". Safe to call more than once.
void initMciFuzz();
// Splits the bytes into lines and sends each as a command to the alias's device (see
// mci_entry.cpp for the few lines that steer the harness instead). Aborts when a reply
// breaks the buffer contract.
void runMciInput(const uint8_t* data, size_t size);

// Reads the bytes as a SoundFont, cuts its preset data to notes drawn from the bytes, and
// aborts unless the cut reads back as a SoundFont of the presets asked for.
void runSoundFontInput(const uint8_t* data, size_t size);

}  // namespace brisola::fuzz
