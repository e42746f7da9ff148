// ShowColor with Qt's real colour dialog, answered by the driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QWidget>

#include "dialogs/cCommonDlg.h"
#include "platform/comdlg/commdlg.h"
#include "platform/comdlg/dialog_trace.h"
#include "platform/kernel/global_memory.h"
#include "platform/runtime/runtime_errors.h"
#include "tests/support/dialog_driver.h"

namespace {

using brisola::test::DialogDriver;

// Gives null when the dialog holds no colour widget, which lets a step recognise a dialog of
// another kind.
QColorDialog* colours(QWidget* dialog) { return dialog->findChild<QColorDialog*>(); }

// Builds a step that notes the custom colours on offer, picks a colour and presses OK. The slots
// are read before the step changes slot 3, so the vector shows what the call itself offered. The
// vector is held by pointer and must outlive the dialog.
DialogDriver::Step choose(QColor colour, std::vector<QColor>* offeredCustom = nullptr) {
  return [colour, offeredCustom](QWidget* dialog) {
    if (QColorDialog* body = colours(dialog)) {
      if (offeredCustom != nullptr)
        for (int i = 0; i < QColorDialog::customCount(); ++i)
          offeredCustom->push_back(QColorDialog::customColor(i));
      body->setCurrentColor(colour);
      // The user defines a custom colour, which the next call must not offer again.
      QColorDialog::setCustomColor(3, Qt::darkGreen);
      static_cast<QDialog*>(dialog)->accept();
    } else {
      // Closing a dialog that has no colour widget lets the modal call return, so a wrong dialog
      // fails the test's checks instead of hanging it.
      static_cast<QDialog*>(dialog)->reject();
    }
  };
}

class ColorDialog : public ::testing::Test {
 protected:
  void SetUp() override { dlg_.Form(&owner_); }
  // The injected failures and the trace are global to the process. Left in place, they would reach
  // later tests, and the trace would still refer to locals of a finished test.
  void TearDown() override {
    brisola::kernel::failNextGlobalAllocs(0);
    brisola::kernel::failNextGlobalLocks(0);
    brisola::comdlg::setColorRecordTrace({});
  }
  QWidget owner_;
  cCommonDlg dlg_;
};

// The first round's step turns slot 3 dark green. The second round would see that green if
// ShowColor did not fill the slots with white before each dialog.
TEST_F(ColorDialog, ChoiceComesBackAsBGRAndEveryCallOffersSixteenWhiteSlots) {
  for (int call = 0; call < 2; ++call) {
    std::vector<QColor> offered;
    DialogDriver driver;
    driver.then(choose(QColor(0x12, 0x34, 0x56), &offered));
    dlg_.ShowColor();
    ASSERT_TRUE(driver.allStepsRan());
    // Red sits in the lowest byte: 0x12 + (0x34 << 8) + (0x56 << 16) gives 0x563412.
    EXPECT_EQ(dlg_.Color(), 0x563412);
    EXPECT_FALSE(dlg_.CancelButton());
    ASSERT_EQ(offered.size(), 16u);
    for (const QColor& c : offered) EXPECT_EQ(c, QColor(Qt::white)) << "call " << call;
  }
}

TEST_F(ColorDialog, RecordCarriesColourFlagsOwnerInstanceAndTemplateName) {
  CHOOSECOLORA seen{};
  std::vector<COLORREF> table;
  std::string templateName;
  // The record only points to its table and template name, so both are copied while the call is
  // still running.
  brisola::comdlg::setColorRecordTrace([&](const CHOOSECOLORA& cc) {
    seen = cc;
    table.assign(cc.lpCustColors, cc.lpCustColors + 16);
    templateName = cc.lpTemplateName;
  });
  dlg_.Color(static_cast<int32_t>(0xFF0000FF));  // any 32-bit value passes unchanged
  dlg_.flags(CC_RGBINIT | CC_FULLOPEN);
  DialogDriver driver;
  driver.then(DialogDriver::reject());
  dlg_.ShowColor();
  // Nine fields of four bytes each: the size of the record in its 32-bit layout, which does not
  // grow with the pointers of the host.
  EXPECT_EQ(seen.lStructSize, 36u);
  EXPECT_EQ(seen.hwndOwner, brisola::comdlg::hwndOf(&owner_));
  EXPECT_NE(seen.hInstance, 0u);
  EXPECT_EQ(seen.rgbResult, 0xFF0000FFu);
  EXPECT_EQ(seen.Flags, CC_RGBINIT | CC_FULLOPEN) << "no bit of its own";
  EXPECT_EQ(templateName, "0");
  EXPECT_EQ(table, std::vector<COLORREF>(16, 0xFFFFFF));
}

// Here CancelError has no influence, whereas for ShowOpen it decides whether a cancel is reported.
TEST_F(ColorDialog, CancelKeepsColourSetsCancelButtonWhateverCancelError) {
  for (bool cancelError : {false, true}) {
    dlg_.CancelError(cancelError);
    dlg_.Color(0x00AA55);
    DialogDriver driver;
    driver.then(DialogDriver::reject());
    dlg_.ShowColor();
    EXPECT_EQ(dlg_.Color(), 0x00AA55);
    EXPECT_TRUE(dlg_.CancelButton());
    EXPECT_EQ(dlg_.ErrNumber(), 0);
  }
}

TEST_F(ColorDialog, FailureCodeOutlivesALaterSuccessAndActionIsLeftAlone) {
  dlg_.Action(7);
  dlg_.flags(CC_ENABLEHOOK);  // a hook asked for, none given: the library refuses
  // No driver is needed, because the refusal comes before a dialog is shown.
  dlg_.ShowColor();
  EXPECT_TRUE(dlg_.CancelButton());
  EXPECT_EQ(dlg_.ErrNumber(), static_cast<int32_t>(CDERR_NOHOOK));

  dlg_.flags(0);
  DialogDriver driver;
  driver.then(choose(Qt::red));
  dlg_.ShowColor();
  EXPECT_FALSE(dlg_.CancelButton());
  EXPECT_EQ(dlg_.Color(), 0x0000FF);
  EXPECT_EQ(dlg_.ErrNumber(), static_cast<int32_t>(CDERR_NOHOOK)) << "not cleared";
  // 7 is a value that ShowColor has no reason to write, so a stored 3 would be noticed.
  EXPECT_EQ(dlg_.Action(), 7);
}

TEST_F(ColorDialog, MemoryFailureShowsNoDialogAndChangesNothing) {
  // The count is a baseline, since blocks may be alive before the test starts.
  const size_t blocks = brisola::kernel::liveGlobalBlocks();
  dlg_.flags(CC_ENABLEHOOK);
  dlg_.ShowColor();  // leaves CancelButton true and an error to see unchanged
  dlg_.Color(0x123456);
  for (int lockFails : {0, 1}) {
    // The first round fails the allocation, the second lets it succeed and fails the lock, the
    // case in which a block already exists and has to be freed.
    brisola::kernel::failNextGlobalAllocs(lockFails ? 0 : 1);
    brisola::kernel::failNextGlobalLocks(lockFails);
    DialogDriver driver;
    dlg_.ShowColor();
    // Pending events are run first, so that a dialog opened late is counted too.
    QApplication::processEvents();
    EXPECT_EQ(driver.unexpectedDialogs(), 0);
    EXPECT_EQ(dlg_.Color(), 0x123456);
    EXPECT_TRUE(dlg_.CancelButton());
    EXPECT_EQ(dlg_.ErrNumber(), static_cast<int32_t>(CDERR_NOHOOK));
    EXPECT_EQ(brisola::kernel::liveGlobalBlocks(), blocks) << "the block is freed";
  }
}

TEST_F(ColorDialog, NoFormRaisesToTheCallerAndFreesTheBlock) {
  cCommonDlg orphan;
  const size_t blocks = brisola::kernel::liveGlobalBlocks();
  EXPECT_THROW(orphan.ShowColor(), brisola::runtime::ObjectNotSetError);
  EXPECT_THROW(orphan.Action(3), brisola::runtime::ObjectNotSetError);
  // The number is stored before the dialog is tried, so it survives the exception.
  EXPECT_EQ(orphan.Action(), 3);
  EXPECT_EQ(brisola::kernel::liveGlobalBlocks(), blocks);
}

TEST_F(ColorDialog, ActionThreeRunsTheColourDialog) {
  DialogDriver driver;
  driver.then(choose(Qt::blue));
  dlg_.Action(3);
  EXPECT_TRUE(driver.allStepsRan());
  // Pure blue fills the highest of the three colour bytes.
  EXPECT_EQ(dlg_.Color(), 0xFF0000);
  EXPECT_EQ(dlg_.Action(), 3);
}

}  // namespace
