// GetOpenFileNameA / GetSaveFileNameA with Qt's real widget dialog, answered by the driver.
#include "platform/comdlg/file_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/comdlg/extended_error.h"
#include "platform/comdlg/window_handle.h"
#include "tests/platform/comdlg/spoiled_record.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/row_name.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using brisola::test::DialogDriver;

namespace {

// The s suffix keeps the inner NULs, which a plain const char* conversion would stop at. The
// literal closes its last pattern, and the NUL that c_str() adds behind it is the empty text that
// ends the list.
const std::string kTwoFilters = "MIDIFiles (*.mid)\0*.mid\0All Files (*.*)\0*.*\0"s;

// Holds a record that is good as it stands, so a test changes just the fields it is about. The
// record points into file_, title_, folder_ and kTwoFilters, so those strings must outlive each
// call and must not be reallocated in between. dir_ is initialised from scratch_ and has to stay
// declared after it.
class FileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.assign(260, '\0');
    title_.assign(64, '\0');
    ofn_.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn_.hwndOwner = brisola::comdlg::hwndOf(&owner_);
    ofn_.lpstrFilter = kTwoFilters.c_str();
    ofn_.lpstrFile = file_.data();
    ofn_.nMaxFile = static_cast<uint32_t>(file_.size());
    ofn_.lpstrFileTitle = title_.data();
    ofn_.nMaxFileTitle = static_cast<uint32_t>(title_.size());
    // Kept in a member because the record stores a bare pointer; the temporary from dir_.string()
    // would be gone before the dialog opens.
    folder_ = dir_.string();
    ofn_.lpstrInitialDir = folder_.c_str();
    ofn_.Flags = OFN_HIDEREADONLY;
  }

  std::string touch(const std::string& name) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "MThd";
    return path.string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Gives the whole nMaxFile bytes, NULs included, so a test can see what lies behind the path.
  // chosenPath() stops at the first NUL instead, which after a multiple choice would give just the
  // folder.
  std::string fileBuffer() const { return file_.substr(0, ofn_.nMaxFile); }
  std::string chosenPath() const { return file_.c_str(); }

  QWidget owner_;
  brisola::test::ScratchFolder scratch_{"brisola-comdlg"};
  const fs::path dir_ = scratch_.folder();
  std::string folder_;
  std::string file_;
  std::string title_;
  OPENFILENAMEA ofn_{};
};

TEST_F(FileDialog, WrongStructSizeFailsWithoutADialog) {
  // 75 and 77 lie one byte either side of the accepted 76, so the size has to match exactly and
  // not merely be large enough. The native sizeof is larger, since pointers take 8 bytes in a
  // 64-bit build, and it is refused as well.
  for (uint32_t size : {0u, 75u, 77u, 88u, static_cast<uint32_t>(sizeof(OPENFILENAMEA))}) {
    ofn_.lStructSize = size;
    DialogDriver driver;
    EXPECT_EQ(GetOpenFileNameA(&ofn_), 0) << size;
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE) << size;
    EXPECT_EQ(GetSaveFileNameA(&ofn_), 0) << size;
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE) << size;
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
  }
}

// Record faults fail before the dialog.
using SpoiledRecord = brisola::test::SpoiledRecord<OPENFILENAMEA>;

// Each row breaks one thing in a copy of the fixture's good record, so the code it expects can
// come from that fault alone.
const SpoiledRecord kSpoiled[] = {
    {"no file buffer", [](OPENFILENAMEA& o) { o.lpstrFile = nullptr; }, CDERR_INITIALIZATION},
    {"owner handle of no window", [](OPENFILENAMEA& o) { o.hwndOwner = 0x7777; },
     CDERR_DIALOGFAILURE},
    {"hook asked, none given", [](OPENFILENAMEA& o) { o.Flags |= OFN_ENABLEHOOK; }, CDERR_NOHOOK},
    {"template asked, none given", [](OPENFILENAMEA& o) { o.Flags |= OFN_ENABLETEMPLATE; },
     CDERR_NOTEMPLATE},
};

// Joins the fixture's good record with a table row: SetUp() fills ofn_ before each row, and
// GetParam() gives the change to apply.
class FileDialogSpoiled : public FileDialog, public ::testing::WithParamInterface<SpoiledRecord> {};

TEST_P(FileDialogSpoiled, FailsBeforeTheDialog) {
  brisola::test::expectRefusedWithoutADialog(ofn_, GetParam(), GetOpenFileNameA);
}

INSTANTIATE_TEST_SUITE_P(Records, FileDialogSpoiled, ::testing::ValuesIn(kSpoiled),
                         brisola::test::rowName);

TEST_F(FileDialog, NoRecordIsAnInitializationFault) {
  EXPECT_EQ(GetOpenFileNameA(nullptr), 0);
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

TEST_F(FileDialog, CancelGivesZeroAndClearsAnEarlierError) {
  // Plants an error first. Without it, the zero expected after the cancel could simply be the
  // initial state and would not show that a call resets the code.
  ofn_.lStructSize = 0;
  GetOpenFileNameA(&ofn_);
  ASSERT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  ofn_.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  DialogDriver driver;
  driver.then(DialogDriver::reject());
  EXPECT_EQ(GetOpenFileNameA(&ofn_), 0);
  // Both a cancel and a failure return 0, so the extended error is what tells them apart: zero
  // means that the user gave up.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_TRUE(driver.allStepsRan());
}

TEST_F(FileDialog, ShowsTitleFolderOwnerAndFiltersAsTheRecordSays) {
  // Text outside ASCII checks that the 8-bit title is read as UTF-8, the way QString(const char*)
  // decodes the expected value below.
  ofn_.lpstrTitle = "開く";
  ofn_.nFilterIndex = 0;
  QStringList offered;
  int selected = -1;
  QString folder, title;
  QWidget* parent = nullptr;
  DialogDriver driver;
  // The call blocks until the dialog closes, so the step copies out what it needs while the
  // widgets exist. It must end by closing the dialog, or the call would not return.
  driver.then([&](QWidget* dialog) {
    QComboBox* combo = DialogDriver::fileTypeCombo(dialog);
    for (int i = 0; combo && i < combo->count(); ++i) offered << combo->itemText(i);
    selected = combo ? combo->currentIndex() : -1;
    folder = DialogDriver::fileDialog(dialog)->directory().absolutePath();
    title = dialog->windowTitle();
    parent = dialog->parentWidget();
    DialogDriver::reject()(dialog);
  });
  GetOpenFileNameA(&ofn_);
  EXPECT_EQ(offered, (QStringList{"MIDIFiles (*.mid)", "All Files (*.*)"}));
  EXPECT_EQ(selected, 0);
  // Compared in canonical form, since the temporary folder may be reached through a symbolic link.
  EXPECT_EQ(folder.toStdString(), fs::canonical(dir_).string());
  EXPECT_EQ(title, QString("開く"));
  EXPECT_EQ(parent, &owner_);
}

TEST_F(FileDialog, FilterIndexSelectsAndComesBackAsChosen) {
  // The name does not match *.mid, yet it is accepted while that filter is selected: a filter
  // narrows the list shown, not what may be typed.
  touch("notes.txt");
  struct Case {
    uint32_t in;
    int shown;     // combo index the dialog opens with
    int pick;      // combo index the user picks (-1: keep)
    uint32_t out;  // nFilterIndex afterwards
  };
  // The record counts filters from 1 and the combo box from 0. So 2 opens on combo index 1 and
  // comes back as 2, while 0 and the out-of-range 9 both open on index 0 and come back as 1. In
  // the last row the user moves from index 0 to 1, which returns 2.
  for (const Case c : {Case{0, 0, -1, 1}, Case{1, 0, -1, 1}, Case{2, 1, -1, 2}, Case{9, 0, -1, 1},
                       Case{1, 0, 1, 2}}) {
    ofn_.nFilterIndex = c.in;
    int shown = -1;
    DialogDriver driver;
    driver.then([&](QWidget* dialog) {
      QComboBox* combo = DialogDriver::fileTypeCombo(dialog);
      shown = combo->currentIndex();
      // The filter is picked before the name is typed, because accepting closes the dialog.
      if (c.pick >= 0) combo->setCurrentIndex(c.pick);
      DialogDriver::typeAndAccept("notes.txt")(dialog);
    });
    ASSERT_EQ(GetOpenFileNameA(&ofn_), 1) << c.in;
    EXPECT_EQ(shown, c.shown) << c.in;
    EXPECT_EQ(ofn_.nFilterIndex, c.out) << c.in;
  }
}

TEST_F(FileDialog, OneChoiceFillsPathTitleAndOffsets) {
  const std::string song = touch("song.mid");
  // If the call wrote just the path and one NUL, the tail of these 120 letters would remain behind
  // it. The comparison over all of nMaxFile below would then fail.
  file_.replace(0, 120, std::string(120, 'e'));  // an earlier, longer name
  DialogDriver driver;
  driver.then(DialogDriver::typeAndAccept("song.mid"));
  ASSERT_EQ(GetOpenFileNameA(&ofn_), 1);
  EXPECT_EQ(fileBuffer(), song + std::string(ofn_.nMaxFile - song.size(), '\0'))
      << "the rest of the buffer is cleared";
  EXPECT_EQ(std::string(title_.c_str()), "song.mid");
  // "song.mid" has 8 characters and "mid" has 3, so both offsets are counted back from the end of
  // the path. For "/tmp/x/song.mid", 15 characters long, they are 7 and 12.
  EXPECT_EQ(ofn_.nFileOffset, song.size() - 8);
  EXPECT_EQ(ofn_.nFileExtension, song.size() - 3);
}

TEST_F(FileDialog, InitialNameInTheBufferIsTyped) {
  const std::string name(40, 'n');
  // The copy brings no terminator of its own; the NULs that SetUp() put in the buffer end the name
  // after 40 characters.
  std::memcpy(file_.data(), name.data(), name.size());
  QString typed;
  DialogDriver driver;
  driver.then([&](QWidget* dialog) {
    typed = DialogDriver::fileNameEdit(dialog)->text();
    DialogDriver::reject()(dialog);
  });
  GetOpenFileNameA(&ofn_);
  EXPECT_EQ(typed.toStdString(), name);
}

TEST_F(FileDialog, ChoiceTooLongForTheBufferFails) {
  const std::string song = touch("song.mid");
  // The first size holds the path but not its NUL, so it is one byte short. Size 2 has room for
  // just the needed size, and 1 and 0 not even for that, so there the error code is all the caller
  // gets.
  for (uint32_t size : {static_cast<uint32_t>(song.size()), 2u, 1u, 0u}) {
    file_.assign(260, 'x');
    ofn_.nMaxFile = size;
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept("song.mid"));
    EXPECT_EQ(GetOpenFileNameA(&ofn_), 0) << size;
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL) << size;
    if (size >= 2) {
      // The needed size counts the closing NUL and is stored low byte first: a need of 300 would
      // come as 0x2C, 0x01.
      EXPECT_EQ(static_cast<uint8_t>(file_[0]) | static_cast<uint8_t>(file_[1]) << 8,
                static_cast<int>(song.size() + 1))
          << "the first two bytes give the size needed";
    }
    EXPECT_EQ(file_[2], 'x') << "nothing else is written";
  }
  ofn_.nMaxFile = static_cast<uint32_t>(song.size() + 1);  // exactly fits
  DialogDriver driver;
  driver.then(DialogDriver::typeAndAccept("song.mid"));
  EXPECT_EQ(GetOpenFileNameA(&ofn_), 1);
  EXPECT_EQ(fileBuffer(), song + '\0');
}

TEST_F(FileDialog, SeveralFilesComeAsFolderAndNames) {
  touch("a.mid");
  touch("b.mid");
  ofn_.Flags = 0x280A04;  // the player window's flags: explorer style, multi-select
  DialogDriver driver;
  // Quotes around each name let Qt's file name box take several files from one line, even names
  // with blanks.
  driver.then(DialogDriver::typeAndAccept("\"a.mid\" \"b.mid\""));
  ASSERT_EQ(GetOpenFileNameA(&ofn_), 1);
  const std::string folder = fs::canonical(dir_).string();
  // The NULs are added as single characters, because one inside a C string literal would end it
  // when appended. The first of the final two closes "b.mid" and the second closes the list.
  const std::string expected = folder + '\0' + "a.mid" + '\0' + "b.mid" + '\0' + '\0';
  EXPECT_EQ(file_.substr(0, expected.size()), expected);
  EXPECT_EQ(ofn_.nFileOffset, folder.size() + 1);

  // Same flags and same buffer as before, now with one name. The buffer still holds the earlier
  // folder and names, so a full path here shows that the layout follows the number of files
  // chosen, not the multi-select flag.
  DialogDriver single;
  single.then(DialogDriver::typeAndAccept("b.mid"));
  ASSERT_EQ(GetOpenFileNameA(&ofn_), 1);
  EXPECT_EQ(chosenPath(), folder + "/b.mid") << "one choice is its full path";
}

TEST_F(FileDialog, SaveAsksBeforeReplacingWithOverwritePrompt) {
  const std::string existing = touch("old.mid");
  ofn_.Flags |= OFN_OVERWRITEPROMPT;
  {  // No: the dialog stays up and the user names another file.
    DialogDriver driver;
    // Each step answers the next dialog to appear, so the order is the order the user meets them:
    // file dialog, question, file dialog again.
    driver.then(DialogDriver::typeAndAccept("old.mid"))
        .then(DialogDriver::press(QMessageBox::No))
        .then(DialogDriver::typeAndAccept("new.mid"));
    ASSERT_EQ(GetSaveFileNameA(&ofn_), 1);
    EXPECT_EQ(chosenPath(), path("new.mid"));
    EXPECT_TRUE(driver.allStepsRan());
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
  }
  {  // Yes: the existing file is the choice.
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept("old.mid")).then(DialogDriver::press(QMessageBox::Yes));
    ASSERT_EQ(GetSaveFileNameA(&ofn_), 1);
    EXPECT_EQ(chosenPath(), existing);
  }
  {  // Without the flag nothing is asked.
    // No step is queued for a question here, so a prompt would be counted as an unexpected dialog.
    ofn_.Flags &= ~OFN_OVERWRITEPROMPT;
    DialogDriver driver;
    driver.then(DialogDriver::typeAndAccept("old.mid"));
    ASSERT_EQ(GetSaveFileNameA(&ofn_), 1);
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
  }
}

TEST_F(FileDialog, SaveAddsTheDefaultExtensionToATypedName) {
  // Given without a dot; the call puts one in, so "tune" becomes "tune.mid" in both the path and
  // the title.
  ofn_.lpstrDefExt = "mid";
  DialogDriver driver;
  driver.then(DialogDriver::typeAndAccept("tune"));
  ASSERT_EQ(GetSaveFileNameA(&ofn_), 1);
  EXPECT_EQ(chosenPath(), path("tune.mid"));
  EXPECT_EQ(std::string(title_.c_str()), "tune.mid");
}

TEST_F(FileDialog, PathMustExistRefusesAMissingFolder) {
  const std::string missing = path("no-such-folder/x.mid");
  ofn_.Flags |= OFN_PATHMUSTEXIST;
  DialogDriver driver;
  // A refused path does not end the call: after the warning the file dialog returns. The call then
  // ends with the user's cancel, which is why the extended error stays zero.
  driver.then(DialogDriver::typeAndAccept(QString::fromStdString(missing)))
      .then(DialogDriver::press(QMessageBox::Ok))  // our warning
      .then(DialogDriver::reject());               // the dialog again: the user gives up
  EXPECT_EQ(GetSaveFileNameA(&ofn_), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_TRUE(driver.allStepsRan());

  ofn_.Flags &= ~OFN_PATHMUSTEXIST;
  DialogDriver lenient;
  // Without the flag the same path is returned although its folder does not exist; the call hands
  // back a name and creates nothing.
  lenient.then(DialogDriver::typeAndAccept(QString::fromStdString(missing)));
  ASSERT_EQ(GetSaveFileNameA(&ofn_), 1);
  EXPECT_EQ(chosenPath(), missing);
}

TEST_F(FileDialog, FileMustExistDecidesWhetherATypedNameMayBeNew) {
  DialogDriver lenient;  // the player window's open dialog: a new name is a choice
  lenient.then(DialogDriver::typeAndAccept("typed.mid"));
  ASSERT_EQ(GetOpenFileNameA(&ofn_), 1);
  EXPECT_EQ(chosenPath(), path("typed.mid"));

  ofn_.Flags |= OFN_FILEMUSTEXIST;
  DialogDriver strict;
  // The first half returned this very name without creating the file, so it is still missing here
  // and the flag alone changes the outcome.
  strict.then(DialogDriver::typeAndAccept("typed.mid"))
      .then(DialogDriver::press(QMessageBox::Ok))
      .then(DialogDriver::reject());
  EXPECT_EQ(GetOpenFileNameA(&ofn_), 0);
  EXPECT_TRUE(strict.allStepsRan());
}

TEST_F(FileDialog, ReadOnlyBoxOnlyWithoutHideReadOnly) {
  touch("song.mid");
  // Starts as true so that the test fails if the step never runs.
  bool boxShown = true;
  DialogDriver hidden;
  hidden.then([&](QWidget* dialog) {
    boxShown = dialog->findChild<QCheckBox*>("readOnlyCheckBox") != nullptr;
    DialogDriver::reject()(dialog);
  });
  GetOpenFileNameA(&ofn_);
  EXPECT_FALSE(boxShown);

  ofn_.Flags = 0;
  DialogDriver shown;
  shown.then([&](QWidget* dialog) {
    auto* box = dialog->findChild<QCheckBox*>("readOnlyCheckBox");
    // The guard turns a missing box into a failed flag check below rather than a crash inside the
    // dialog.
    if (box) box->setChecked(true);
    DialogDriver::typeAndAccept("song.mid")(dialog);
  });
  ASSERT_EQ(GetOpenFileNameA(&ofn_), 1);
  // The user's tick comes back in the same Flags field that carried the request.
  EXPECT_EQ(ofn_.Flags & OFN_READONLY, OFN_READONLY);
}

TEST_F(FileDialog, NoOwnerIsAnApplicationModalDialog) {
  ofn_.hwndOwner = 0;
  // Starts as the opposite of what is expected, so a step that never ran cannot pass.
  Qt::WindowModality modality = Qt::NonModal;
  DialogDriver driver;
  driver.then([&](QWidget* dialog) {
    modality = dialog->windowModality();
    DialogDriver::reject()(dialog);
  });
  GetOpenFileNameA(&ofn_);
  EXPECT_EQ(modality, Qt::ApplicationModal);
}

}  // namespace
