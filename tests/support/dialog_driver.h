#pragma once
// Test seam: answers the modal dialogs that the code under test opens, the way a user would.
// Each step runs once, on the next modal dialog that comes up (a message box over a dialog
// counts as the next one, and so does the same dialog shown again). Whatever stays open after
// the last step, or after the deadline, is rejected, so a broken test fails instead of hanging.
// UI thread only; create the driver just before the call that opens the dialogs.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>

class QComboBox;
class QFileDialog;
class QLineEdit;
class QPrintDialog;

namespace brisola::test {

class DialogDriver : public QObject {
 public:
  using Step = std::function<void(QWidget* dialog)>;

  explicit DialogDriver(std::chrono::milliseconds deadline = std::chrono::seconds(20));
  ~DialogDriver() override;

  DialogDriver& then(Step step);

  // Dialogs that came up with no step left for them, and whether the deadline struck.
  int unexpectedDialogs() const { return unexpected_; }
  bool timedOut() const { return timedOut_; }
  bool allStepsRan() const { return steps_.empty(); }

  // Steps for the common cases.
  static Step typeAndAccept(const QString& fileName);     // file dialog: type a name, press OK
  static Step reject();                                   // any dialog: cancel / Escape
  static Step press(QMessageBox::StandardButton button);  // a message box's button
  // Print dialog: the output goes to a PDF in the temporary folder (there may be no printer);
  // 'change' may set the dialog's widgets; then Print is pressed.
  static Step printToFile(std::function<void(QPrintDialog&)> change = {});

  // The parts of Qt's widget file dialog that a user touches.
  static QFileDialog* fileDialog(QWidget* dialog);
  static QLineEdit* fileNameEdit(QWidget* dialog);
  static QComboBox* fileTypeCombo(QWidget* dialog);

 private:
  void poll();

  std::deque<Step> steps_;
  QPointer<QWidget> handled_;  // the dialog the last step ran on, while it stays on top
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::steady_clock::time_point idleSince_;
  bool stopped_ = false;
  int unexpected_ = 0;
  bool timedOut_ = false;
};

}  // namespace brisola::test
