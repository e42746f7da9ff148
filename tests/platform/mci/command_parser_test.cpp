/*
 * Checks how a command text becomes a parsed command or an error code, and how replies and error
 * texts go back to the caller. Valid texts, faulty texts and random ones are run through
 * parseCommand, whose result carries both an error and the command's values. The tokenizer and the
 * number reader are also tested by themselves. Error details are kept between calls until
 * clearErrorDetails, so the test that sets them also clears them.
 */
#include "platform/mci/command_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/mci/error_codes.h"
#include "platform/mci/reply.h"
#include "tests/support/row_name.h"

namespace brisola::mci {
namespace {

// One faulty text and the code it must give.
struct Row {
  const char* text;
  uint32_t error;
  const char* name = nullptr;  // where the text alone would not tell two rows apart
};

// The player's own command texts, with their exact spacing, and a few more forms.
TEST(CommandParser, AcceptsEveryCommandThePlayerSends) {
  // Keywords may be in either case, blanks may repeat, and options may come in any order, as in
  // "to 9 from 5". Where no type or alias is needed, "open song.mid" is enough.
  for (const char* text : {
           "stop midifile ",
           "close midifile",
           "open /music/song.mid type sequencer alias midifile",
           "open file:///music/My%20Song.mid type sequencer alias midifile",
           "play midifile",
           "play midifile from 0",
           "pause midifile ",
           "resume midifile ",
           "seek midifile to START",
           "seek midifile to 1234",
           "status midifile position",
           "status midifile length",
           "status midifile mode",
           "STOP MidiFile",
           "  play   midifile   from  5   to 9  ",
           "play midifile to 9 from 5 wait notify",
           "status midifile ready",
           "status midifile time format",
           "status midifile media present",
           "set midifile time format milliseconds",
           "set midifile time format MS",
           "close all",
           "open song.mid",
           "open \"/a b/c.mid\" alias \"my alias\"",
           "close \"my alias\"",
           "open song.mid\ttype sequencer alias m\r\n",
       }) {
    EXPECT_EQ(parseCommand(text).error, 0u) << '"' << text << '"';
  }
}

// The codes separate faults that look alike. "seek midifile" lacks its parameter, but "seek
// midifile to" has the keyword and lacks a number, so it is a bad integer. In "from to 5" the word
// "to" is taken as the number. A quoted "play" is not accepted as a verb.
const Row kFaults[] = {
    {"", err::kMissingCommandString},
    {"   ", err::kMissingCommandString, "only blanks"},
    {"frobnicate midifile", err::kUnrecognizedCommand},
    {"\"play\" midifile", err::kUnrecognizedCommand},
    {"play", err::kMissingDeviceName},
    {"play \"\"", err::kMissingDeviceName, "play an empty quoted name"},
    {"open", err::kMissingDeviceName},
    // An empty short path leaves the open command without its element.
    {"open  type sequencer alias midifile", err::kMissingDeviceName},
    {"open alias midifile", err::kMissingDeviceName},
    {"play midifile sideways", err::kUnrecognizedKeyword},
    {"stop midifile now", err::kUnrecognizedKeyword},
    {"open a.mid type sequencer alias m shareable", err::kUnrecognizedKeyword},
    {"play midifile from", err::kBadInteger},
    {"play midifile from to 5", err::kBadInteger},
    {"play midifile from 12a", err::kBadInteger},
    {"play midifile from -1", err::kBadInteger, "play midifile from minus 1"},
    {"play midifile from +1", err::kBadInteger, "play midifile from plus 1"},
    {"play midifile from 1.5", err::kBadInteger},
    {"play midifile from 4294967296", err::kBadInteger},
    {"play midifile from 99999999999999999999999", err::kBadInteger},
    {"play midifile to", err::kBadInteger},
    {"seek midifile to", err::kBadInteger},
    {"seek midifile to 0x10", err::kBadInteger},
    {"seek midifile to  ", err::kBadInteger, "seek midifile to blanks"},
    {"seek midifile", err::kMissingParameter},
    {"status midifile", err::kMissingParameter},
    {"status midifile time", err::kMissingParameter},
    {"set midifile", err::kMissingParameter},
    {"set midifile time format", err::kMissingParameter},
    {"open a.mid alias", err::kMissingParameter},
    {"open a.mid type", err::kMissingParameter},
    {"status midifile volume", err::kUnrecognizedKeyword},
    {"status midifile time zone", err::kUnrecognizedKeyword},
    {"status midifile position length", err::kUnrecognizedKeyword},
    {"set midifile time format frames", err::kBadTimeFormat},
    {"set midifile time format smpte 30", err::kBadTimeFormat},
    {"play midifile from 1 from 2", err::kDuplicateFlags},
    {"seek midifile to 1 to 2", err::kDuplicateFlags},
    {"open a.mid alias x alias y", err::kDuplicateFlags},
    {"open a.mid type sequencer type sequencer", err::kDuplicateFlags},
    {"open a.wav type waveaudio alias m", err::kDeviceNotInstalled},
    {"open a.mid alias all", err::kCannotUseAll},
    {"play all", err::kCannotUseAll},
    {"status ALL mode", err::kCannotUseAll},
    {"open \"a b.mid alias m", err::kNoClosingQuote},
    {"open \"a b\"c.mid alias m", err::kExtraCharacters},
};

// Makes each row a test of its own, so a failure names the text that caused it.
class CommandFault : public ::testing::TestWithParam<Row> {};

TEST_P(CommandFault, IsRefusedWithItsOwnCode) {
  EXPECT_EQ(parseCommand(GetParam().text).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Texts, CommandFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           // Test names must be unique within the suite. Texts that differ only in
                           // signs or blanks, such as "from -1" and "from +1", therefore bring a
                           // name of their own.
                           return brisola::test::testName(info.param.name ? info.param.name
                                                                          : info.param.text);
                         });

TEST(CommandParser, ReadsTheValuesOfEachCommand) {
  // Keywords match in either case, but the alias keeps the spelling it was given, and the quotes
  // are not part of the element.
  Command open = parseCommand("OPEN \"/a b/c.mid\" TYPE Sequencer ALIAS MidiFile").command;
  EXPECT_EQ(open.verb, Verb::Open);
  EXPECT_EQ(open.element, "/a b/c.mid");
  EXPECT_EQ(open.alias, "MidiFile");
  EXPECT_TRUE(open.type.has_value());

  // Without an alias the field is empty; the parser does not fill in the element's name.
  Command bare = parseCommand("open song.mid").command;
  EXPECT_EQ(bare.alias, "");
  EXPECT_FALSE(bare.type.has_value());

  // "to" comes before "from" here, and its value is the largest that fits in 32 bits.
  Command play = parseCommand("play m to 4294967295 from 7").command;
  EXPECT_EQ(play.from, 7u);
  EXPECT_EQ(play.to, 4294967295u);
  // A missing "from" stays without a value, which keeps it apart from "from 0".
  EXPECT_FALSE(parseCommand("play m").command.from.has_value());

  // The kind has to be checked next to the number: "to START" and "to 0" both have ms 0 and differ
  // only in kind.
  struct SeekRow {
    const char* text;
    SeekTarget::Kind kind;
    uint32_t ms;
  } seeks[] = {{"seek m to START", SeekTarget::Kind::Start, 0},
               {"seek m to end", SeekTarget::Kind::End, 0},
               {"seek m to 1234", SeekTarget::Kind::Position, 1234},
               {"seek m to 0", SeekTarget::Kind::Position, 0}};
  for (const SeekRow& row : seeks) {
    Command seek = parseCommand(row.text).command;
    EXPECT_EQ(seek.seekTarget.kind, row.kind) << row.text;
    EXPECT_EQ(seek.seekTarget.ms, row.ms) << row.text;
  }

  // "time format" and "media present" are two words that give a single item.
  struct StatusRow {
    const char* text;
    StatusItem item;
  } statuses[] = {{"status m position", StatusItem::Position},
                  {"status m LENGTH", StatusItem::Length},
                  {"status m mode wait", StatusItem::Mode},
                  {"status m ready", StatusItem::Ready},
                  {"status m time format", StatusItem::TimeFormat},
                  {"status m media present", StatusItem::MediaPresent},
                  {"status m Output", StatusItem::Output}};
  for (const StatusRow& row : statuses) {
    EXPECT_EQ(parseCommand(row.text).command.statusItem, row.item) << row.text;
  }

  // The alias is known even when a later keyword is wrong, so that an alias that is not open
  // can be reported first.
  ParseResult bad = parseCommand("play nosuch from x");
  EXPECT_EQ(bad.error, err::kBadInteger);
  EXPECT_EQ(bad.command.alias, "nosuch");
}

TEST(CommandParser, TokensEndAtTheTextAndQuotesMayHoldBlanks) {
  // A view into a longer buffer: nothing past its end is read.
  const char buffer[] = "stop m EXTRA";
  // The view ends after "stop m", so the command is valid. With all 12 characters, EXTRA becomes
  // visible and is refused.
  EXPECT_EQ(parseCommand(std::string_view(buffer, 6)).error, 0u);
  EXPECT_EQ(parseCommand(std::string_view(buffer, 12)).error, err::kUnrecognizedKeyword);

  // Runs of blanks separate tokens and make none, while a pair of quotes makes an empty one. That
  // gives four: a, b c, an empty text and d.
  TokenizeResult split = tokenize(" a  \"b c\" \"\" d ");
  ASSERT_EQ(split.error, 0u);
  ASSERT_EQ(split.tokens.size(), 4u);
  EXPECT_EQ(split.tokens[1].text, "b c");
  EXPECT_TRUE(split.tokens[1].quoted);
  EXPECT_EQ(split.tokens[2].text, "");
  EXPECT_EQ(split.tokens[3].text, "d");
  EXPECT_EQ(tokenize("\"").error, err::kNoClosingQuote);
}

TEST(CommandParser, WholeNumbersAreDigitsOnlyAndFitIn32Bits) {
  EXPECT_EQ(parseWholeNumber("0"), 0u);
  EXPECT_EQ(parseWholeNumber("007"), 7u);
  EXPECT_EQ(parseWholeNumber("4294967295"), 4294967295u);
  // Two of these would pass if the sum wrapped: 4294967296 is 2^32 and would become 0 in 32 bits,
  // and 18446744073709551617 is 2^64 + 1 and would become 1 in 64 bits.
  for (const char* bad :
       {"", "4294967296", "18446744073709551617", " 1", "1 ", "-0", "+5", "1e3", "0x1"}) {
    EXPECT_FALSE(parseWholeNumber(bad).has_value()) << '"' << bad << '"';
  }
}

// Hostile texts from words and stray bytes: every one gives success or a known code.
TEST(CommandParser, AnyTextGivesAResultAndNeverReadsPastIt) {
  // Valid words are mixed with a lone quote, broken escapes and 0xFF, which is negative where char
  // is signed.
  const char* pieces[] = {"open",      "play",        "seek",   "status", "set",  "close",
                          "m",         "all",         "to",     "from",   "type", "alias",
                          "sequencer", "time",        "format", "\"",     " ",    "  ",
                          "\t",        "4294967296",  "12",     "start",  "end",  "\xff",
                          "%00",       "file:///x%2", "wait",   "mode",   "ms"};
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps by definition, which this generator depends on.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Takes 0 to 8 pieces, so the empty text occurs too.
    for (uint32_t n = next() % 9; n > 0; --n) {
      // The shift drops the lowest bits, which repeat after very few steps in a generator of this
      // kind.
      text += pieces[(next() >> 8) % std::size(pieces)];
      // A blank follows only about one piece in three, so pieces often run together into words the
      // parser does not know.
      if (next() % 3 == 0) text += ' ';
    }
    // A copy of exactly that size, so that a read past the end is caught by the sanitizer.
    std::vector<char> exact(text.begin(), text.end());
    ParseResult parsed = parseCommand(std::string_view(exact.data(), exact.size()));
    EXPECT_TRUE(parsed.error == 0 || isKnownError(parsed.error)) << text;
  }
}

TEST(Reply, FitsWithItsNulOrIsNotWrittenAtAll) {
  char buffer[8];
  // Filled with a visible character, so that any byte written can be seen.
  std::memset(buffer, '#', sizeof buffer);
  // Four characters and the NUL need 5 bytes. The sixth byte, still '#', shows that nothing was
  // written beyond them.
  EXPECT_EQ(writeReply("1234", buffer, 5), 0u);  // exact fit
  EXPECT_EQ(std::string(buffer, 6), std::string("1234\0#", 6));

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(writeReply("1234", buffer, 4), err::kReplyTooSmall);  // one short
  // A size of 0 or a null buffer means no reply is wanted, which is success and not a reply that
  // is too small.
  EXPECT_EQ(writeReply("1234", buffer, 0), 0u);
  EXPECT_EQ(writeReply("1234", nullptr, 8), 0u);
  // Looks at the buffer after all three calls, so a partly written reply would show here.
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '#'));
}

TEST(ErrorCodes, EveryCodeHasItsOwnTextAndKeepsTheLastDetail) {
  // A new error code has to be added to this list by hand to be checked for a text of its own.
  const uint32_t codes[] = {
      err::kAliasNotOpen,         err::kUnrecognizedKeyword, err::kUnrecognizedCommand,
      err::kMissingCommandString, err::kReplyTooSmall,       err::kBadInteger,
      err::kMissingParameter,     err::kFileNotFound,        err::kInternal,
      err::kCannotUseAll,         err::kExtensionNotFound,   err::kOutOfRange,
      err::kDuplicateAlias,       err::kMissingDeviceName,   err::kBadTimeFormat,
      err::kNoClosingQuote,       err::kDuplicateFlags,      err::kInvalidFile,
      err::kExtraCharacters,      err::kDeviceNotInstalled,  err::kSequencerInUse,
      err::kNoSoundFont};
  std::set<std::string> texts;
  for (uint32_t code : codes) {
    EXPECT_TRUE(isKnownError(code)) << code;
    std::string text = errorText(code);
    EXPECT_FALSE(text.empty()) << code;
    // insert reports false for a text already in the set, which reveals two codes with the same
    // sentence.
    EXPECT_TRUE(texts.insert(text).second) << "two codes share: " << text;
  }
  EXPECT_EQ(texts.size(), std::size(codes));
  EXPECT_FALSE(isKnownError(1));
  // An unknown code gives an empty text instead of a general message.
  EXPECT_EQ(errorText(1), "");

  setErrorDetail(err::kInternal, "first");
  // A detail takes the place of the table's sentence, and a later one replaces the earlier.
  setErrorDetail(err::kInternal, "second");
  EXPECT_EQ(errorText(err::kInternal), "second");
  // A cause follows the table's sentence once; the next command starts from the plain text.
  setErrorCause(err::kNoSoundFont, "/a/b.sf2 is empty.");
  EXPECT_EQ(errorText(err::kNoSoundFont),
            "There is no SoundFont to play the music with. /a/b.sf2 is empty.");
  // Removes details and causes alike: both codes return to their sentences from the table.
  clearErrorDetails();
  EXPECT_EQ(errorText(err::kNoSoundFont), "There is no SoundFont to play the music with.");
  EXPECT_EQ(errorText(err::kInternal), "The sequencer could not carry out the command.");
}

}  // namespace
}  // namespace brisola::mci
