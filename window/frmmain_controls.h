#pragma once
// The controls of the player window and their settings at start: the layout in twips, the
// captions, fonts and colours, the exclusive transport group, the focus order and the timers
// (created stopped; the window starts them). Holds no behaviour.
// UI thread only.

#include <QButtonGroup>
#include <QLabel>
#include <QTimer>

#include "window/buttons.h"
#include "window/navigation_slider.h"

namespace brisola::window {

// Client area of the window, in twips.
inline constexpr int kClientWidthTwips = 3975;
inline constexpr int kClientHeightTwips = 1575;

struct FrmmainControls {
  // Creates every control as a child of 'form' and gives 'form' its caption, icon and size.
  void build(QWidget* form);

  QLabel* lblInfo = nullptr;
  NavigationSlider* sldNav = nullptr;
  OptionButton* optPause = nullptr;
  OptionButton* optPlay = nullptr;
  OptionButton* optStop = nullptr;
  QButtonGroup* transport = nullptr;  // optPause, optPlay, optStop; exactly one is checked
  CommandButton* cmdOpen = nullptr;
  QTimer* tmrStart = nullptr;
  QTimer* tmrMain = nullptr;
  // Ticks once, a while after files handed over were refused beside the song that plays.
  QTimer* tmrRefusal = nullptr;
};

}  // namespace brisola::window
