// ShowHelp, ShowHtmlHelp and the Action dispatcher, seen through the help call trace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "dialogs/cCommonDlg.h"
#include "platform/comdlg/window_handle.h"
#include "platform/help/help.h"
#include "platform/runtime/runtime_errors.h"
#include "tests/support/dialog_driver.h"

namespace {

using brisola::help::HelpCall;
using brisola::help::Viewer;
using brisola::test::DialogDriver;

// The call trace appends every help call to calls_, so a test can count the calls and read what
// each one carried. The hooks are set through free functions rather than on dlg_, and the trace
// captures this fixture, so TearDown must put empty ones back before the fixture is destroyed.
class HelpViewers : public ::testing::Test {
 protected:
  void SetUp() override {
    brisola::help::setCallTrace([this](const HelpCall& call) { calls_.push_back(call); });
    // Reports success without opening anything on the desktop.
    brisola::help::setDesktopOpener([](const std::string&) { return true; });
    dlg_.Form(&owner_);
  }
  void TearDown() override {
    brisola::help::setCallTrace({});
    brisola::help::setDesktopOpener({});
  }
  QWidget owner_;
  cCommonDlg dlg_;
  std::vector<HelpCall> calls_;
};

TEST_F(HelpViewers, ShowHelpSendsFileCommandAndContextNeverTheKey) {
  dlg_.HelpFile("manual.hlp");
  dlg_.HelpCommand(HELP_CONTEXT);
  dlg_.HelpContext(-5);
  dlg_.HelpKey("tempo");
  dlg_.ShowHelp();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].viewer, Viewer::Classic);
  EXPECT_EQ(calls_[0].owner, brisola::comdlg::hwndOf(&owner_));
  EXPECT_EQ(calls_[0].file, "manual.hlp");
  EXPECT_EQ(calls_[0].command, HELP_CONTEXT);
  // The context is signed in the property but travels as an unsigned value. Widening -5 to
  // intptr_t first extends its sign, so 64-bit data holds 0xFFFFFFFFFFFFFFFB and not
  // 0x00000000FFFFFFFB.
  EXPECT_EQ(calls_[0].data, static_cast<uintptr_t>(intptr_t{-5}));
  EXPECT_EQ(dlg_.HelpKey(), "tempo");
}

TEST_F(HelpViewers, ShowHelpDoesNothingWithoutFileOrCommandEvenWithoutForm) {
  cCommonDlg orphan;
  orphan.HelpCommand(HELP_CONTEXT);
  EXPECT_NO_THROW(orphan.ShowHelp());  // empty file: ends before the owner is read
  orphan.HelpFile("manual.hlp");
  // A file alone is not enough: command 0 also ends the call before the missing form matters.
  orphan.HelpCommand(0);
  EXPECT_NO_THROW(orphan.ShowHelp());
  EXPECT_NO_THROW(orphan.Action(6));
  EXPECT_TRUE(calls_.empty());

  // With file and command both set, the same object gets as far as its owner and throws. The
  // action number stored earlier survives the throw.
  orphan.HelpCommand(HELP_CONTEXT);
  EXPECT_THROW(orphan.ShowHelp(), brisola::runtime::ObjectNotSetError);
  EXPECT_THROW(orphan.Action(6), brisola::runtime::ObjectNotSetError);
  EXPECT_EQ(orphan.Action(), 6);
}

TEST_F(HelpViewers, ShowHtmlHelpSendsCommandZeroAndRecordsNoOutcome) {
  // A number ShowHtmlHelp never stores, so the 9 read back below shows that it left Action alone.
  dlg_.Action(9);
  dlg_.HtmlHelpFile("guide.chm");
  dlg_.HtmlHelpContext(1234);
  dlg_.HtmlHelpKey("loop");
  dlg_.ShowHtmlHelp();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].viewer, Viewer::Html);
  EXPECT_EQ(calls_[0].file, "guide.chm");
  EXPECT_EQ(calls_[0].command, 0u);
  EXPECT_EQ(calls_[0].data, 1234u);
  EXPECT_EQ(dlg_.Action(), 9);
  EXPECT_EQ(dlg_.ErrNumber(), 0);
  EXPECT_FALSE(dlg_.CancelButton());

  dlg_.HtmlHelpFile("");
  dlg_.ShowHtmlHelp();
  EXPECT_EQ(calls_.size(), 1u);
  cCommonDlg orphan;
  orphan.HtmlHelpFile("guide.chm");
  EXPECT_THROW(orphan.ShowHtmlHelp(), brisola::runtime::ObjectNotSetError);
}

TEST_F(HelpViewers, ActionSixRunsShowHelpAndNoNumberRunsHtmlHelp) {
  dlg_.HelpFile("manual.hlp");
  dlg_.HelpCommand(HELP_INDEX);
  dlg_.HtmlHelpFile("guide.chm");
  dlg_.Action(6);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].viewer, Viewer::Classic);
  EXPECT_EQ(dlg_.Action(), 6);
  // HtmlHelpFile is set, so a number that ran the HTML viewer would add a second call. Each number
  // is still stored and reads back, down to the smallest int16_t. processEvents gives a queued
  // dialog the chance to appear before the driver is asked.
  for (int16_t n : {7, 0, -1, 8, 100, -32768}) {
    DialogDriver driver;
    dlg_.Action(n);
    QApplication::processEvents();
    EXPECT_EQ(dlg_.Action(), n);
    EXPECT_EQ(driver.unexpectedDialogs(), 0) << n;
  }
  EXPECT_EQ(calls_.size(), 1u);
}

TEST(ActionDispatcher, OpenWithNoFormEndsQuietly) {
  cCommonDlg orphan;
  DialogDriver driver;
  // Unlike the help actions, a missing form raises nothing here, and the number is stored all the
  // same.
  EXPECT_NO_THROW(orphan.Action(1));
  QApplication::processEvents();
  EXPECT_EQ(orphan.Action(), 1);
  EXPECT_EQ(driver.unexpectedDialogs(), 0);
}

}  // namespace
