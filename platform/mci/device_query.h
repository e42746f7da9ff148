#pragma once
// What the console tool and the player ask besides the command strings: which aliases are open,
// so that the tool can wait for them to finish, and whether there is sound. UI thread only.

#include <string>
#include <vector>

namespace brisola::mci {

// The aliases open now, as they were written when opened.
std::vector<std::string> openAliases();

// A song plays with no real sound output: the sound card was lost and the sequencer keeps
// trying to reopen it, while the song goes on in silence. Asking this sends no command.
bool soundOutputLost();

}  // namespace brisola::mci
