// The property store of the dialog object: creation, the plain accessors, the owner and the
// outcome fields. The dialogs themselves live in their own files.
#include "dialogs/cCommonDlg.h"

#include <QWidget>

#include "dialogs/err_description.h"
#include "platform/comdlg/window_handle.h"
#include "platform/kernel/current_directory.h"
#include "platform/runtime/runtime_errors.h"

// Holds the settings and results that the Show operations share: a caller fills them through the
// setters, a dialog copies them into its native structure, and the getters then read back the
// choice and outcome. Setters check nothing, so a bad value shows only when a dialog uses it. The
// constructor's filter list is joined piece by piece because its NULs separate description from
// pattern, and a plain literal would end at the first one. Filter itself stays empty while that
// default list is in use.
cCommonDlg::cCommonDlg()
    : strDlgFilter(std::string("All Files (*.*)") + '\0' + "*.*" + '\0'),
      MaxFileSize_(255),
      DialogTitle_("Open File"),
      InitDir_(brisola::kernel::currentDirectory()),
      flags_(0),
      DefaultExt_(1, '\0'),
      FileTitle_(254, ' ') {
  CancelButton_ = kFalse;
  CancelError_ = kFalse;
}

// A null Form_ covers both a window never set and one destroyed since, because QPointer clears
// itself; the check keeps hwndOf from receiving null.
uintptr_t cCommonDlg::ownerHandle() const {
  if (Form_.isNull()) throw brisola::runtime::ObjectNotSetError();
  return brisola::comdlg::hwndOf(Form_.data());
}

// File properties (Filter set and the Show operations are in cCommonDlg_file.cpp).
std::string cCommonDlg::Filter() const { return Filter_; }
// The file, colour and font dialogs all read this one field, and the same bit means different
// things to each, so set it again before switching dialogs.
void cCommonDlg::flags(int32_t lngNewFlags) { flags_ = lngNewFlags; }
void cCommonDlg::DialogTitle(const std::string& strNewDialogTitle) {
  DialogTitle_ = strNewDialogTitle;
}
// Counts the closing NUL: 255 leaves room for 254 characters of path. A value below 1 ends
// ShowFileDlg before any dialog opens.
void cCommonDlg::MaxFileSize(int32_t lngNewMaxFileSize) { MaxFileSize_ = lngNewMaxFileSize; }
void cCommonDlg::InitDir(const std::string& strNewInitDir) { InitDir_ = strNewInitDir; }
std::string cCommonDlg::FileName() const { return FileName_; }
// Both the name first offered and the result. After a multiple choice it holds the folder and the
// names, separated by single NULs.
void cCommonDlg::FileName(const std::string& strNewFileName) { FileName_ = strNewFileName; }
// Sign-extended when passed on, so -1 becomes 4294967295. The filter the user ends on is not
// copied back here.
void cCommonDlg::FilterIndex(int16_t intNewFilterIndex) { FilterIndex_ = intNewFilterIndex; }
void cCommonDlg::DefaultExt(const std::string& strNewDefaultExt) { DefaultExt_ = strNewDefaultExt; }
// The length matters as well as the text, since it sizes the buffer that receives the chosen
// title: "abc" gives 4 characters with the NUL, the initial 254 spaces give 255.
void cCommonDlg::FileTitle(const std::string& strNewFileTitle) { FileTitle_ = strNewFileTitle; }

// Colour and font properties.
int32_t cCommonDlg::Color() const { return Color_; }
// Shared by the colour and font dialogs, in COLORREF order with red in the low byte: 255 is pure
// red. A cancelled ShowFont resets it to 0.
void cCommonDlg::Color(int32_t lngNewColor) { Color_ = lngNewColor; }
bool cCommonDlg::FontBold() const { return FontBold_ != kFalse; }
void cCommonDlg::FontBold(bool blnNewFontBold) { FontBold_ = toBoolean(blnNewFontBold); }
bool cCommonDlg::FontItalic() const { return FontItalic_ != kFalse; }
void cCommonDlg::FontItalic(bool blnNewFontItalic) { FontItalic_ = toBoolean(blnNewFontItalic); }
std::string cCommonDlg::FontName() const { return FontName_; }
void cCommonDlg::FontName(const std::string& strNewFontName) { FontName_ = strNewFontName; }
int16_t cCommonDlg::FontSize() const { return FontSize_; }
void cCommonDlg::FontSize(int16_t intNewFontSize) { FontSize_ = intNewFontSize; }
bool cCommonDlg::FontStrikethru() const { return FontStrikethru_ != kFalse; }
void cCommonDlg::FontStrikethru(bool blnNewFontStrikethru) {
  FontStrikethru_ = toBoolean(blnNewFontStrikethru);
}
bool cCommonDlg::FontUnderline() const { return FontUnderline_ != kFalse; }
void cCommonDlg::FontUnderline(bool blnNewFontUnderline) {
  FontUnderline_ = toBoolean(blnNewFontUnderline);
}
int32_t cCommonDlg::Max() const { return Max_; }
// Passed with Min as the font dialog's size limits, which it applies only when flags contains
// CF_LIMITSIZE.
void cCommonDlg::Max(int32_t lngNewMax) { Max_ = lngNewMax; }
int32_t cCommonDlg::Min() const { return Min_; }
void cCommonDlg::Min(int32_t lngNewMin) { Min_ = lngNewMin; }

// Printer properties.
int32_t cCommonDlg::ToPage() const { return ToPage_; }
void cCommonDlg::ToPage(int32_t lngNewToPage) { ToPage_ = lngNewToPage; }
int32_t cCommonDlg::Copies() const { return Copies_; }
void cCommonDlg::Copies(int32_t lngNewCopies) { Copies_ = lngNewCopies; }
int32_t cCommonDlg::PrinterDefault() const { return PrinterDefault_; }
void cCommonDlg::PrinterDefault(int32_t lngNewPrinterDefault) {
  PrinterDefault_ = lngNewPrinterDefault;
}
int32_t cCommonDlg::hdc() const { return hdc_; }
void cCommonDlg::hdc(int32_t lngNewhDC) { hdc_ = lngNewhDC; }
int32_t cCommonDlg::FromPage() const { return FromPage_; }
void cCommonDlg::FromPage(int32_t lngNewFromPage) { FromPage_ = lngNewFromPage; }

// Help properties.
std::string cCommonDlg::HelpFile() const { return HelpFile_; }
void cCommonDlg::HelpFile(const std::string& strNewHelpFile) { HelpFile_ = strNewHelpFile; }
int32_t cCommonDlg::HelpCommand() const { return HelpCommand_; }
void cCommonDlg::HelpCommand(int32_t lngNewHelpCommand) { HelpCommand_ = lngNewHelpCommand; }
int32_t cCommonDlg::HelpContext() const { return HelpContext_; }
void cCommonDlg::HelpContext(int32_t lngNewHelpContext) { HelpContext_ = lngNewHelpContext; }
std::string cCommonDlg::HelpKey() const { return HelpKey_; }
void cCommonDlg::HelpKey(const std::string& strNewHelpKey) { HelpKey_ = strNewHelpKey; }
std::string cCommonDlg::HtmlHelpFile() const { return HtmlHelpFile_; }
void cCommonDlg::HtmlHelpFile(const std::string& strNewHtmlHelpFile) {
  HtmlHelpFile_ = strNewHtmlHelpFile;
}
int32_t cCommonDlg::HtmlHelpCommand() const { return HtmlHelpCommand_; }
void cCommonDlg::HtmlHelpCommand(int32_t lngNewHtmlHelpCommand) {
  HtmlHelpCommand_ = lngNewHtmlHelpCommand;
}
int32_t cCommonDlg::HtmlHelpContext() const { return HtmlHelpContext_; }
void cCommonDlg::HtmlHelpContext(int32_t lngNewHtmlHelpContext) {
  HtmlHelpContext_ = lngNewHtmlHelpContext;
}
std::string cCommonDlg::HtmlHelpKey() const { return HtmlHelpKey_; }
void cCommonDlg::HtmlHelpKey(const std::string& strNewHtmlHelpKey) {
  HtmlHelpKey_ = strNewHtmlHelpKey;
}

// Owner and outcome.
QWidget* cCommonDlg::Form() const { return Form_.data(); }
void cCommonDlg::Form(QWidget* NewForm) { Form_ = NewForm; }
bool cCommonDlg::CancelError() const { return CancelError_ != kFalse; }
// Raises nothing: in ShowFileDlg it decides whether a dialog that returns 0 sets CancelButton and
// clears FileName. ShowColor and ShowFont set CancelButton without consulting it.
void cCommonDlg::CancelError(bool blnNewCancelErr) { CancelError_ = toBoolean(blnNewCancelErr); }
// ShowFileDlg also writes this, 1 for open and 2 for save, even when called directly; ShowColor
// and ShowFont leave it alone.
int16_t cCommonDlg::Action() const { return Action_; }
bool cCommonDlg::CancelButton() const { return CancelButton_ != kFalse; }
int32_t cCommonDlg::ErrNumber() const { return ErrNumber_; }
// Worked out from the current number at each call, so text and number cannot disagree.
std::string cCommonDlg::ErrDescription() const {
  return brisola::dialogs::errorDescription(ErrNumber_);
}
