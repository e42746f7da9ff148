#pragma once
// cCommonDlg, the dialog object: a reusable go-between from a window to the common dialogs
// (file open and save, colour, font, printer) and the two help viewers. The caller sets
// properties, calls a Show operation (or sets Action), then reads the choice and the outcome
// (CancelButton, ErrNumber, ErrDescription). The object raises no error of its own and has no
// window: every dialog is owned by the window given in Form.
//
// Properties are plain stored values: setters store without checks, getters return what was
// stored. Texts are Unicode (UTF-8); booleans are kept 16 bits wide, True -1 and False 0.
// The public members are declared in the order of their interface slots; where a property
// has both accessors they stand in the slot's order.
//
// UI thread only. The Show operations are modal: they return when the dialog has closed, and
// the window's other events are delivered meanwhile by the dialog's own event loop.

#include <QPointer>
#include <cstdint>
#include <string>

class QWidget;

class cCommonDlg {
 public:
  // The initial values: see the field list below.
  cCommonDlg();

  // ---- File dialogs (cCommonDlg_file.cpp) ----------------------------------------------
  void Filter(const std::string& strNewFilter);  // 1 (also builds strDlgFilter)
  std::string Filter() const;
  void flags(int32_t lngNewFlags);                         // 2
  void DialogTitle(const std::string& strNewDialogTitle);  // 3
  void ShowOpen();                                         // 4
  void ShowSave();                                         // 5
  void MaxFileSize(int32_t lngNewMaxFileSize);             // 6
  void InitDir(const std::string& strNewInitDir);          // 7
  std::string FileName() const;                            // 8
  void FileName(const std::string& strNewFileName);
  void FilterIndex(int16_t intNewFilterIndex);           // 9
  void DefaultExt(const std::string& strNewDefaultExt);  // 10
  void FileTitle(const std::string& strNewFileTitle);    // 11

  // ---- Colour dialog -------------------------------------------------------------------
  void ShowColor();       // 12  (cCommonDlg_color.cpp)
  int32_t Color() const;  // 13
  void Color(int32_t lngNewColor);

  // ---- Font dialog ---------------------------------------------------------------------
  void ShowFont();        // 14  (cCommonDlg_font.cpp)
  bool FontBold() const;  // 15
  void FontBold(bool blnNewFontBold);
  bool FontItalic() const;  // 16
  void FontItalic(bool blnNewFontItalic);
  std::string FontName() const;  // 17
  void FontName(const std::string& strNewFontName);
  int16_t FontSize() const;  // 18
  void FontSize(int16_t intNewFontSize);
  bool FontStrikethru() const;  // 19
  void FontStrikethru(bool blnNewFontStrikethru);
  bool FontUnderline() const;  // 20
  void FontUnderline(bool blnNewFontUnderline);
  int32_t Max() const;  // 21
  void Max(int32_t lngNewMax);
  int32_t Min() const;  // 22
  void Min(int32_t lngNewMin);

  // ---- Printer dialog ------------------------------------------------------------------
  void ShowPrinter();      // 23  (cCommonDlg_printer.cpp)
  int32_t ToPage() const;  // 24
  void ToPage(int32_t lngNewToPage);
  int32_t Copies() const;  // 25
  void Copies(int32_t lngNewCopies);
  int32_t PrinterDefault() const;  // 26
  void PrinterDefault(int32_t lngNewPrinterDefault);
  int32_t hdc() const;  // 27
  void hdc(int32_t lngNewhDC);
  int32_t FromPage() const;  // 28
  void FromPage(int32_t lngNewFromPage);

  // ---- Help viewers --------------------------------------------------------------------
  void ShowHelp();               // 29  (cCommonDlg_help.cpp)
  std::string HelpFile() const;  // 30
  void HelpFile(const std::string& strNewHelpFile);
  int32_t HelpCommand() const;  // 31
  void HelpCommand(int32_t lngNewHelpCommand);
  int32_t HelpContext() const;  // 32
  void HelpContext(int32_t lngNewHelpContext);
  std::string HelpKey() const;  // 33
  void HelpKey(const std::string& strNewHelpKey);
  void ShowHtmlHelp();  // 34  (cCommonDlg_help.cpp)
  std::string HtmlHelpFile() const;  // 35
  void HtmlHelpFile(const std::string& strNewHtmlHelpFile);
  int32_t HtmlHelpCommand() const;  // 36
  void HtmlHelpCommand(int32_t lngNewHtmlHelpCommand);
  int32_t HtmlHelpContext() const;  // 37
  void HtmlHelpContext(int32_t lngNewHtmlHelpContext);
  std::string HtmlHelpKey() const;  // 38
  void HtmlHelpKey(const std::string& strNewHtmlHelpKey);

  // ---- Owner and outcome (cCommonDlg.cpp) ----------------------------------------------
  // 39: the owner of every dialog. The object holds a guarded reference: a window destroyed
  // meanwhile reads as none.
  QWidget* Form() const;
  void Form(QWidget* NewForm);
  bool CancelError() const;  // 40
  void CancelError(bool blnNewCancelErr);
  int16_t Action() const;  // 41
  // Stores the number and runs the dialog of that number, 1 to 6 (cCommonDlg_action.cpp).
  void Action(int16_t intNewAction);
  bool CancelButton() const;           // 42
  std::string ErrDescription() const;  // 43 (err_description.cpp)
  int32_t ErrNumber() const;           // 44

 private:
  friend struct cCommonDlgInspector;  // tests only: reads the internal fields

  using Boolean = int16_t;  // True -1, False 0
  static constexpr Boolean kTrue = -1;
  static constexpr Boolean kFalse = 0;
  static Boolean toBoolean(bool value) { return value ? kTrue : kFalse; }

  // kind 1 open, 2 save. Traps the run-time errors: the call then ends quietly.
  void ShowFileDlg(int16_t kind);
  // The owner's window handle; raises ObjectNotSetError when Form holds no window.
  uintptr_t ownerHandle() const;

  // Fields, in the order of the property store.
  std::string HtmlHelpFile_;
  int32_t HtmlHelpCommand_ = 0;
  int32_t HtmlHelpContext_ = 0;
  std::string HtmlHelpKey_;
  QPointer<QWidget> Form_;
  int32_t lngDlgResult = 0;
  int32_t ErrNumber_ = 0;
  Boolean CancelButton_ = kFalse;
  int16_t Action_ = 0;
  Boolean CancelError_ = kFalse;
  std::string strDlgFilter;
  std::string Filter_;
  int32_t MaxFileSize_ = 255;
  std::string DialogTitle_;
  std::string InitDir_;
  std::string FileName_;
  int16_t FilterIndex_ = 0;
  int32_t flags_ = 0;
  std::string DefaultExt_;
  std::string FileTitle_;
  int32_t Color_ = 0;
  Boolean FontBold_ = kFalse;
  Boolean FontItalic_ = kFalse;
  std::string FontName_;
  int16_t FontSize_ = 0;
  Boolean FontStrikethru_ = kFalse;
  Boolean FontUnderline_ = kFalse;
  int32_t Max_ = 0;
  int32_t Min_ = 0;
  int32_t hdc_ = 0;
  int32_t FromPage_ = 0;
  int32_t ToPage_ = 0;
  int32_t Copies_ = 0;
  int32_t PrinterDefault_ = 0;
  std::string HelpFile_;
  int32_t HelpCommand_ = 0;
  int32_t HelpContext_ = 0;
  std::string HelpKey_;
};
