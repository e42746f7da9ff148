#pragma once
// Reads the dialog object's internal fields, which no property returns.
#include "dialogs/cCommonDlg.h"

struct cCommonDlgInspector {
  static const std::string& strDlgFilter(const cCommonDlg& dialog) { return dialog.strDlgFilter; }
  static int32_t lngDlgResult(const cCommonDlg& dialog) { return dialog.lngDlgResult; }
  static const std::string& FileTitle(const cCommonDlg& dialog) { return dialog.FileTitle_; }
};
