/*
 * Checks that the arguments after the program name are joined by one blank, so a path the shell
 * split comes back whole.
 */
#include "platform/kernel/command_line.h"

#include <gtest/gtest.h>

using namespace brisola::kernel;

TEST(CommandLine, ArgumentsJoinWithSingleBlanksIntoOnePath) {
  const char* none[] = {"brisola"};
  setCommandLine(1, none);
  EXPECT_EQ(commandLineArguments(), "");

  const char* split[] = {"brisola", "My", "Song.mid"};
  setCommandLine(3, split);
  EXPECT_EQ(commandLineArguments(), "My Song.mid");

  const char* quoted[] = {"brisola", "My Song.mid"};
  setCommandLine(2, quoted);
  EXPECT_EQ(commandLineArguments(), "My Song.mid");

  // Blanks within an argument are kept, even at its start.
  const char* padded[] = {"brisola", " edge .mid"};
  setCommandLine(2, padded);
  EXPECT_EQ(commandLineArguments(), " edge .mid");
}
