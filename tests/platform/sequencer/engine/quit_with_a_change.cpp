// A program that sets the volume and ends at once, for settings_at_the_end_test.sh: what is
// left to write is written as the program ends. Usage: quit_with_a_change <soundfont> <gain>.
#include <cstdlib>

#include "platform/sequencer/device.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  namespace sequencer = brisola::sequencer;
  sequencer::configureEngine({sequencer::OutputKind::Offline, argv[1], ""});
  sequencer::setSynthGain(std::strtof(argv[2], nullptr));
  return 0;
}
