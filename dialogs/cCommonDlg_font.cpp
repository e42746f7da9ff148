// The font dialog of the dialog object: ShowFont.
#include <QWidget>
#include <cstring>

#include "dialogs/cCommonDlg.h"
#include "dialogs/font_size.h"
#include "dialogs/global_block.h"
#include "dialogs/unicode_text.h"
#include "platform/comdlg/commdlg.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/text_codec.h"
#include "platform/runtime/runtime_errors.h"

namespace {

// The vertical resolution of the owner's device context.
int32_t ownerDpi(QWidget* form) {
  if (form == nullptr) throw brisola::runtime::ObjectNotSetError();
  return GetDeviceCaps(brisola::gdi::deviceContextOf(form), LOGPIXELSY);
}

// FontName padded with NULs and cut to 32 characters, in the code page, into the 32-byte
// field. A name longer than the field ends at its last whole character, without a NUL.
void fillFaceName(LOGFONTA& font, const std::string& name) {
  // Padding before the cut makes the text 32 characters whatever the name: "Arial" becomes 5
  // letters and 27 NULs.
  std::string text =
      brisola::dialogs::utf16Left(name + std::string(LF_FACESIZE, '\0'), LF_FACESIZE);
  std::string ansi = brisola::kernel::toAnsi(text);
  // The second cut counts bytes, since 32 characters of two bytes each would need 64. Bytes not
  // copied stay zero from the caller's initialisation.
  std::memcpy(font.lfFaceName, ansi.data(), brisola::kernel::utf8CutLength(ansi, LF_FACESIZE));
}

}  // namespace

void cCommonDlg::ShowFont() {
  LOGFONTA font{};
  font.lfWeight = FontBold_ != kFalse ? 700 : 400;
  font.lfItalic = FontItalic_ != kFalse ? 1 : 0;
  font.lfUnderline = FontUnderline_ != kFalse ? 1 : 0;
  font.lfStrikeOut = FontStrikethru_ != kFalse ? 1 : 0;
  fillFaceName(font, FontName_);
  font.lfHeight = brisola::dialogs::fontHeightFromSize(FontSize_, ownerDpi(Form_.data()));

  auto block = brisola::dialogs::GlobalBlock::lock(sizeof font);
  if (!block) return;
  RtlMoveMemory(block->address(), &font, sizeof font);

  CHOOSEFONTA cf{};
  cf.lStructSize = CHOOSEFONT_SIZE;
  cf.hwndOwner = ownerHandle();
  cf.hDC = 0;
  cf.lpLogFont = static_cast<LOGFONTA*>(block->address());
  // The added flag makes the dialog start from the font in the block; without it the current
  // properties would not be preselected.
  cf.Flags = static_cast<uint32_t>(flags_) | CF_INITTOLOGFONTSTRUCT;
  cf.rgbColors = static_cast<COLORREF>(Color_);
  cf.nSizeMin = Min_;
  cf.nSizeMax = Max_;

  if (ChooseFontA(&cf) == 0) {
    ErrNumber_ = static_cast<int32_t>(CommDlgExtendedError());
    CancelButton_ = kTrue;
  } else {
    CancelButton_ = kFalse;
  }
  // Copied out before the reset, because the block's memory must not be read after its release.
  RtlMoveMemory(&font, block->address(), sizeof font);
  block.reset();

  // Cancelling clears the font properties instead of restoring what the caller had set.
  if (CancelButton_ != kFalse) {
    FontBold_ = FontItalic_ = FontStrikethru_ = FontUnderline_ = kFalse;
    FontName_.clear();
    FontSize_ = 0;
    Color_ = 0;
    return;
  }
  // A weight of 600 counts as bold and goes back in as 700 next time; 400 does not.
  FontBold_ = toBoolean(font.lfWeight >= 500);
  FontItalic_ = toBoolean(font.lfItalic != 0);
  // A face name filling all 32 bytes has no NUL, so the search is bounded.
  FontName_ = brisola::kernel::fromAnsi(
      std::string_view(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)));
  // Form_ is read again because the owner can be destroyed while the modal dialog runs; ownerDpi
  // then throws.
  FontSize_ = brisola::dialogs::fontSizeFromHeight(font.lfHeight, ownerDpi(Form_.data()));
  FontStrikethru_ = toBoolean(font.lfStrikeOut != 0);
  Color_ = static_cast<int32_t>(cf.rgbColors);
  FontUnderline_ = toBoolean(font.lfUnderline != 0);
}
