// PLACEHOLDERS for branch dialogs-more: the colour, font and printer dialogs, the help viewers
// and the Action dispatcher. Each does nothing yet (Action set only stores its number); the
// branch that builds them replaces this file with their own files.
#include "dialogs/cCommonDlg.h"

void cCommonDlg::ShowColor() {}
void cCommonDlg::ShowFont() {}
void cCommonDlg::ShowPrinter() {}
void cCommonDlg::ShowHelp() {}
void cCommonDlg::ShowHtmlHelp() {}
void cCommonDlg::Action(int16_t intNewAction) { Action_ = intNewAction; }
