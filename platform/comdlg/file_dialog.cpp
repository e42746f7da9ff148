// GetOpenFileNameA and GetSaveFileNameA over QFileDialog: the record is read into a Qt dialog,
// the dialog runs modally on its owner, and the choice is written back into the record.
#include "platform/comdlg/file_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/comdlg/extended_error.h"
#include "platform/comdlg/file_choice.h"
#include "platform/comdlg/filter_list.h"
#include "platform/comdlg/modal.h"
#include "platform/comdlg/native_dialogs.h"
#include "platform/kernel/text_codec.h"

namespace brisola::comdlg {
namespace {

enum class Kind { Open, Save };

QString fromRecord(const char* text) {
  if (text == nullptr) return QString();
  return QString::fromStdString(kernel::fromAnsi(text));
}

std::string toRecord(const QString& text) { return kernel::toAnsi(text.toStdString()); }

// The initial name at the start of the file buffer; the library reads no byte past nMaxFile.
QString initialName(const OPENFILENAMEA& ofn) {
  const char* start = ofn.lpstrFile;
  const void* nul = std::memchr(start, '\0', ofn.nMaxFile);
  const size_t length = nul ? static_cast<const char*>(nul) - start : ofn.nMaxFile;
  return QString::fromStdString(kernel::fromAnsi(std::string_view(start, length)));
}

// A check that the record asks for before the dialog can run; the failure's code, if any.
std::optional<uint32_t> recordFault(const OPENFILENAMEA* ofn) {
  if (ofn == nullptr) return CDERR_INITIALIZATION;
  if (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A) return CDERR_STRUCTSIZE;
  if (QApplication::instance() == nullptr ||
      QThread::currentThread() != QApplication::instance()->thread())
    return CDERR_INITIALIZATION;
  if (ofn->lpstrFile == nullptr) return CDERR_INITIALIZATION;
  if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook == nullptr) return CDERR_NOHOOK;
  // This platform has no dialog templates to load.
  if (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) return CDERR_LOADRESFAILURE;
  if (ofn->Flags & OFN_ENABLETEMPLATE)
    return ofn->lpTemplateName == nullptr ? CDERR_NOTEMPLATE : CDERR_FINDRESFAILURE;
  if (ofn->hwndOwner != 0 && widgetOf(ofn->hwndOwner) == nullptr) return CDERR_DIALOGFAILURE;
  return std::nullopt;
}

QFileDialog::FileMode fileModeFor(Kind kind, uint32_t flags) {
  if (kind == Kind::Save) return QFileDialog::AnyFile;
  // Qt's dialog selects several files only among existing ones (FileDialog takes the others).
  if (flags & OFN_ALLOWMULTISELECT) return QFileDialog::ExistingFiles;
  return (flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile;
}

// Qt's widget dialog, which in its mode for several files refuses a typed name of no file
// ("File not found"). Unless the flags ask for existing files, such a name is taken as typed,
// as the library takes it; the checks the flags do ask for follow the dialog (refusal()).
class FileDialog : public QFileDialog {
 public:
  FileDialog(QWidget* owner, uint32_t flags) : QFileDialog(owner), flags_(flags) {}

  void accept() override {
    if (fileMode() == QFileDialog::ExistingFiles && !(flags_ & OFN_FILEMUSTEXIST)) {
      const QStringList files = selectedFiles();
      if (std::any_of(files.begin(), files.end(),
                      [](const QString& file) { return !QFileInfo::exists(file); })) {
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();  // a folder named opens in the dialog
  }

 private:
  const uint32_t flags_;
};

// The filters as Qt takes them, "description (patterns)", and the descriptions alone: with
// the details hidden the dialog shows the description exactly as the caller wrote it.
struct QtFilters {
  QStringList names;
  QStringList descriptions;
};

QtFilters qtNameFilters(const std::vector<NameFilter>& filters) {
  QtFilters qt;
  for (const NameFilter& filter : filters) {
    QStringList patterns;
    for (const std::string& pattern : filter.patterns)
      patterns << QString::fromStdString(kernel::fromAnsi(pattern));
    const QString description = QString::fromStdString(kernel::fromAnsi(filter.description));
    qt.descriptions << description;
    qt.names << description + " (" + patterns.join(' ') + ')';
  }
  return qt;
}

// Which of the filters the user left selected, or -1. The widget dialog names the filter as
// shown, a desktop dialog as given.
qsizetype chosenFilter(const QFileDialog& dialog, const QtFilters& filters) {
  const QString selected = dialog.selectedNameFilter();
  if (const qsizetype given = filters.names.indexOf(selected); given >= 0) return given;
  return filters.descriptions.indexOf(selected);
}

void placeInitialSelection(QFileDialog& dialog, const OPENFILENAMEA& ofn) {
  const QString folder = fromRecord(ofn.lpstrInitialDir);
  dialog.setDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder
                                                                     : QDir::currentPath());
  const QString name = initialName(ofn);
  if (name.isEmpty()) return;
  const QFileInfo info(QDir(dialog.directory()).filePath(name));
  if (info.isDir()) {
    dialog.setDirectory(info.absoluteFilePath());
  } else if (QFileInfo(name).isAbsolute()) {
    // A path in the buffer names the folder to start in.
    if (info.dir().exists()) dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  } else {
    dialog.selectFile(name);
  }
}

// Qt's widget dialog has no read-only box of its own: one is added below its controls.
QCheckBox* addReadOnlyBox(QFileDialog& dialog, bool checked) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (grid == nullptr) return nullptr;
  auto* box = new QCheckBox(QFileDialog::tr("Open as &read-only"), &dialog);
  box->setObjectName("readOnlyCheckBox");
  box->setChecked(checked);
  grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
  return box;
}

// What the flags forbid in a confirmed choice, as a message for the user; empty when it is
// acceptable.
QString refusal(const QStringList& files, uint32_t flags) {
  for (const QString& file : files) {
    const QFileInfo info(file);
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !info.dir().exists())
      return QFileDialog::tr("%1\nThe folder does not exist.\nCheck the path and try again.")
          .arg(info.absolutePath());
    if ((flags & OFN_FILEMUSTEXIST) && !info.exists())
      return QFileDialog::tr("%1\nFile not found.\nCheck the file name and try again.")
          .arg(info.fileName());
  }
  return QString();
}

int32_t runFileDialog(OPENFILENAMEA* ofn, Kind kind) {
  setExtendedError(0);
  if (const std::optional<uint32_t> fault = recordFault(ofn)) {
    setExtendedError(*fault);
    return 0;
  }
  const uint32_t flags = ofn->Flags;
  QWidget* owner = widgetOf(ofn->hwndOwner);

  FileDialog dialog(owner, flags);
  dialog.setOption(QFileDialog::DontUseNativeDialog, !desktopDialogsAvailable());
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(flags & OFN_OVERWRITEPROMPT));
  dialog.setOption(QFileDialog::DontResolveSymlinks, flags & OFN_NODEREFERENCELINKS);
  if (flags & OFN_FORCESHOWHIDDEN) dialog.setFilter(dialog.filter() | QDir::Hidden);
  dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  dialog.setAcceptMode(kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(fileModeFor(kind, flags));
  const QString title = fromRecord(ofn->lpstrTitle);
  dialog.setWindowTitle(!title.isEmpty()     ? title
                        : kind == Kind::Save ? QFileDialog::tr("Save As")
                                             : QFileDialog::tr("Open"));

  const QtFilters filters = qtNameFilters(readFilterList(ofn->lpstrFilter));
  if (!filters.names.isEmpty()) {
    dialog.setNameFilters(filters.names);
    dialog.selectNameFilter(
        filters.names.at(selectedFilter(ofn->nFilterIndex, filters.names.size())));
  }
  QString defaultExt = fromRecord(ofn->lpstrDefExt);
  if (defaultExt.startsWith('.')) defaultExt.remove(0, 1);
  dialog.setDefaultSuffix(defaultExt);
  placeInitialSelection(dialog, *ofn);

  QCheckBox* readOnly = nullptr;
  if (kind == Kind::Open && !(flags & OFN_HIDEREADONLY) &&
      dialog.testOption(QFileDialog::DontUseNativeDialog))
    readOnly = addReadOnlyBox(dialog, flags & OFN_READONLY);

  QStringList files;
  for (;;) {
    if (runModal(dialog, owner) != QDialog::Accepted) return 0;  // a cancel: no extended error
    files = dialog.selectedFiles();
    if (files.isEmpty()) continue;
    const QString problem = refusal(files, flags);
    if (problem.isEmpty()) break;
    // The user corrects the choice in the same dialog, as the flags ask.
    QMessageBox::warning(owner, dialog.windowTitle(), problem);
  }

  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(toRecord(QFileInfo(file).absoluteFilePath()));
  const FileChoice choice = formatChoice(paths);
  if (choice.buffer.size() > ofn->nMaxFile) {
    // The buffer's first two bytes tell the size the choice needs.
    if (ofn->nMaxFile >= 2) {
      const size_t needed = std::min<size_t>(choice.buffer.size(), 0xFFFF);
      ofn->lpstrFile[0] = static_cast<char>(needed & 0xFF);
      ofn->lpstrFile[1] = static_cast<char>(needed >> 8);
    }
    setExtendedError(FNERR_BUFFERTOOSMALL);
    return 0;
  }
  // The whole buffer is written: nothing of the initial name stays behind the choice.
  std::memset(ofn->lpstrFile, 0, ofn->nMaxFile);
  std::memcpy(ofn->lpstrFile, choice.buffer.data(), choice.buffer.size());
  ofn->nFileOffset = choice.fileOffset;
  ofn->nFileExtension = choice.fileExtension;
  if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0 && !choice.title.empty()) {
    const size_t length = std::min<size_t>(choice.title.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, choice.title.data(), length);
    ofn->lpstrFileTitle[length] = '\0';
  }
  if (const qsizetype chosen = chosenFilter(dialog, filters); chosen >= 0)
    ofn->nFilterIndex = static_cast<uint32_t>(chosen + 1);
  if (readOnly != nullptr)
    ofn->Flags = readOnly->isChecked() ? (flags | OFN_READONLY) : (flags & ~OFN_READONLY);
  return 1;
}

}  // namespace
}  // namespace brisola::comdlg

int32_t GetOpenFileNameA(LPOPENFILENAMEA ofn) {
  return brisola::comdlg::runFileDialog(ofn, brisola::comdlg::Kind::Open);
}

int32_t GetSaveFileNameA(LPOPENFILENAMEA ofn) {
  return brisola::comdlg::runFileDialog(ofn, brisola::comdlg::Kind::Save);
}
