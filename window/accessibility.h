#pragma once
// What assistive technology and tooltips say about the window's controls, without changing
// what the controls show: the window is a frame, the transport buttons are radio buttons that
// read "Pause", "Play", "Stop" and OPEN a push button that reads "Open", rather than their
// symbols, the slider reads "Position" with the elapsed time and length as its value and
// tooltip ("0:42 / 1:43"), and the label reads its own text. UI thread only.

#include <QString>

#include "window/frmmain_controls.h"

namespace brisola::window {

// "m:ss / m:ss" (hours as "h:mm:ss"), each rounded down to the second; negatives read 0.
QString positionText(int elapsedMs, int lengthMs);

// Makes assistive technology read the window, its slider and its option buttons as what they
// are. Called before any of them is made: an interface once made for a widget is kept.
void installAccessibleKinds();

// Gives the controls their accessible names and keeps the slider's tooltip and value text in
// step with it.
void describeControls(FrmmainControls& controls);

}  // namespace brisola::window
