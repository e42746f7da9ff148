// The action dispatcher of the dialog object: Action set runs the dialog of its number.
#include "dialogs/cCommonDlg.h"

void cCommonDlg::Action(int16_t intNewAction) {
  Action_ = intNewAction;
  switch (intNewAction) {
    case 1:
      ShowOpen();
      break;
    case 2:
      ShowSave();
      break;
    case 3:
      ShowColor();
      break;
    case 4:
      ShowFont();
      break;
    case 5:
      ShowPrinter();
      break;
    case 6:
      ShowHelp();
      break;
    default:
      break;  // any other number only stores it
  }
}
