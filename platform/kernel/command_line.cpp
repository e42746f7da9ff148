#include "platform/kernel/command_line.h"

#include "platform/kernel/text_codec.h"

namespace brisola::kernel {
namespace {
std::string argumentText;
}

void setCommandLine(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  argumentText = fromAnsi(joined);
}

std::string commandLineArguments() { return argumentText; }

}  // namespace brisola::kernel
