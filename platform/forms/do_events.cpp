#include "platform/forms/do_events.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

namespace brisola::forms {

namespace {
constexpr int kLongestWaitMs = 5;
}

void DoEvents() {
  if (QCoreApplication::instance() == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLongestWaitMs));
    return;
  }
  // The timer bounds the wait: it is itself an event, so the call returns by then at the latest.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(kLongestWaitMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace brisola::forms
