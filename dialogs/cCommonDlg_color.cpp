// The colour dialog of the dialog object: ShowColor.
#include <array>

#include "dialogs/cCommonDlg.h"
#include "dialogs/global_block.h"
#include "platform/comdlg/commdlg.h"
#include "platform/kernel/module_instance.h"
#include "platform/kernel/text_codec.h"

// Runs the colour dialog from Color, flags and Form, then stores the colour left in the structure
// back into Color, whatever the outcome. The structure only points at the custom colours, so the
// global block holding them must stay locked until ChooseColorA returns.
void cCommonDlg::ShowColor() {
  CHOOSECOLORA cc{};
  // Every call offers sixteen white custom colours; what the user defines is not kept.
  std::array<COLORREF, 16> customColours;
  customColours.fill(0xFFFFFF);

  auto block = brisola::dialogs::GlobalBlock::lock(sizeof customColours);
  // Without the block no dialog opens and the outcome fields keep their earlier values.
  if (!block) return;
  RtlMoveMemory(block->address(), customColours.data(), sizeof customColours);

  const std::string templateName = brisola::kernel::toAnsi("0");
  cc.lStructSize = CHOOSECOLOR_SIZE;
  cc.hwndOwner = ownerHandle();
  cc.hInstance = brisola::kernel::programInstance();
  cc.rgbResult = static_cast<COLORREF>(Color_);
  cc.lpCustColors = static_cast<COLORREF*>(block->address());
  cc.Flags = static_cast<uint32_t>(flags_);
  cc.lCustData = 0;
  cc.lpfnHook = nullptr;
  cc.lpTemplateName = templateName.c_str();

  lngDlgResult = ChooseColorA(&cc);
  if (lngDlgResult == 0) {
    ErrNumber_ = static_cast<int32_t>(CommDlgExtendedError());
    CancelButton_ = kTrue;
  } else {
    CancelButton_ = kFalse;
  }
  block.reset();
  Color_ = static_cast<int32_t>(cc.rgbResult);
}
