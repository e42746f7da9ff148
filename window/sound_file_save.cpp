/*
 * Asks where to save the open song, starts a SongRender to that path and follows it in a small
 * window. saveAsSoundFile() returns null on each way out that starts nothing; otherwise the render
 * passes to a RenderWindow, which owns it. A timer there polls the render through step() until its
 * state is no longer Rendering, and finish() then stops the timer, shows the outcome and emits
 * ended(). The button and closeEvent() both cancel through the render.
 */
#include "window/sound_file_save.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/comdlg/file_dialog.h"
#include "platform/comdlg/window_handle.h"
#include "platform/kernel/text_codec.h"
#include "platform/sequencer/sound_files.h"

namespace brisola::window {

namespace {

namespace sequencer = brisola::sequencer;

const QString kTitle = QStringLiteral("Save as sound file");
constexpr int kStepMs = 100;
constexpr int kBarSteps = 1000;
// The time left is told once this much of the song and of the clock have gone by.
constexpr double kLeastProgressTold = 0.01;
constexpr qint64 kLeastMsTold = 300;
// Room for any path the system allows, in the dialog's record.
constexpr size_t kFileBufferBytes = 4096;

// Rounds to whole seconds before choosing the form, so 59.6 reads "1 min 00 s" and not "60 s".
QString timeText(double seconds) {
  const qint64 whole = std::llround(seconds);
  if (whole < 60) return QStringLiteral("%1 s").arg(whole);
  return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// The file the song is saved as at first: its own name, as the first kind, in its folder.
std::string suggestedName(const std::string& song, const sequencer::SoundFileType& type) {
  // completeBaseName() drops only the last suffix: "song.v2.mid" with the extension "wav" becomes
  // "song.v2.wav".
  const QFileInfo info(QString::fromStdString(song));
  return (info.completeBaseName() + '.' + QString::fromStdString(type.extension)).toStdString();
}

std::string folderOf(const std::string& song) {
  return QFileInfo(QString::fromStdString(song)).absolutePath().toStdString();
}

}  // namespace

void addSoundFileSave(QMenu* menu, QWidget* window) {
  QAction* action = menu->addAction(QStringLiteral("Save as sound file…"));
  action->setObjectName(QStringLiteral("saveAsSoundFile"));
  // Judged once, as the menu is built; saveAsSoundFile() checks both again, since the song may
  // have closed by the time the entry is picked.
  action->setEnabled(!sequencer::SongRender::songOpen().empty() &&
                     !sequencer::writableSoundFileTypes().empty());
  QObject::connect(action, &QAction::triggered, window, [window] { saveAsSoundFile(window); });
}

RenderWindow* saveAsSoundFile(QWidget* window) {
  const std::string song = sequencer::SongRender::songOpen();
  const std::vector<sequencer::SoundFileType>& types = sequencer::writableSoundFileTypes();
  if (song.empty() || types.empty()) return nullptr;

  // The dialog's record, as the common dialog library takes it: texts in the locale's encoding.
  std::string filter;
  // Each kind adds two NUL-ended texts, the caption and then the pattern, and one more NUL ends
  // the list: "WAVE" with "wav" gives "WAVE (*.wav)", NUL, "*.wav", NUL. The order is that of
  // 'types', which lets the filter's number pick the type further down.
  for (const sequencer::SoundFileType& type : types)
    filter += type.name + " (*." + type.extension + ")" + '\0' + "*." + type.extension + '\0';
  filter += '\0';
  filter = kernel::toAnsi(filter);
  std::string file = kernel::toAnsi(suggestedName(song, types.front()));
  // The dialog writes its answer over the suggestion, so the buffer is padded to its full size,
  // the one told in nMaxFile.
  file.resize(kFileBufferBytes, '\0');
  // Folder and title are kept in locals because the record holds bare pointers, which must stay
  // valid until the dialog returns.
  const std::string folder = kernel::toAnsi(folderOf(song));
  const std::string title = kernel::toAnsi(kTitle.toStdString());
  OPENFILENAMEA ofn{};
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  ofn.hwndOwner = comdlg::hwndOf(window);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<uint32_t>(file.size());
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN |
              OFN_EXPLORER | OFN_LONGNAMES;
  if (GetSaveFileNameA(&ofn) == 0) return nullptr;  // cancelled

  // c_str() ends the text at the first NUL and so leaves the padding out.
  std::string path = kernel::fromAnsi(std::string(file.c_str()));
  // A name of no kind takes the kind of the filter chosen: "song" saved as FLAC is song.flac.
  if (!sequencer::soundFileFormatOf(path)) {
    // The filter's number counts from 1, so 2 means types[1]; 0 or a number past the list falls
    // back to the first type.
    const size_t chosen =
        ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= types.size() ? ofn.nFilterIndex - 1 : 0;
    path += '.' + types[chosen].extension;
    // The dialog's own overwrite prompt knew only the name without the extension, so the longer
    // name has to be asked about here.
    if (QFileInfo::exists(QString::fromStdString(path)) &&
        QMessageBox::question(window, kTitle,
                              QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                  .arg(QString::fromStdString(path))) != QMessageBox::Yes)
      return nullptr;
  }
  std::string error;
  std::unique_ptr<sequencer::SongRender> render = sequencer::SongRender::start(path, error);
  if (!render) {
    QMessageBox::warning(
        window, kTitle,
        QStringLiteral("The song was not saved: %1.").arg(QString::fromStdString(error)));
    return nullptr;
  }
  // The window deletes itself when closed, so the pointer returned is good only until then and the
  // caller must not delete it.
  auto* progress = new RenderWindow(std::move(render), window);
  progress->show();
  return progress;
}

RenderWindow::RenderWindow(std::unique_ptr<sequencer::SongRender> render, QWidget* owner)
    : QDialog(owner), render_(std::move(render)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("renderWindow"));
  setWindowTitle(QStringLiteral("Saving sound file"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* name =
      new QLabel(QStringLiteral("Saving %1").arg(QString::fromStdString(render_->path())), this);
  name->setWordWrap(true);
  layout->addWidget(name);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("renderProgress"));
  bar_->setRange(0, kBarSteps);
  layout->addWidget(bar_);
  status_ = new QLabel(QStringLiteral("Starting…"), this);
  status_->setObjectName(QStringLiteral("renderStatus"));
  status_->setWordWrap(true);
  layout->addWidget(status_);
  button_ = new QPushButton(QStringLiteral("Cancel"), this);
  button_->setObjectName(QStringLiteral("renderCancel"));
  layout->addWidget(button_, 0, Qt::AlignRight);
  connect(button_, &QPushButton::clicked, this, &RenderWindow::cancelOrClose);
  connect(&timer_, &QTimer::timeout, this, &RenderWindow::step);
  resize(420, sizeHint().height());
  clock_.start();
  timer_.start(kStepMs);
}

RenderWindow::~RenderWindow() = default;  // the render cancels and waits for its thread

void RenderWindow::step() {
  const double progress = render_->progress();
  bar_->setValue(static_cast<int>(std::lround(progress * kBarSteps)));
  // The end is looked for before any status text is set, so that the outcome finish() writes is
  // not painted over.
  if (render_->state() != sequencer::SongRender::State::Rendering) {
    finish();
    return;
  }
  const qint64 ms = clock_.elapsed();
  if (progress >= 1) {
    status_->setText(QStringLiteral("The last notes ring out…"));
  } else if (progress >= kLeastProgressTold && ms >= kLeastMsTold) {
    // Takes the pace so far to hold: a quarter done after 20 s gives 20 * 0.75 / 0.25 = 60 s left.
    // The least progress asked for above also keeps the divisor from being zero.
    const double left = ms / 1000.0 * (1 - progress) / progress;
    status_->setText(QStringLiteral("About %1 left").arg(timeText(left)));
  }
}

void RenderWindow::finish() {
  timer_.stop();
  // From here on the button closes the window instead of cancelling.
  ended_ = true;
  const QString path = QString::fromStdString(render_->path());
  switch (render_->state()) {
    case sequencer::SongRender::State::Finished:
      bar_->setValue(kBarSteps);
      status_->setText(
          QStringLiteral("Saved: %1 of sound in %2, in %3.")
              .arg(timeText(render_->secondsWritten()), path, timeText(clock_.elapsed() / 1000.0)));
      break;
    case sequencer::SongRender::State::Failed:
      status_->setText(QStringLiteral("The song was not saved: %1. Nothing of it is left.")
                           .arg(QString::fromStdString(render_->error())));
      break;
    case sequencer::SongRender::State::Cancelled:
      status_->setText(QStringLiteral("Cancelled: nothing was saved."));
      break;
    case sequencer::SongRender::State::Rendering:
      break;
  }
  button_->setText(QStringLiteral("Close"));
  // cancelOrClose() may have disabled the button, and it must work again for closing.
  button_->setEnabled(true);
  emit ended();
}

void RenderWindow::cancelOrClose() {
  if (ended_) {
    close();
    return;
  }
  // One press is enough: the button stays disabled until step() finds the render ended and
  // finish() turns it into Close.
  button_->setEnabled(false);
  status_->setText(QStringLiteral("Cancelling…"));
  render_->cancel();
}

// Runs for an ended render too, so cancel() must leave a file already saved as it is.
void RenderWindow::closeEvent(QCloseEvent* event) {
  // Closed while it renders: the render is given up and its file removed.
  render_->cancel();
  QDialog::closeEvent(event);
}

}  // namespace brisola::window
