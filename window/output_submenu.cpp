/*
 * Fills a menu with the outputs the sequencer offers, hands a pick straight back to it, and polls
 * its notice on a timer so that a changed one reaches the label.
 */
#include "window/output_submenu.h"

#include <QActionGroup>
#include <QMenu>

#include "platform/sequencer/output_choice.h"

namespace brisola::window {

namespace {
// The notice is looked for this often: a JACK server that goes away is told within it.
constexpr int kWatchIntervalMs = 500;
}  // namespace

OutputSubmenu::OutputSubmenu(ShowMessage showMessage) : showMessage_(std::move(showMessage)) {
  watch_.setInterval(kWatchIntervalMs);
  connect(&watch_, &QTimer::timeout, this, &OutputSubmenu::watchNotice);
  watch_.start();
}

void OutputSubmenu::addTo(QMenu* menu) {
  QMenu* outputs = menu->addMenu(QStringLiteral("Output"));
  auto* group = new QActionGroup(outputs);
  group->setExclusive(true);
  const std::string chosen = sequencer::chosenOutput();
  for (const sequencer::OutputToChoose& output : sequencer::outputsToChooseFrom()) {
    QAction* action = outputs->addAction(QString::fromStdString(output.caption));
    action->setCheckable(true);
    action->setChecked(output.name == chosen);
    group->addAction(action);
    // The name is captured by value, since the loop's reference is gone by the time the entry is
    // picked.
    connect(action, &QAction::triggered, this,
            [name = output.name] { sequencer::chooseOutput(name); });
  }
}

void OutputSubmenu::watchNotice() {
  const std::string notice = sequencer::outputNotice();
  if (notice == told_) return;
  // Noted even when empty, so that a notice which clears and later comes back in the same words is
  // shown again.
  told_ = notice;
  if (!notice.empty()) showMessage_(QString::fromStdString(notice), {}, -1);
}

}  // namespace brisola::window
