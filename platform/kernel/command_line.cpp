/*
 * Keeps the arguments in two forms, joined and as a list, and hands out copies. setCommandLine
 * replaces both, so a second call leaves nothing of the first.
 */
#include "platform/kernel/command_line.h"

#include "platform/kernel/text_codec.h"

namespace brisola::kernel {
namespace {
std::string argumentText;
std::vector<std::string> argumentList;
}  // namespace

void setCommandLine(int argc, const char* const* argv) {
  std::string joined;
  argumentList.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
    argumentList.push_back(fromAnsi(argv[i]));
  }
  argumentText = fromAnsi(joined);
}

std::string commandLineArguments() { return argumentText; }

std::vector<std::string> commandLineArgumentList() { return argumentList; }

}  // namespace brisola::kernel
