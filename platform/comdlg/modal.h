#pragma once
// A dialog run modally over its owner, as the dialog functions show theirs. When it closes,
// its owner has the keyboard again, as a modal dialog's owner does once it ends; without a
// window manager to hand it back, the keyboard would stay with no window.
// UI thread only.

class QDialog;
class QWidget;

namespace brisola::comdlg {

// QDialog::exec() of 'dialog'; 'owner' may be null (an unowned dialog).
int runModal(QDialog& dialog, QWidget* owner);

}  // namespace brisola::comdlg
