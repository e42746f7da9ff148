#pragma once
// The forms run time's event delivery, for code that runs its own loop on the UI thread.

namespace brisola::forms {

// Delivers every pending window event (clicks, timer ticks, slider events) and returns. When
// nothing is pending it waits for the next event, but never longer than a few milliseconds,
// so a loop around it neither spins a core nor falls behind. UI thread only.
void DoEvents();

}  // namespace brisola::forms
