/*
 * Runs a modal colour choice from a caller's record and writes the outcome back into it. The
 * record is checked first, then its sixteen custom colours are copied into Qt's shared table, the
 * chooser runs, and the table is copied back. Two helpers convert between packed colours and
 * QColor on the way in and out.
 */
#include "platform/comdlg/color_dialog.h"

#include <QColorDialog>

#include "platform/comdlg/cderr.h"
#include "platform/comdlg/color_chooser.h"
#include "platform/comdlg/dialog_checks.h"
#include "platform/comdlg/dialog_trace.h"
#include "platform/comdlg/extended_error.h"
#include "platform/comdlg/modal.h"

namespace {

constexpr int kCustomColours = 16;

QColor toQColor(COLORREF rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

// Packs red lowest and drops alpha: red 255, green 128, blue 0 gives 0x000080FF.
COLORREF toColorRef(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return static_cast<COLORREF>(rgb.red()) | static_cast<COLORREF>(rgb.green()) << 8 |
         static_cast<COLORREF>(rgb.blue()) << 16;
}

// The first failure wins, so a wrong size hides a missing colour table.
uint32_t check(const CHOOSECOLORA& cc) {
  if (cc.lStructSize != CHOOSECOLOR_SIZE) return CDERR_STRUCTSIZE;
  if (cc.lpCustColors == nullptr) return CDERR_INITIALIZATION;
  const bool hookAsked = (cc.Flags & CC_ENABLEHOOK) != 0;
  if (uint32_t e = brisola::comdlg::checkHook(hookAsked, cc.lpfnHook != nullptr)) return e;
  return brisola::comdlg::checkTemplate((cc.Flags & CC_ENABLETEMPLATE) != 0,
                                        (cc.Flags & CC_ENABLETEMPLATEHANDLE) != 0,
                                        cc.lpTemplateName, cc.hInstance);
}

}  // namespace

int32_t ChooseColorA(LPCHOOSECOLORA cc) {
  using namespace brisola::comdlg;
  QWidget* owner = nullptr;
  if (!openRecord(cc, traceColorRecord, check, owner)) return 0;

  // Qt keeps one table of custom colours for the process: it is ours for this call.
  for (int i = 0; i < kCustomColours; ++i)
    QColorDialog::setCustomColor(i, toQColor(cc->lpCustColors[i]));
  // Without CC_RGBINIT, rgbResult is not read and black is the start.
  const QColor initial = (cc->Flags & CC_RGBINIT) ? toQColor(cc->rgbResult) : QColor(Qt::black);
  ColorChooser chooser(owner, initial, (cc->Flags & CC_FULLOPEN) != 0,
                       (cc->Flags & CC_PREVENTFULLOPEN) != 0);
  const bool confirmed = runModal(chooser, owner) == QDialog::Accepted;

  // Must stay ahead of the cancel return, or colours defined before cancelling would be lost.
  for (int i = 0; i < kCustomColours; ++i)
    cc->lpCustColors[i] = toColorRef(QColorDialog::customColor(i));
  if (!confirmed) return 0;
  cc->rgbResult = toColorRef(chooser.chosenColor());
  return 1;
}
