/*
 * Translates between the settings file's names for outputs, the console tool's and the menu's
 * captions with two fixed entries, and leaves the choice itself to the Engine singleton. Nothing
 * is cached here, so each call sees the engine's present state.
 */
#include "platform/sequencer/output_choice.h"

#include "platform/sequencer/engine/engine.h"
#include "platform/sequencer/output/jack_driver.h"

namespace brisola::sequencer {

namespace {
const OutputToChoose kSoundServer{"", "default", "Sound server"};
const OutputToChoose kJack{"jack", "jack", "JACK"};
}  // namespace

std::vector<OutputToChoose> outputsToChooseFrom() {
  std::vector<OutputToChoose> outputs{kSoundServer};
  // The choice is tested first, so the JACK server is not asked when JACK is already chosen.
  if (chosenOutput() == kJack.name || jackServerAnswers()) outputs.push_back(kJack);
  return outputs;
}

std::string chosenOutput() { return *Engine::instance().settings().output; }

void chooseOutput(const std::string& name) { Engine::instance().chooseOutput(name); }

std::string outputNotice() {
  const std::string missing = Engine::instance().outputPlayingInstead();
  if (missing.empty()) return {};
  return (missing == kJack.name ? std::string("JACK") : missing) +
         " does not answer: the sound goes through the sound server until it does.";
}

// 'name' stays untouched when this returns false.
bool outputNamed(const std::string& toolName, std::string& name) {
  for (const OutputToChoose* output : {&kSoundServer, &kJack}) {
    if (toolName != output->toolName) continue;
    name = output->name;
    return true;
  }
  return false;
}

}  // namespace brisola::sequencer
