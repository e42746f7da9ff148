#pragma once
// The process's current directory. Any thread.

#include <string>

namespace brisola::kernel {

// As Unicode text, read anew each time; empty when it cannot be read (it was removed).
std::string currentDirectory();

}  // namespace brisola::kernel
