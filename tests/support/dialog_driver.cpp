#include "tests/support/dialog_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTimer>

namespace brisola::test {
namespace {

constexpr int kPollMs = 15;
// How long a dialog may stay up after its step before the driver closes it.
constexpr auto kGrace = std::chrono::milliseconds(1500);

// The newest driver answers; an older one still alive in the same test stands aside.
DialogDriver* activeDriver = nullptr;

void rejectDialog(QWidget* widget) {
  if (auto* dialog = qobject_cast<QDialog*>(widget))
    dialog->reject();
  else
    widget->close();
}

}  // namespace

DialogDriver::DialogDriver(std::chrono::milliseconds deadline)
    : deadline_(std::chrono::steady_clock::now() + deadline),
      idleSince_(std::chrono::steady_clock::now()) {
  activeDriver = this;
  QTimer::singleShot(kPollMs, this, [this] { poll(); });
}

DialogDriver::~DialogDriver() {
  stopped_ = true;
  if (activeDriver == this) activeDriver = nullptr;
}

DialogDriver& DialogDriver::then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

void DialogDriver::poll() {
  if (stopped_) return;
  // The next poll is queued first: a step may open a nested event loop (a message box inside
  // accept()) that the next poll must be able to answer.
  QTimer::singleShot(kPollMs, this, [this] { poll(); });
  if (activeDriver != this) return;

  const auto now = std::chrono::steady_clock::now();
  QWidget* top = QApplication::activeModalWidget();
  if (top == nullptr || !top->isVisible()) {
    handled_ = nullptr;
    return;
  }
  if (now > deadline_) {
    timedOut_ = true;
    rejectDialog(top);
    return;
  }
  if (top == handled_) {
    // Its step ran and it is still up: give it a moment, then close it.
    if (now - idleSince_ > kGrace) rejectDialog(top);
    return;
  }
  handled_ = top;
  idleSince_ = now;
  if (steps_.empty()) {
    ++unexpected_;
    rejectDialog(top);
    return;
  }
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step(top);
}

DialogDriver::Step DialogDriver::typeAndAccept(const QString& fileName) {
  return [fileName](QWidget* dialog) {
    QLineEdit* edit = fileNameEdit(dialog);
    if (edit == nullptr) return rejectDialog(dialog);
    // A user who types replaces what the views had selected; offscreen the name box has no
    // focus, so the dialog would keep the old selection as the choice.
    for (auto* view : dialog->findChildren<QAbstractItemView*>())
      if (view->selectionModel() != nullptr) view->selectionModel()->clearSelection();
    edit->setText(fileName);
    static_cast<QDialog*>(dialog)->accept();
  };
}

DialogDriver::Step DialogDriver::reject() {
  return [](QWidget* dialog) { rejectDialog(dialog); };
}

DialogDriver::Step DialogDriver::printToFile(std::function<void(QPrintDialog&)> change) {
  return [change](QWidget* dialog) {
    auto* print = qobject_cast<QPrintDialog*>(dialog);
    if (print == nullptr) return rejectDialog(dialog);
    if (auto* file = print->findChild<QLineEdit*>("filename")) {
      const QString name = QString("brisola-print-%1.pdf").arg(QCoreApplication::applicationPid());
      file->setText(QDir::temp().absoluteFilePath(name));
    }
    if (change) change(*print);
    print->accept();
  };
}

DialogDriver::Step DialogDriver::press(QMessageBox::StandardButton button) {
  return [button](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    QAbstractButton* target = box ? box->button(button) : nullptr;
    if (target == nullptr) return rejectDialog(dialog);
    target->click();
  };
}

QFileDialog* DialogDriver::fileDialog(QWidget* dialog) {
  return qobject_cast<QFileDialog*>(dialog);
}

QLineEdit* DialogDriver::fileNameEdit(QWidget* dialog) {
  return fileDialog(dialog) ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
}

QComboBox* DialogDriver::fileTypeCombo(QWidget* dialog) {
  return fileDialog(dialog) ? dialog->findChild<QComboBox*>("fileTypeCombo") : nullptr;
}

}  // namespace brisola::test
