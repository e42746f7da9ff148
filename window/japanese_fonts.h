#pragma once
// The window's Japanese fonts by their usual names, with installed fonts standing in for them
// where those are missing (IPA Gothic from fonts-ipafont-gothic).
// UI thread only, after the application object exists.

#include <QFont>

namespace brisola::window {

// "MS UI Gothic" at the given size.
QFont uiGothicFont(qreal points);
// "ＭＳ Ｐゴシック" (proportional MS Gothic) at the given size.
QFont pGothicFont(qreal points);

}  // namespace brisola::window
