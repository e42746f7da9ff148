#pragma once
// What the console tool and the player ask besides the command strings: which aliases are open,
// so that the tool can wait for them to finish, why a file would not open, and whether there
// is sound. UI thread only.

#include <string>
#include <vector>

namespace brisola::mci {

// The aliases open now, as they were written when opened.
std::vector<std::string> openAliases();

// What an open of the file 'path' would fail with where the file's first bytes already tell:
// nothing there, no regular file, or bytes that begin no MIDI file; the text is the one
// mciGetErrorStringA gives for that failure. Empty when they may begin a song. Opens nothing
// and sends no command, so what is open stays open.
std::string openRefusalByHead(const std::string& path);

// A song plays with no real sound output: the sound card was lost and the sequencer keeps
// trying to reopen it, while the song goes on in silence. Asking this sends no command.
bool soundOutputLost();

}  // namespace brisola::mci
