/*
 * Builds four submenus of exclusive choices from the sequencer's settings, read once as the menu
 * is built, so the ticks do not follow a change made while it is open. addChoices() makes a
 * submenu with its action group, and addChoice() looks that group up again for each entry, so it
 * takes only a menu that addChoices() made. A pick writes the setting straight to the sequencer,
 * and nothing is kept here between calls.
 */
#include "window/playing_menu.h"

#include <QActionGroup>
#include <QMenu>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/sequencer/device.h"

namespace brisola::window {

namespace {

namespace sequencer = brisola::sequencer;

// A submenu of exclusive choices, the one in force ticked.
QMenu* addChoices(QMenu* menu, const QString& title) {
  QMenu* choices = menu->addMenu(title);
  auto* group = new QActionGroup(choices);
  group->setExclusive(true);
  return choices;
}

void addChoice(QMenu* choices, const QString& text, bool inForce, std::function<void()> choose) {
  QAction* action = choices->addAction(text);
  action->setCheckable(true);
  action->setChecked(inForce);
  // The group is found as the submenu's child; findChild() gives null for a menu without one.
  choices->findChild<QActionGroup*>()->addAction(action);
  QObject::connect(action, &QAction::triggered, choices, std::move(choose));
}

void addRepeat(QMenu* menu) {
  QMenu* choices = addChoices(menu, QStringLiteral("Repeat"));
  const sequencer::Repeat now = sequencer::repeatSetting();
  const std::pair<sequencer::Repeat, QString> repeats[] = {
      {sequencer::Repeat::Off, QStringLiteral("Off")},
      {sequencer::Repeat::Song, QStringLiteral("This song")},
      {sequencer::Repeat::Queue, QStringLiteral("The queue")},
  };
  for (const auto& [repeat, text] : repeats) {
    addChoice(choices, text, repeat == now,
              [repeat = repeat] { sequencer::setRepeatSetting(repeat); });
  }
}

// Four significant digits, without trailing zeros: 100 shows as "100 %", 66.6667 as "66.67 %".
QString percent(double value) { return QStringLiteral("%1 %").arg(value, 0, 'g', 4); }

void addSpeed(QMenu* menu) {
  QMenu* choices = addChoices(menu, QStringLiteral("Speed"));
  const uint32_t now = sequencer::playbackSpeed();
  std::vector<uint32_t> speeds;
  // A speed counts ten-thousandths of a percent: 75 becomes 750000, which the division by 1e4
  // below turns back into 75.
  for (const uint32_t step : {50, 75, 90, 100, 110, 125, 150, 200}) speeds.push_back(step * 10000);
  // A speed set through the media controls between the steps is listed too.
  if (std::find(speeds.begin(), speeds.end(), now) == speeds.end()) {
    // The steps must stay in ascending order for upper_bound() to find the place: 1050000 goes in
    // between 100 % and 110 %.
    speeds.insert(std::upper_bound(speeds.begin(), speeds.end(), now), now);
  }
  for (const uint32_t speed : speeds) {
    addChoice(choices, percent(speed / 1e4), speed == now,
              [speed] { sequencer::setPlaybackSpeed(speed); });
  }
}

void addTranspose(QMenu* menu) {
  QMenu* choices = addChoices(menu, QStringLiteral("Transpose"));
  const int now = sequencer::transposition();
  for (int semitones = 12; semitones >= -12; --semitones) {
    const QString text = semitones == 0
                             ? QStringLiteral("As written")
                             : QStringLiteral("%1%2 %3")
                                   .arg(semitones > 0 ? QStringLiteral("+") : QStringLiteral("−"))
                                   .arg(std::abs(semitones))
                                   .arg(std::abs(semitones) == 1 ? QStringLiteral("semitone")
                                                                 : QStringLiteral("semitones"));
    addChoice(choices, text, semitones == now,
              [semitones] { sequencer::setTransposition(semitones); });
  }
}

void addVolume(QMenu* menu) {
  QMenu* choices = addChoices(menu, QStringLiteral("Volume"));
  // Steps on the volume's curve (see device_types.h): each a like change of loudness.
  const float gain = sequencer::synthGain();
  const double now = sequencer::volumeOfGain(gain) * 100.0;
  bool listed = false;
  for (int step = 100; step >= 0; step -= 10) {
    // A volume between the steps (the media controls', or a gain saved before the curve) is
    // listed too, at its place.
    if (!listed && now > step + 0.5) {
      // Picking this entry sets the very gain that was read, not one worked back from the rounded
      // percentage.
      addChoice(choices, percent(now), true, [gain] { sequencer::setSynthGain(gain); });
      listed = true;
    }
    // Within half a percent a step counts as the volume itself. At 69.6 the 70 entry is ticked and
    // 'listed' keeps step 60 from adding 69.6 again; at 73 no step is near enough, so 73 gets its
    // own ticked entry just above 70.
    const bool inForce = std::fabs(now - step) < 0.5;
    listed = listed || inForce;
    addChoice(choices, percent(step), inForce,
              [step] { sequencer::setSynthGain(sequencer::gainOfVolume(step / 100.0)); });
  }
}

}  // namespace

void addPlayingMenus(QMenu* menu) {
  addRepeat(menu);
  addSpeed(menu);
  addTranspose(menu);
  addVolume(menu);
}

}  // namespace brisola::window
