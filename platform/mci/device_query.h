#pragma once
// What the console tool asks besides the command strings: which aliases are open, so that it
// can wait for them to finish. UI thread only.

#include <string>
#include <vector>

namespace brisola::mci {

// The aliases open now, as they were written when opened.
std::vector<std::string> openAliases();

}  // namespace brisola::mci
