/*
 * Runs the printer dialog call: checks the caller's record, prepares a QPrinter, shows one Qt
 * dialog for it and writes the user's choices back. PrintDlgA has the record checked first, then
 * PD_RETURNDEFAULT or PD_PRINTSETUP may end the call early; otherwise configure() turns the record
 * into dialog options and writeChoice() turns the result into flags and page numbers. Offered
 * links those two, so that corrected start values are not mistaken for the user's choices.
 */
#include "platform/comdlg/print_dialog.h"

#include <QDir>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "platform/comdlg/cderr.h"
#include "platform/comdlg/dialog_checks.h"
#include "platform/comdlg/dialog_trace.h"
#include "platform/comdlg/extended_error.h"
#include "platform/comdlg/modal.h"

namespace {

constexpr int kMostCopies = 999;  // what Qt's copy box allows

// Hooks are tested first, then named templates, then template handles, and the first nonzero error
// ends the check. A template handle travels in the HINSTANCE argument, with a null name.
uint32_t checkHooksAndTemplates(const PRINTDLGA& pd) {
  using namespace brisola::comdlg;
  const uint32_t f = pd.Flags;
  if (uint32_t e = checkHook(f & PD_ENABLEPRINTHOOK, pd.lpfnPrintHook != nullptr)) return e;
  if (uint32_t e = checkHook(f & PD_ENABLESETUPHOOK, pd.lpfnSetupHook != nullptr)) return e;
  if (uint32_t e =
          checkTemplate(f & PD_ENABLEPRINTTEMPLATE, false, pd.lpPrintTemplateName, pd.hInstance))
    return e;
  if (uint32_t e =
          checkTemplate(f & PD_ENABLESETUPTEMPLATE, false, pd.lpSetupTemplateName, pd.hInstance))
    return e;
  if (f & PD_ENABLEPRINTTEMPLATEHANDLE)
    return checkTemplate(false, true, nullptr, static_cast<HINSTANCE>(pd.hPrintTemplate));
  if (f & PD_ENABLESETUPTEMPLATEHANDLE)
    return checkTemplate(false, true, nullptr, static_cast<HINSTANCE>(pd.hSetupTemplate));
  return 0;
}

bool printToFileAllowed(uint32_t flags) {
  return (flags & (PD_DISABLEPRINTTOFILE | PD_HIDEPRINTTOFILE)) == 0;
}

// The printer the dialog starts with: the default one, or a PDF file where there is none.
std::unique_ptr<QPrinter> startingPrinter(const PRINTDLGA& pd, uint32_t& error) {
  const QPrinterInfo standard = QPrinterInfo::defaultPrinter();
  const bool anyPrinter = !standard.isNull() || !QPrinterInfo::availablePrinters().isEmpty();
  // With PD_RETURNDEFAULT no dialog appears in which a file could be chosen, so a machine without
  // printers fails even where printing to a file is allowed.
  if (!anyPrinter && (!printToFileAllowed(pd.Flags) || (pd.Flags & PD_RETURNDEFAULT))) {
    error = PDERR_NODEFAULTPRN;
    return nullptr;
  }
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!anyPrinter || (pd.Flags & PD_PRINTTOFILE)) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QDir::current().absoluteFilePath("print.pdf"));
  }
  printer->setCollateCopies((pd.Flags & PD_COLLATE) != 0);
  return printer;
}

// The device context a caller asked for, describing the chosen printer.
void returnDeviceContext(PRINTDLGA& pd, const QPrinter& printer) {
  if ((pd.Flags & (PD_RETURNDC | PD_RETURNIC)) == 0) return;
  // The whole sheet in device pixels, margins included: upright Letter paper at 600 dots per inch
  // gives 5100 by 6600.
  const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
  pd.hDC = brisola::gdi::createPrinterDC(printer.resolution(), printer.resolution(), page.width(),
                                         page.height());
}

// The start values the dialog showed, after correction; writeChoice() goes by these and not by the
// record.
struct Offered {
  bool pageRange = false;
  int from = 1, to = 1;
  int copies = 1;
};

Offered configure(QPrintDialog& dialog, QPrinter& printer, const PRINTDLGA& pd) {
  const uint32_t f = pd.Flags;
  Offered offered;
  QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize;
  if (printToFileAllowed(f)) options |= QAbstractPrintDialog::PrintToFile;
  if (!(f & PD_NOSELECTION)) options |= QAbstractPrintDialog::PrintSelection;
  if (!(f & PD_NOCURRENTPAGE)) options |= QAbstractPrintDialog::PrintCurrentPage;
  options |= QAbstractPrintDialog::PrintCollateCopies;
  // Qt wants min <= from <= to <= max; the record may hold anything, so what is shown is
  // put in order and the record's own numbers come back unless the user chose pages.
  const int low = std::min(pd.nMinPage, pd.nMaxPage);
  const int high = std::max(pd.nMinPage, pd.nMaxPage);
  offered.pageRange = !(f & PD_NOPAGENUMS) && low != high;
  if (offered.pageRange) {
    options |= QAbstractPrintDialog::PrintPageRange;
    dialog.setMinMax(low, high);
    // Example with pages 1 to 9: a record asking for 7 to 3 is shown as 7 to 7, because the lower
    // bound for the last page is the first page already corrected.
    offered.from = std::clamp<int>(pd.nFromPage, low, high);
    offered.to = std::clamp<int>(pd.nToPage, offered.from, high);
    dialog.setFromTo(offered.from, offered.to);
  }
  dialog.setOptions(options);
  // When the record sets several flags, the page range wins over the selection and the selection
  // over the current page; a choice that is not offered falls through to the next test.
  if ((f & PD_PAGENUMS) && offered.pageRange)
    dialog.setPrintRange(QAbstractPrintDialog::PageRange);
  else if ((f & PD_SELECTION) && !(f & PD_NOSELECTION))
    dialog.setPrintRange(QAbstractPrintDialog::Selection);
  else if ((f & PD_CURRENTPAGE) && !(f & PD_NOCURRENTPAGE))
    dialog.setPrintRange(QAbstractPrintDialog::CurrentPage);
  else
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
  // A count of 0 is shown as 1. Since that 1 is remembered, a user who leaves it alone gets the
  // record's 0 back; compared with the record itself, it would look like a change.
  offered.copies = std::clamp<int>(pd.nCopies, 1, kMostCopies);
  printer.setCopyCount(offered.copies);
  return offered;
}

void writeChoice(PRINTDLGA& pd, const QPrintDialog& dialog, const QPrinter& printer,
                 const Offered& offered) {
  // The result bits are cleared before the choice is added, or a range flag from the input would
  // survive beside the new one.
  uint32_t f =
      pd.Flags & ~(PD_SELECTION | PD_PAGENUMS | PD_CURRENTPAGE | PD_COLLATE | PD_PRINTTOFILE);
  switch (dialog.printRange()) {
    case QAbstractPrintDialog::Selection:
      f |= PD_SELECTION;
      break;
    case QAbstractPrintDialog::CurrentPage:
      f |= PD_CURRENTPAGE;
      break;
    case QAbstractPrintDialog::PageRange:
      if (!offered.pageRange) break;  // a range the caller did not offer prints everything
      f |= PD_PAGENUMS;
      pd.nFromPage = static_cast<uint16_t>(printer.fromPage());
      pd.nToPage = static_cast<uint16_t>(printer.toPage());
      break;
    default:
      break;
  }
  if (printer.collateCopies()) f |= PD_COLLATE;
  if (!printer.outputFileName().isEmpty()) f |= PD_PRINTTOFILE;
  pd.Flags = f;
  if (printer.copyCount() != offered.copies)
    pd.nCopies = static_cast<uint16_t>(printer.copyCount());
  returnDeviceContext(pd, printer);
}

uint32_t check(const PRINTDLGA& pd) {
  if (pd.lStructSize != PRINTDLG_SIZE) return CDERR_STRUCTSIZE;
  if (uint32_t e = checkHooksAndTemplates(pd)) return e;
  if ((pd.Flags & PD_RETURNDEFAULT) && (pd.hDevMode != 0 || pd.hDevNames != 0))
    return PDERR_RETDEFFAILURE;
  // Pages are judged only when the caller wants to start with a range and has not switched ranges
  // off; otherwise odd numbers pass here, and configure() clamps or ignores them.
  if ((pd.Flags & PD_PAGENUMS) && !(pd.Flags & PD_NOPAGENUMS) &&
      (pd.nMinPage > pd.nMaxPage || pd.nFromPage < pd.nMinPage || pd.nFromPage > pd.nMaxPage ||
       pd.nToPage < pd.nMinPage || pd.nToPage > pd.nMaxPage))
    return PDERR_INITFAILURE;
  return 0;
}

int32_t runPageSetup(PRINTDLGA& pd, QWidget* owner, QPrinter& printer) {
  QPageSetupDialog setup(&printer, owner);
  setup.setObjectName("pageSetupDialog");
  if (brisola::comdlg::runModal(setup, owner) != QDialog::Accepted) return 0;
  returnDeviceContext(pd, printer);
  return 1;
}

}  // namespace

int32_t PrintDlgA(LPPRINTDLGA pd) {
  using namespace brisola::comdlg;
  QWidget* owner = nullptr;
  if (!openRecord(pd, tracePrintRecord, check, owner)) return 0;
  uint32_t error = 0;
  std::unique_ptr<QPrinter> printer = startingPrinter(*pd, error);
  if (error != 0) {
    setExtendedError(error);
    return 0;
  }

  // Tested before PD_PRINTSETUP, so a record with both flags gets the default printer and no
  // dialog.
  if (pd->Flags & PD_RETURNDEFAULT) {
    returnDeviceContext(*pd, *printer);
    return 1;
  }
  if (pd->Flags & PD_PRINTSETUP) return runPageSetup(*pd, owner, *printer);

  // The dialog holds a bare pointer to the printer, which is declared earlier and so destroyed
  // later.
  QPrintDialog dialog(printer.get(), owner);
  dialog.setObjectName("printDialog");
  const Offered offered = configure(dialog, *printer, *pd);
  // Qt's dialog keeps its page boxes usable without the page-range option; once it is up,
  // they are switched off where the caller offers no range.
  if (!offered.pageRange)
    QTimer::singleShot(0, &dialog, [&dialog] {
      // The timer fires inside the event loop that runModal() starts, and naming the dialog as its
      // context drops the call if the dialog is gone. A name this dialog lacks finds null and is
      // passed over.
      for (const char* name : {"printRange", "from", "to", "pagesRadioButton", "pagesLineEdit"})
        if (auto* part = dialog.findChild<QWidget*>(name)) part->setEnabled(false);
    });
  if (runModal(dialog, owner) != QDialog::Accepted) return 0;
  writeChoice(*pd, dialog, *printer, offered);
  return 1;
}
