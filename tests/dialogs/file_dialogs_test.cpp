// ShowOpen and ShowSave through the real library and Qt's widget dialog, answered by the
// driver as a user would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dialogs/cCommonDlg.h"
#include "dialogs/err_description.h"
#include "platform/comdlg/cderr.h"
#include "platform/comdlg/file_dialog.h"
#include "tests/dialogs/inspector.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using brisola::test::DialogDriver;

namespace {

// What a shown file dialog offered.
struct Shown {
  QString title;
  QStringList filters;  // as the combo shows them
  // Stays -1 when the dialog has no file type box, which no real index can equal.
  int filter = -1;
  QString folder;
  QString name;
  int count = 0;
};

// Builds a step that records what the dialog offers and then answers it, by default with a cancel.
// Shown is held by reference, so it is declared before the driver and must outlive the dialog. The
// filters are appended, so each dialog needs a fresh Shown.
DialogDriver::Step look(Shown& shown, DialogDriver::Step then = DialogDriver::reject()) {
  return [&shown, then](QWidget* dialog) {
    ++shown.count;
    shown.title = dialog->windowTitle();
    if (QComboBox* combo = DialogDriver::fileTypeCombo(dialog)) {
      for (int i = 0; i < combo->count(); ++i) shown.filters << combo->itemText(i);
      shown.filter = combo->currentIndex();
    }
    if (QFileDialog* files = DialogDriver::fileDialog(dialog))
      shown.folder = files->directory().absolutePath();
    if (QLineEdit* edit = DialogDriver::fileNameEdit(dialog)) shown.name = edit->text();
    // The answer comes last because it may close the dialog, after which its widgets need not hold
    // the offered values any more.
    then(dialog);
  };
}

// Every test gets an owner window, a fresh dialog object and a scratch folder of its own, which
// InitDir makes the starting folder.
class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_.Form(&owner_);
    dialog_.InitDir(dir_.string());
  }

  // Creates a small file in the scratch folder and returns its full path. The temporary stream is
  // closed at the end of its statement, so the file is complete before a dialog lists it.
  std::string touch(const std::string& name) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "MThd";
    return path.string();
  }
  // The player window's settings for its OPEN button.
  void openButtonSettings() {
    dialog_.DialogTitle("開く");
    dialog_.Filter("MIDIFiles (*.mid)|*.mid|All Files (*.*)|*.*");
    dialog_.FilterIndex(0);
    dialog_.flags(0x280A04);
    dialog_.CancelError(true);
  }

  QWidget owner_;
  brisola::test::ScratchFolder scratch_{"brisola-dialogs"};
  // Members are built in the order of declaration, so scratch_ must stay above this line. The
  // canonical form has no symbolic links, which could otherwise make equal folders compare as
  // different texts.
  const fs::path dir_ = fs::canonical(scratch_.folder());
  cCommonDlg dialog_;
};

TEST_F(FileDialogs, NewObjectShowsItsDefaults) {
  const fs::path before = fs::current_path();
  // The process stands in the scratch folder only while the object is created. If the folder were
  // read at ShowOpen instead, the dialog would start in the restored one.
  fs::current_path(dir_);
  auto fresh = std::make_unique<cCommonDlg>();
  fs::current_path(before);  // the folder of the object's creation stays its folder
  fresh->Form(&owner_);

  Shown shown;
  DialogDriver driver;
  driver.then(look(shown));
  fresh->ShowOpen();
  EXPECT_EQ(shown.title, QString("Open File"));
  EXPECT_EQ(shown.filters, QStringList{"All Files (*.*)"}) << "although Filter reads empty";
  EXPECT_EQ(fresh->Filter(), "");
  EXPECT_EQ(shown.folder.toStdString(), dir_.string());
  // ShowOpen writes its own number into Action, unlike ShowColor and ShowFont, which leave it as
  // it was.
  EXPECT_EQ(fresh->Action(), 1);
}

TEST_F(FileDialogs, TheOpenButtonsSettingsReachTheDialog) {
  openButtonSettings();
  const std::string song = touch("song.mid");
  Shown shown;
  DialogDriver driver;
  driver.then(look(shown, DialogDriver::typeAndAccept("song.mid")));
  dialog_.ShowOpen();
  EXPECT_EQ(shown.title, QString("開く"));
  EXPECT_EQ(shown.filters, (QStringList{"MIDIFiles (*.mid)", "All Files (*.*)"}));
  EXPECT_EQ(shown.filter, 0) << "FilterIndex 0 starts with the first filter";
  EXPECT_FALSE(dialog_.CancelButton());
  EXPECT_EQ(dialog_.ErrNumber(), 0);
  EXPECT_EQ(dialog_.FileName(), song);
  EXPECT_EQ(cCommonDlgInspector::lngDlgResult(dialog_), 1);
  // The title takes 8 characters and a NUL, then 245 spaces and the last NUL follow: 255 in all.
  // Trimming stops at the NULs, so the spaces between them stay.
  EXPECT_EQ(cCommonDlgInspector::FileTitle(dialog_), "song.mid\0"s + std::string(245, ' ') + '\0')
      << "the returned title buffer, spaces trimmed only at its ends";
}

TEST_F(FileDialogs, SaveDialogChoosesANewName) {
  Shown shown;
  DialogDriver driver;
  driver.then(look(shown, DialogDriver::typeAndAccept("new.mid")));
  dialog_.ShowSave();
  EXPECT_EQ(dialog_.Action(), 2);
  EXPECT_EQ(dialog_.FileName(), (dir_ / "new.mid").string());
}

// With a MaxFileSize of zero or less, both calls return without a dialog. They still store Action
// and reset the error number and the cancel flag, but leave FileName alone.
TEST_F(FileDialogs, NoBufferMeansNoDialogAndClearedOutcome) {
  for (int32_t size : {0, -1, INT32_MIN}) {
    for (int kind : {1, 2}) {
      // Leave an outcome behind first: a failure recorded and a cancel reported.
      dialog_.CancelError(true);
      // Five bytes cannot hold the full path of song.mid, so accepting it ends in
      // FNERR_BUFFERTOOSMALL.
      dialog_.MaxFileSize(5);
      touch("song.mid");
      {
        DialogDriver driver;
        driver.then(DialogDriver::typeAndAccept("song.mid"));
        dialog_.ShowOpen();
      }
      // These two make sure there is something to clear; without them the checks after the second
      // call could pass on values that were never set.
      ASSERT_EQ(dialog_.ErrNumber(), static_cast<int32_t>(FNERR_BUFFERTOOSMALL));
      ASSERT_TRUE(dialog_.CancelButton());
      // A failed call empties FileName, so a name is set again to show that the next call does not
      // touch it.
      dialog_.FileName("kept");

      dialog_.MaxFileSize(size);
      // A driver without steps serves only to count dialogs that should not appear.
      DialogDriver driver;
      kind == 1 ? dialog_.ShowOpen() : dialog_.ShowSave();
      EXPECT_EQ(driver.unexpectedDialogs(), 0) << size;
      EXPECT_EQ(dialog_.Action(), kind);
      EXPECT_EQ(dialog_.ErrNumber(), 0);
      EXPECT_FALSE(dialog_.CancelButton());
      EXPECT_EQ(dialog_.FileName(), "kept");
    }
  }
}

TEST_F(FileDialogs, LongFileNameReachesTheDialogCut) {
  dialog_.FileName(std::string(300, 'n'));
  Shown shown;
  DialogDriver driver;
  driver.then(look(shown));
  dialog_.ShowOpen();
  // The default buffer holds 255 bytes and one is kept for the closing NUL, so 254 of the 300
  // letters arrive. In the same way a size of 11 lets 10 through.
  EXPECT_EQ(shown.name.toStdString(), std::string(254, 'n'));

  // The full name is set again, so the second cut does not depend on what the first call left.
  dialog_.FileName(std::string(300, 'n'));
  dialog_.MaxFileSize(11);
  Shown small;
  DialogDriver again;
  again.then(look(small));
  dialog_.ShowOpen();
  EXPECT_EQ(small.name.toStdString(), std::string(10, 'n'));
}

// With CancelError on, a cancel sets CancelButton and empties FileName but records no error. The
// choice that follows must reset the flag.
TEST_F(FileDialogs, CancelWithCancelErrorThenAChoice) {
  const std::string song = touch("song.mid");
  dialog_.FileName("earlier");
  dialog_.CancelError(true);
  {
    DialogDriver driver;
    driver.then(DialogDriver::reject());
    dialog_.ShowOpen();
  }
  EXPECT_TRUE(dialog_.CancelButton());
  EXPECT_EQ(dialog_.ErrNumber(), 0);
  EXPECT_EQ(dialog_.FileName(), "");
  // The error number is 0, which has no row of its own, so a plain cancel reads as the fallback
  // text.
  EXPECT_EQ(dialog_.ErrDescription(), "未知のｴﾗｰです。");
  {
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept("song.mid"));
    dialog_.ShowOpen();
  }
  EXPECT_FALSE(dialog_.CancelButton());
  EXPECT_EQ(dialog_.FileName(), song);
}

// With CancelError off, a cancel leaves no mark in the public properties: the flag stays false and
// the earlier name stays. Only the inner result, 0 instead of 1, tells it from a choice.
TEST_F(FileDialogs, CancelWithoutCancelErrorKeepsTheName) {
  dialog_.FileName("earlier");
  DialogDriver driver;
  driver.then(DialogDriver::reject());
  dialog_.ShowOpen();
  EXPECT_FALSE(dialog_.CancelButton());
  EXPECT_EQ(dialog_.ErrNumber(), 0);
  EXPECT_EQ(dialog_.FileName(), "earlier");
  EXPECT_EQ(cCommonDlgInspector::lngDlgResult(dialog_), 0);
}

TEST_F(FileDialogs, AnotherFilterPickedLeavesFilterIndex) {
  openButtonSettings();
  // FilterIndex counts from 1 and the file type box from 0, so 1 here is box index 0, and the step
  // below picks the second filter.
  dialog_.FilterIndex(1);
  touch("song.mid");
  {
    DialogDriver driver;
    driver.then([](QWidget* dialog) {
      DialogDriver::fileTypeCombo(dialog)->setCurrentIndex(1);
      DialogDriver::typeAndAccept("song.mid")(dialog);
    });
    dialog_.ShowOpen();
    ASSERT_FALSE(dialog_.CancelButton());
  }
  Shown shown;
  DialogDriver driver;
  driver.then(look(shown));
  dialog_.ShowOpen();
  EXPECT_EQ(shown.filter, 0) << "the next dialog starts again with the filter that was set";
}

// ShowOpen and ShowSave return quietly without an owner window, where ShowColor and ShowFont raise
// ObjectNotSetError.
TEST_F(FileDialogs, NoWindowInFormShowsNothingAndRaisesNothing) {
  auto window = std::make_unique<QWidget>();
  // The first round never sets Form. The second sets it and then destroys the window, so the
  // object must notice that its owner is gone.
  for (bool destroyed : {false, true}) {
    cCommonDlg dialog;
    if (destroyed) {
      dialog.Form(window.get());
      window.reset();
    }
    dialog.CancelError(true);
    dialog.FileName("kept");
    DialogDriver driver;
    EXPECT_NO_THROW(dialog.ShowOpen());
    EXPECT_NO_THROW(dialog.ShowSave());
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
    // ShowSave ran last, so its 2 has replaced the 1 of ShowOpen.
    EXPECT_EQ(dialog.Action(), 2);
    EXPECT_EQ(dialog.ErrNumber(), 0);
    EXPECT_FALSE(dialog.CancelButton());
    EXPECT_EQ(dialog.FileName(), "kept");
  }
}

TEST_F(FileDialogs, SeveralFilesGiveFolderAndNames) {
  openButtonSettings();
  touch("a.mid");
  touch("b.mid");
  DialogDriver driver;
  driver.then(DialogDriver::typeAndAccept("\"a.mid\" \"b.mid\""));
  dialog_.ShowOpen();
  // Several files come back as the folder followed by bare names, parted by single NULs, whereas
  // one file comes back as a full path.
  EXPECT_EQ(dialog_.FileName(), dir_.string() + '\0' + "a.mid" + '\0' + "b.mid");
}

// The OPEN button's flags ask for an existing folder, not for an existing file: a typed name
// of no file comes back as typed, in the dialog for one file as in the one for several.
TEST_F(FileDialogs, ATypedNameOfNoFileComesBackUnlessFilesMustExist) {
  openButtonSettings();
  const std::string song = touch("a.mid");
  const std::string folder = dir_.string();
  constexpr int32_t kOpenButton = 0x280A04;
  constexpr int32_t kOneFile = kOpenButton & ~static_cast<int32_t>(OFN_ALLOWMULTISELECT);
  constexpr int32_t kMustExist = kOpenButton | static_cast<int32_t>(OFN_FILEMUSTEXIST);
  struct Case {
    const char* what;
    int32_t flags;
    QString typed;
    std::string chosen;   // FileName afterwards
    const char* refusal;  // what the message box over the dialog says, or nullptr
  } cases[] = {
      {"a name of no file", kOpenButton, "new.mid", folder + "/new.mid", nullptr},
      {"in the dialog for one file", kOneFile, "new.mid", folder + "/new.mid", nullptr},
      {"several names of no file", kOpenButton, "\"new.mid\" \"other.mid\"",
       folder + '\0' + "new.mid" + '\0' + "other.mid", nullptr},
      {"an existing file", kOpenButton, "a.mid", song, nullptr},
      {"where files must exist", kMustExist, "new.mid", "", "File not found"},
      {"one file where files must exist", kOneFile | static_cast<int32_t>(OFN_FILEMUSTEXIST),
       "new.mid", "", "File not found"},
      {"in a folder of none", kOpenButton, "nowhere/new.mid", "", "The folder does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog_.flags(c.flags);
    dialog_.FileName("");
    QString said;
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept(c.typed));
    if (c.refusal) {
      driver
          .then([&said](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box)) said = message->text();
            DialogDriver::press(QMessageBox::Ok)(box);
          })
          .then(DialogDriver::reject());  // the dialog is still up for another name
    }
    dialog_.ShowOpen();
    EXPECT_TRUE(driver.allStepsRan());
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
    EXPECT_EQ(dialog_.CancelButton(), c.refusal != nullptr);
    EXPECT_EQ(dialog_.ErrNumber(), 0);
    EXPECT_EQ(dialog_.FileName(), c.chosen);
    if (c.refusal) {
      EXPECT_TRUE(said.contains(c.refusal)) << said.toStdString();
    }
    EXPECT_FALSE(fs::exists(dir_ / "new.mid")) << "the dialog makes no file";
  }
}

TEST_F(FileDialogs, PathTooLongForTheBuffer) {
  dialog_.CancelError(true);
  // The added 1 is the separator. With a folder of 30 bytes this is 31, and 255 - 31 = 224 letters
  // make a path of exactly 255 bytes, one too many once the NUL is counted.
  const size_t folder = dir_.string().size() + 1;
  const std::string tooLong = touch(std::string(255 - folder, 'p'));
  ASSERT_EQ(tooLong.size(), 255u);
  {
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept(QString::fromStdString(tooLong)));
    dialog_.ShowOpen();
  }
  EXPECT_EQ(dialog_.ErrNumber(), static_cast<int32_t>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(dialog_.ErrDescription(), brisola::dialogs::errorDescription(20476));
  EXPECT_TRUE(dialog_.CancelButton());
  EXPECT_EQ(dialog_.FileName(), "");

  // 254 bytes fit, but fill the buffer to its last byte: no pair of NULs ends the choice, so
  // the call ends quietly with the whole buffer in FileName and the title left as it was.
  const std::string fills = touch(std::string(254 - folder, 'q'));
  const std::string titleBefore = cCommonDlgInspector::FileTitle(dialog_);
  {
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept(QString::fromStdString(fills)));
    dialog_.ShowOpen();
  }
  EXPECT_EQ(cCommonDlgInspector::lngDlgResult(dialog_), 1);
  EXPECT_FALSE(dialog_.CancelButton());
  // 254 bytes of path and one NUL make up the whole buffer of 255.
  EXPECT_EQ(dialog_.FileName(), fills + '\0');
  EXPECT_EQ(cCommonDlgInspector::FileTitle(dialog_), titleBefore);

  // 253 bytes leave room for the pair of NULs that ends a choice, so the path comes back without a
  // tail.
  const std::string fits = touch(std::string(253 - folder, 'r'));
  {
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept(QString::fromStdString(fits)));
    dialog_.ShowOpen();
  }
  EXPECT_EQ(dialog_.FileName(), fits);
}

// The first choice is the longer one, so any part of it left in the buffer would show behind the
// second.
TEST_F(FileDialogs, AShorterSecondChoiceKeepsNoTailOfTheFirst) {
  const std::string first = touch("a-rather-long-first-name.mid");
  const std::string second = touch("b.mid");
  for (const std::string& name : {"a-rather-long-first-name.mid"s, "b.mid"s}) {
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept(QString::fromStdString(name)));
    dialog_.ShowOpen();
  }
  EXPECT_EQ(dialog_.FileName(), second);
}

TEST_F(FileDialogs, TheLastChoiceStartsTheNextDialog) {
  const std::string song = touch("song.mid");
  {
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept("song.mid"));
    dialog_.ShowOpen();
  }
  // This folder is set to compete with the one in FileName, which has to win.
  dialog_.InitDir("/");
  Shown shown;
  DialogDriver driver;
  driver.then(look(shown));
  dialog_.ShowOpen();
  EXPECT_EQ(shown.folder.toStdString(), dir_.string()) << "a path in the buffer names the folder";
  EXPECT_EQ(shown.name, QString("song.mid"));
}

}  // namespace
