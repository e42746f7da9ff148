/*
 * Runs the font dialog between a caller's record and a FontChooser. The record is first checked in
 * full, then its flags and logical font become the chooser's setup, and a confirmed choice is
 * written back into the same record. Heights are converted between pixels and points with one
 * resolution, taken once per call, so a size left unchanged survives the round trip up to
 * rounding. The helpers after the check dereference lpLogFont without testing it and so depend on
 * that order.
 */
#include "platform/comdlg/font_dialog.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstring>

#include "platform/comdlg/cderr.h"
#include "platform/comdlg/dialog_checks.h"
#include "platform/comdlg/dialog_trace.h"
#include "platform/comdlg/extended_error.h"
#include "platform/comdlg/font_chooser.h"
#include "platform/comdlg/modal.h"
#include "platform/kernel/text_codec.h"

namespace {

using brisola::comdlg::FontChooser;

// COLORREF keeps red in the lowest byte: 0x00FF8000 is red 0, green 128, blue 255.
QColor toQColor(COLORREF rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

COLORREF toColorRef(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return static_cast<COLORREF>(rgb.red()) | static_cast<COLORREF>(rgb.green()) << 8 |
         static_cast<COLORREF>(rgb.blue()) << 16;
}

// The resolution the dialog measures heights in: the screen's, where the owner is shown.
double screenDpi(QWidget* owner) {
  if (owner != nullptr && owner->logicalDpiY() > 0) return owner->logicalDpiY();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The fallback also keeps the result above zero, since pointsOfHeight divides by it.
  return screen != nullptr && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY()
                                                                : 96.0;
}

// The face name: the bytes before the first NUL, at most all 32 of them.
std::string faceNameOf(const LOGFONTA& font) {
  const size_t length = strnlen(font.lfFaceName, LF_FACESIZE);
  return brisola::kernel::fromAnsi(std::string_view(font.lfFaceName, length));
}

// Writes a name into a 32-byte field: cut to 31 bytes at a character's start, then NULs.
void writeName(char* field, const std::string& name) {
  const std::string ansi = brisola::kernel::toAnsi(name);
  const size_t length = brisola::kernel::utf8CutLength(ansi, LF_FACESIZE - 1);
  // Clears all 32 bytes whatever the name's length, so the field must be that large; the byte left
  // over closes the text.
  std::memset(field, 0, LF_FACESIZE);
  std::memcpy(field, ansi.data(), length);
}

// Points of a logical font height: a negative height is the character (em) height, a
// positive one the cell height, of which the em is the font's share.
double pointsOfHeight(int32_t height, const QFont& face, double dpi) {
  if (height == 0) return QGuiApplication::font().pointSizeF();
  // Widened to double before abs, because the lowest int32_t has no positive counterpart.
  double em = std::abs(static_cast<double>(height));
  if (height > 0) {
    QFont probe(face);
    // The probe gives the ratio of em to cell for this face. If 100 pixels of em make a cell of
    // 120, a height of 24 is an em of 20, which at 96 dpi is 15 points.
    probe.setPixelSize(100);
    const QFontMetricsF metrics(probe);
    const double cell = metrics.ascent() + metrics.descent();
    if (cell > 0) em = em * 100.0 / cell;
  }
  return em * 72.0 / dpi;
}

QFont initialFont(const CHOOSEFONTA& cf, double dpi) {
  QFont font = QGuiApplication::font();
  // Without this flag the logical font is output only, and the dialog starts from the
  // application's font.
  if ((cf.Flags & CF_INITTOLOGFONTSTRUCT) == 0) return font;
  const LOGFONTA& lf = *cf.lpLogFont;
  const std::string face = faceNameOf(lf);
  if (!face.empty()) font.setFamily(QString::fromStdString(face));
  // Must follow setFamily, as a positive height is measured on that face. The floor of one point
  // is there because Qt accepts only sizes above zero.
  font.setPointSizeF(std::max(1.0, pointsOfHeight(lf.lfHeight, font, dpi)));
  // A weight of 0 or less keeps the application font's weight; others are held to Qt's range of 1
  // to 1000.
  if (lf.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(lf.lfWeight, 1, 1000)));
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  return font;
}

QFontDatabase::WritingSystem writingSystemOf(uint8_t charSet) {
  switch (charSet) {
    case SYMBOL_CHARSET:
      return QFontDatabase::Symbol;
    case SHIFTJIS_CHARSET:
      return QFontDatabase::Japanese;
    case HANGUL_CHARSET:
      return QFontDatabase::Korean;
    case GB2312_CHARSET:
      return QFontDatabase::SimplifiedChinese;
    case CHINESEBIG5_CHARSET:
      return QFontDatabase::TraditionalChinese;
    case GREEK_CHARSET:
      return QFontDatabase::Greek;
    case HEBREW_CHARSET:
      return QFontDatabase::Hebrew;
    case ARABIC_CHARSET:
      return QFontDatabase::Arabic;
    case RUSSIAN_CHARSET:
      return QFontDatabase::Cyrillic;
    case THAI_CHARSET:
      return QFontDatabase::Thai;
    case DEFAULT_CHARSET:
      return QFontDatabase::Any;
    // ANSI_CHARSET and every value not listed above count as Latin.
    default:
      return QFontDatabase::Latin;
  }
}

// Whether any installed family passes the filters the flags ask for.
bool anyFontPasses(const CHOOSEFONTA& cf) {
  // CF_SELECTSCRIPT takes precedence over CF_ANSIONLY when both are set.
  const auto system = (cf.Flags & CF_SELECTSCRIPT) ? writingSystemOf(cf.lpLogFont->lfCharSet)
                      : (cf.Flags & CF_ANSIONLY)   ? QFontDatabase::Latin
                                                   : QFontDatabase::Any;
  const bool fixedOnly = (cf.Flags & CF_FIXEDPITCHONLY) != 0;
  const bool scalableOnly = (cf.Flags & (CF_SCALABLEONLY | CF_TTONLY)) != 0;
  for (const QString& family : QFontDatabase::families(system)) {
    if (fixedOnly && !QFontDatabase::isFixedPitch(family)) continue;
    if (scalableOnly && !QFontDatabase::isScalable(family)) continue;
    // A leading '@' marks a vertical face by Windows convention.
    if ((cf.Flags & CF_NOVERTFONTS) && family.startsWith('@')) continue;
    return true;
  }
  return false;
}

// The order matters: the size is compared before other fields are relied on, and the null test on
// lpLogFont must precede anyFontPasses, which reads its character set. Equal size limits pass and
// leave a single size.
uint32_t check(const CHOOSEFONTA& cf) {
  if (cf.lStructSize != CHOOSEFONT_SIZE) return CDERR_STRUCTSIZE;
  if (cf.lpLogFont == nullptr) return CDERR_INITIALIZATION;
  if (uint32_t e =
          brisola::comdlg::checkHook((cf.Flags & CF_ENABLEHOOK) != 0, cf.lpfnHook != nullptr))
    return e;
  if (uint32_t e = brisola::comdlg::checkTemplate((cf.Flags & CF_ENABLETEMPLATE) != 0,
                                                  (cf.Flags & CF_ENABLETEMPLATEHANDLE) != 0,
                                                  cf.lpTemplateName, cf.hInstance))
    return e;
  if ((cf.Flags & CF_LIMITSIZE) && cf.nSizeMax < cf.nSizeMin) return CFERR_MAXLESSTHANMIN;
  if (!anyFontPasses(cf)) return CFERR_NOFONTS;
  return 0;
}

FontChooser::Setup setupOf(const CHOOSEFONTA& cf, double dpi) {
  FontChooser::Setup setup;
  setup.initial = initialFont(cf, dpi);
  if (cf.Flags & CF_FIXEDPITCHONLY) setup.filter |= QFontDialog::MonospacedFonts;
  if (cf.Flags & (CF_SCALABLEONLY | CF_TTONLY)) setup.filter |= QFontDialog::ScalableFonts;
  setup.effects = (cf.Flags & CF_EFFECTS) != 0;
  setup.colour = toQColor(cf.rgbColors);
  // The pair is smallest first, an order check has already ensured; without the flag it stays
  // empty and sizes are unlimited.
  if (cf.Flags & CF_LIMITSIZE) setup.sizeLimits = std::make_pair(cf.nSizeMin, cf.nSizeMax);
  return setup;
}

void writeChoice(CHOOSEFONTA& cf, const QFont& font, const QColor& colour, double dpi) {
  LOGFONTA& lf = *cf.lpLogFont;
  // pointSizeF is -1 for a font sized in pixels, so the points are then worked out from the pixel
  // size.
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / dpi;
  // Negative marks an em height, which reads back without font metrics: 12 points at 96 dpi gives
  // -16, and -16 gives 12 again.
  lf.lfHeight = -static_cast<int32_t>(std::lround(points * dpi / 72.0));
  lf.lfWidth = 0;
  lf.lfEscapement = 0;
  lf.lfOrientation = 0;
  lf.lfWeight = static_cast<int32_t>(font.weight());
  lf.lfItalic = font.italic() ? 1 : 0;
  // Without CF_EFFECTS the caller's underline, strike-out and colour stay as they were.
  if (cf.Flags & CF_EFFECTS) {
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    cf.rgbColors = toColorRef(colour);
  }
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = 0;
  lf.lfClipPrecision = 0;
  lf.lfQuality = 0;
  lf.lfPitchAndFamily = QFontInfo(font).fixedPitch() ? 1 : 2;  // FIXED_PITCH : VARIABLE_PITCH
  // QFontInfo describes the font Qt actually matched, so this name can differ from the family
  // requested.
  writeName(lf.lfFaceName, QFontInfo(font).family().toStdString());

  // Tenths of a point: 10.5 points is stored as 105.
  cf.iPointSize = static_cast<int32_t>(std::lround(points * 10.0));
  // Bold starts at weight 700, so an upright font of weight 600 is reported as regular.
  cf.nFontType = SCREEN_FONTTYPE | (font.weight() >= QFont::Bold ? BOLD_FONTTYPE : 0) |
                 (font.italic() ? ITALIC_FONTTYPE : 0);
  if (!(cf.nFontType & (BOLD_FONTTYPE | ITALIC_FONTTYPE))) cf.nFontType |= REGULAR_FONTTYPE;
  if ((cf.Flags & CF_USESTYLE) && cf.lpszStyle != nullptr)
    writeName(cf.lpszStyle, font.styleName().isEmpty()
                                ? std::string(font.italic() ? "Italic" : "Regular")
                                : font.styleName().toStdString());
}

}  // namespace

int32_t ChooseFontA(LPCHOOSEFONTA cf) {
  using namespace brisola::comdlg;
  QWidget* owner = nullptr;
  // Past this line the record and its logical font are known to be non-null; owner may still be
  // null for an unowned dialog.
  if (!openRecord(cf, traceFontRecord, check, owner)) return 0;
  const double dpi = screenDpi(owner);
  FontChooser chooser(owner, setupOf(*cf, dpi));
  // A cancel leaves before writeChoice, so the record keeps its contents.
  if (runModal(chooser, owner) != QDialog::Accepted) return 0;
  writeChoice(*cf, chooser.chosenFont(), chooser.chosenColour(), dpi);
  return 1;
}
