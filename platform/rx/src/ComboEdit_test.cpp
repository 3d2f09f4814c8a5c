/*
 * Drives the combo edit with simulated mouse, keyboard and clipboard input on a shown form. The
 * fixture counts button clicks; the second test puts its own handler in place of the counter.
 */
#include "rx/ComboEdit.h"

#include <gtest/gtest.h>

#include "vcl/Forms.h"
#include "vcl/Input.h"

namespace {

class ComboEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        // The form is the owner and parent, so the fixture holds a plain pointer to the edit.
        edit = new TComboEdit(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(0, 0, 121, 21);  // the button covers x 100..120
        edit->SetOnButtonClick(TNotifyEvent::From([this](TObject*) { ++clicks; }));
        form->Show();
    }
    ComponentPtr<TForm> form;
    TComboEdit* edit = nullptr;
    int clicks = 0;
};

TEST_F(ComboEditTest, ButtonRunsOnClickOrClickKey) {
    Input::Click(edit, 0, 110, 5);
    EXPECT_EQ(clicks, 1);
    // One pixel left of the button: 121 - 21 = 100 is its first column.
    Input::Click(edit, 0, 99, 5);  // the edit part
    EXPECT_EQ(clicks, 1);
    Input::MouseDown(edit, TMouseButton::mbLeft, 0, 110, 5);
    Input::MouseUp(edit, TMouseButton::mbLeft, 0, 50, 5);  // released off the button
    EXPECT_EQ(clicks, 1);
    // The key calls name no control, so the edit needs the focus to receive them.
    edit->SetFocus();
    Input::KeyDown(VK_DOWN, ssAlt);
    EXPECT_EQ(clicks, 2);
    // Without Alt the key no longer equals the click key.
    Input::KeyDown(VK_DOWN);
    EXPECT_EQ(clicks, 2);
    edit->SetEnabled(false);
    edit->ButtonClick();
    EXPECT_EQ(clicks, 2);
}

TEST_F(ComboEditTest, WithoutDirectInputOnlyCodeChangesTheText) {
    edit->SetDirectInput(false);
    // The handler's SetText gets through although typing and pasting were refused just before.
    edit->SetOnButtonClick(TNotifyEvent::From([this](TObject*) { edit->SetText("chosen"); }));
    Input::TypeText(edit, "typed");
    Input::Paste(edit, "pasted");
    EXPECT_EQ(edit->Text(), "");
    Input::Click(edit, 0, 110, 5);
    EXPECT_EQ(edit->Text(), "chosen");
}

}  // namespace
