/*
 * Holds one replaceable sink per record type; a trace call passes the dialog's own record, not a
 * copy, to the sink and returns when the sink does.
 */
#include "platform/comdlg/dialog_trace.h"

namespace brisola::comdlg {
namespace {

std::function<void(const CHOOSECOLORA&)> colorSink;
std::function<void(const CHOOSEFONTA&)> fontSink;
std::function<void(const PRINTDLGA&)> printSink;

}  // namespace

void setColorRecordTrace(std::function<void(const CHOOSECOLORA&)> sink) {
  colorSink = std::move(sink);
}
void setFontRecordTrace(std::function<void(const CHOOSEFONTA&)> sink) {
  fontSink = std::move(sink);
}
void setPrintRecordTrace(std::function<void(const PRINTDLGA&)> sink) {
  printSink = std::move(sink);
}

void traceColorRecord(const CHOOSECOLORA& record) {
  // Calling an empty std::function throws, so this test is what lets dialogs run with no sink set.
  if (colorSink) colorSink(record);
}
void traceFontRecord(const CHOOSEFONTA& record) {
  if (fontSink) fontSink(record);
}
void tracePrintRecord(const PRINTDLGA& record) {
  if (printSink) printSink(record);
}

}  // namespace brisola::comdlg
