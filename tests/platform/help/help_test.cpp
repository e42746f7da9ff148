/*
 * Drives the two help entry points, WinHelpA and HtmlHelpA, and watches where each request ends
 * up. HTML and text files open in a viewer window of the program, other types are passed to the
 * desktop, and bad requests open nothing. Two hooks make this visible: a trace that records each
 * call and an opener that takes the desktop's place. Windows are tracked separately for each
 * viewer, so closing one viewer's windows leaves the other's open.
 */
#include "platform/help/help.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QWidget>

namespace {

using brisola::help::HelpCall;
using brisola::help::Viewer;

// Installs the hooks before each test and removes them after it. No real desktop program is
// started, because the opener only notes the path and returns desktopAnswer_.
class Help : public ::testing::Test {
 protected:
  // Both hooks capture this, so they must not stay installed after the fixture is gone.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    brisola::help::setCallTrace([this](const HelpCall& call) { calls_.push_back(call); });
    brisola::help::setDesktopOpener([this](const std::string& path) {
      desktopOpened_.push_back(path);
      return desktopAnswer_;
    });
  }
  // Closes the windows of both viewers and lets queued events run while the hooks and the owner
  // widget still exist. The quit calls may still reach the trace, so the hooks are cleared last.
  void TearDown() override {
    WinHelpA(0, nullptr, HELP_QUIT, 0);
    HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
    QApplication::processEvents();
    brisola::help::setCallTrace({});
    brisola::help::setDesktopOpener({});
  }
  // Creates the file inside the temporary folder and returns its full path. The QFile closes when
  // it leaves scope, so the content is on disk before a caller uses the path.
  std::string file(const char* name, const QByteArray& content = "<h1>Help</h1>") {
    QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path.toStdString();
  }

  QTemporaryDir dir_;
  QWidget owner_;
  // Must stay below owner_: members are initialised in the order of declaration, and the handle is
  // made from that widget.
  HWND ownerHandle_ = brisola::comdlg::hwndOf(&owner_);
  std::vector<HelpCall> calls_;
  std::vector<std::string> desktopOpened_;
  // Read at the moment the opener is called, so a test can change the answer halfway through.
  bool desktopAnswer_ = true;
};

TEST_F(Help, TraceSeesOwnerFileCommandAndDataOfEveryCall) {
  std::string path = file("manual.hlp");
  WinHelpA(ownerHandle_, path.c_str(), HELP_CONTEXT, 42);
  // The file does not exist and the command is unknown, yet the call is still traced with its
  // values unchanged.
  HtmlHelpA(ownerHandle_, "nothing.chm", 0x7777, static_cast<uintptr_t>(-1));
  HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[0].viewer, Viewer::Classic);
  EXPECT_EQ(calls_[0].owner, ownerHandle_);
  EXPECT_EQ(calls_[0].file, path);
  EXPECT_EQ(calls_[0].command, HELP_CONTEXT);
  EXPECT_EQ(calls_[0].data, 42u);
  EXPECT_EQ(calls_[1].viewer, Viewer::Html);
  EXPECT_EQ(calls_[1].command, 0x7777u);
  EXPECT_EQ(calls_[1].data, static_cast<uintptr_t>(-1));
  // A null file name is kept apart from an empty one by this flag.
  EXPECT_FALSE(calls_[2].hasFile);
}

TEST_F(Help, HtmlFilesOpenInOurWindowOwnedByTheCallerAndQuitClosesThem) {
  std::string page = file("guide.html", "<h1>Guide</h1><p>Play a song.</p>");
  // The return values differ: WinHelpA gives 1 for success, HtmlHelpA gives the window's handle.
  EXPECT_EQ(WinHelpA(ownerHandle_, page.c_str(), HELP_CONTENTS, 0), 1);
  HWND htmlWindow = HtmlHelpA(ownerHandle_, page.c_str(), HH_DISPLAY_TOPIC, 0);
  ASSERT_NE(htmlWindow, 0u);
  QWidget* window = brisola::comdlg::widgetOf(htmlWindow);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->parentWidget(), &owner_);
  EXPECT_TRUE(window->isVisible());
  auto* browser = window->findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains("Play a song."));
  EXPECT_EQ(HtmlHelpA(ownerHandle_, page.c_str(), HH_DISPLAY_TOC, 0), htmlWindow)
      << "the same file is shown in the same window again";
  EXPECT_TRUE(desktopOpened_.empty());

  // Ends the classic viewer only, although the Html viewer shows the same page.
  EXPECT_EQ(WinHelpA(ownerHandle_, page.c_str(), HELP_QUIT, 0), 1);
  QApplication::processEvents();
  EXPECT_TRUE(brisola::help::openViewerWindows(Viewer::Classic).empty());
  EXPECT_EQ(brisola::help::openViewerWindows(Viewer::Html).size(), 1u)
      << "each viewer's quit closes only its own windows";
  HtmlHelpA(0, nullptr, HH_CLOSE_ALL, 0);
  QApplication::processEvents();
  EXPECT_TRUE(brisola::help::openViewerWindows(Viewer::Html).empty());
}

TEST_F(Help, OtherTypesGoToTheDesktopAsOneAbsolutePath) {
  // A name a shell would act on must reach the opener as plain text.
  std::string tricky = file("-x; touch pwned $(id).chm");
  QString relative = QDir::current().relativeFilePath(QString::fromStdString(tricky));
  // The part from "::" on names a topic and a window inside the help file, so it must be cut off
  // before the path goes out. The result is 0 because no window of the program was opened.
  EXPECT_EQ(HtmlHelpA(ownerHandle_, (relative.toStdString() + "::/intro.htm>main").c_str(),
                      HH_DISPLAY_TOPIC, 0),
            0u);
  ASSERT_EQ(desktopOpened_.size(), 1u);
  // The relative name begins with "-x", which a program could take for an option. The absolute
  // path begins with the folder instead.
  EXPECT_EQ(desktopOpened_[0], tricky);
  EXPECT_FALSE(QFile::exists(dir_.filePath("pwned")));

  std::string hlp = file("old.hlp");
  EXPECT_EQ(WinHelpA(ownerHandle_, hlp.c_str(), HELP_KEY, 7), 1);
  desktopAnswer_ = false;
  EXPECT_EQ(WinHelpA(ownerHandle_, hlp.c_str(), HELP_FINDER, 0), 0)
      << "a desktop with no viewer for the type";
}

TEST_F(Help, NothingOpensForMissingFilesAndUnknownOrSettingCommands) {
  std::string page = file("guide.htm");
  EXPECT_EQ(WinHelpA(ownerHandle_, dir_.filePath("gone.htm").toUtf8(), HELP_CONTEXT, 1), 0);
  EXPECT_EQ(WinHelpA(ownerHandle_, page.c_str(), 0, 0), 0);
  EXPECT_EQ(WinHelpA(ownerHandle_, page.c_str(), 0x4242, 0), 0);
  // A command that only sets something succeeds without opening a window.
  EXPECT_EQ(WinHelpA(ownerHandle_, page.c_str(), HELP_SETWINPOS, 0), 1);
  EXPECT_EQ(WinHelpA(ownerHandle_, nullptr, HELP_CONTEXT, 0), 0);
  EXPECT_EQ(HtmlHelpA(ownerHandle_, page.c_str(), 0x4242, 0), 0u);
  EXPECT_EQ(HtmlHelpA(ownerHandle_, dir_.path().toUtf8(), HH_DISPLAY_TOPIC, 0), 0u)
      << "a folder is not a help file";
  EXPECT_TRUE(brisola::help::openViewerWindows(Viewer::Classic).empty());
  EXPECT_TRUE(brisola::help::openViewerWindows(Viewer::Html).empty());
  EXPECT_TRUE(desktopOpened_.empty());
}

TEST_F(Help, WindowOutlivesNoOwnerAndAGoneOwner) {
  std::string page = file("guide.txt", "plain words");
  auto owner = std::make_unique<QWidget>();
  HWND handle = brisola::comdlg::hwndOf(owner.get());
  ASSERT_NE(HtmlHelpA(handle, page.c_str(), HH_DISPLAY_TOPIC, 0), 0u);
  owner.reset();  // its owned viewer goes with it
  // Holds without running events, since a widget deletes its children in its own destructor.
  EXPECT_TRUE(brisola::help::openViewerWindows(Viewer::Html).empty());
  // The handle now names a deleted widget. No owner will delete the new window, so it stays until
  // TearDown closes it.
  HWND loose = HtmlHelpA(handle, page.c_str(), HH_DISPLAY_TOPIC, 0);
  ASSERT_NE(loose, 0u) << "a gone owner's handle gives an unowned window";
  EXPECT_EQ(brisola::comdlg::widgetOf(loose)->parentWidget(), nullptr);
}

}  // namespace
