#pragma once
// Test seam: sees each colour, font and printer record as it reaches its dialog function,
// before anything is checked or shown. An empty function stops the tracing.
// UI thread only.

#include <functional>

struct CHOOSECOLORA;
struct CHOOSEFONTA;
struct PRINTDLGA;

namespace brisola::comdlg {

void setColorRecordTrace(std::function<void(const CHOOSECOLORA&)> sink);
void setFontRecordTrace(std::function<void(const CHOOSEFONTA&)> sink);
void setPrintRecordTrace(std::function<void(const PRINTDLGA&)> sink);

// Called by the dialog functions.
void traceColorRecord(const CHOOSECOLORA& record);
void traceFontRecord(const CHOOSEFONTA& record);
void tracePrintRecord(const PRINTDLGA& record);

}  // namespace brisola::comdlg
