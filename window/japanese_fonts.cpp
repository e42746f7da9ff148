/*
 * Builds a QFont from a fixed family name and a point size, after registering IPA Gothic
 * substitutes for both names in Qt's process-wide substitution table.
 */
#include "window/japanese_fonts.h"

#include <QStringList>

namespace brisola::window {

namespace {

const QString kUiGothic = QStringLiteral("MS UI Gothic");
const QString kPGothic = QStringLiteral(u"ＭＳ Ｐゴシック");

void installSubstitutesOnce() {
  // The static's initializer runs on the first call only, so later font requests skip the
  // registration; the value itself carries no information.
  static const bool installed = [] {
    // The proportional face first where it is a proportional name.
    QFont::insertSubstitutions(kUiGothic,
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(kPGothic,
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    return true;
  }();
  (void)installed;
}

QFont japaneseFont(const QString& family, qreal points) {
  installSubstitutesOnce();
  QFont font(family);
  font.setPointSizeF(points);
  return font;
}

}  // namespace

QFont uiGothicFont(qreal points) { return japaneseFont(kUiGothic, points); }

QFont pGothicFont(qreal points) { return japaneseFont(kPGothic, points); }

}  // namespace brisola::window
