#pragma once
// Interface of the sequencer library.
// Choosing where the sound goes: the sound server (the default, with ALSA behind it) or JACK's
// graph. Includes no room of the sequencer, so that a menu and a console need only this.
// UI thread.

#include <string>
#include <vector>

namespace brisola::sequencer {

// An output to choose: its name as the settings file keeps it ("" for the sound server), as
// the console tool takes it, and as a menu shows it.
struct OutputToChoose {
  std::string name;
  std::string toolName;  // "default", "jack"
  std::string caption;
};

// The sound server always; JACK audio where a JACK server answers now, or where it is the
// choice. Asks the JACK server, which takes a moment.
std::vector<OutputToChoose> outputsToChooseFrom();

// The output chosen in the settings file ("": the sound server).
std::string chosenOutput();

// Chooses 'name' ("", "jack") and remembers it: the sound moves there once it plays, and goes
// through the sound server while it is missing. Returns at once.
void chooseOutput(const std::string& name);

// A sentence for people while the output chosen is missing and the sound goes through the
// sound server instead; empty otherwise.
std::string outputNotice();

// The settings file's name of the output the console tool calls 'toolName' ("default",
// "jack"); false for a name it does not know.
bool outputNamed(const std::string& toolName, std::string& name);

}  // namespace brisola::sequencer
