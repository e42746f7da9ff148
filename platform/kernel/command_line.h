#pragma once
// The process's command line. The system hands a program its arguments already split and
// unquoted; the argument text is those arguments joined with single blanks.
// UI thread only.

#include <string>
#include <vector>

namespace brisola::kernel {

// Records the arguments main() was given (argv[0] is the program itself).
void setCommandLine(int argc, const char* const* argv);

// All that follows the program's own name, as Unicode text; empty when there is nothing.
std::string commandLineArguments();

// The same arguments one by one, as Unicode text, before they were joined.
std::vector<std::string> commandLineArgumentList();

}  // namespace brisola::kernel
