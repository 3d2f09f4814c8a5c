/*
 * Drives the two button types through a shown form and simulated input, checking kind defaults,
 * closing by key or click, and group behaviour. The fixture builds a fresh form for each test and
 * Add places new controls on it; the modal test builds its own dialog and scripts it through a
 * host.
 */
#include "vcl/Buttons.h"

#include <gtest/gtest.h>

#include "vcl/ActnList.h"
#include "vcl/Input.h"
#include "vcl/TestHost.h"

namespace {

class ButtonsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->Show();
    }
    template <class T>
    T* Add() {
        // The form is both owner and parent, so the tests keep raw pointers and do not delete
        // them.
        auto* c = new T(form.get());
        c->SetParent(form.get());
        return c;
    }
    ComponentPtr<TForm> form;
};

TEST_F(ButtonsTest, BitBtnKindSetsDefaultCancelModalResultAndCaption) {
    struct Case {
        TBitBtnKind kind;
        bool isDefault, isCancel;
        TModalResult result;
        const char* caption;
    };
    const Case cases[] = {
        {bkOK, true, false, mrOk, "确定"},           {bkCancel, false, true, mrCancel, "取消"},
        {bkYes, true, false, mrYes, "是(&Y)"},       {bkNo, false, true, mrNo, "否(&N)"},
        {bkClose, false, false, mrNone, "关闭(&C)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto* b = Add<TBitBtn>();
        b->SetKind(c.kind);
        EXPECT_EQ(b->Default(), c.isDefault);
        EXPECT_EQ(b->Cancel(), c.isCancel);
        EXPECT_EQ(b->ModalResult(), c.result);
        EXPECT_EQ(b->Caption(), c.caption);
    }
    // While loading, a designed caption wins over the kind's.
    auto* loaded = Add<TBitBtn>();
    // The caption is set before the kind, because SetKind keeps a caption only if one is already
    // there while loading.
    loaded->SetLoading(true);
    loaded->SetCaption("关闭");
    loaded->SetKind(bkCancel);
    loaded->SetLoading(false);
    EXPECT_EQ(loaded->Caption(), "关闭");
    EXPECT_TRUE(loaded->Cancel());
}

TEST_F(ButtonsTest, CancelBitBtnClosesAModalDialogWithEsc) {
    TScriptedHost host;
    ComponentPtr<TForm> dlg(new TForm(nullptr));
    auto* cancel = new TBitBtn(dlg.get());
    cancel->SetParent(dlg.get());
    cancel->SetKind(bkCancel);
    auto* edit = new TEdit(dlg.get());
    edit->SetParent(dlg.get());
    // The script is handed over before ShowModal, which returns only once the dialog has closed.
    // The edit takes the focus so that Esc has to reach the button from another control.
    host.ExpectDialog("TForm", [&](TCustomForm&) {
        edit->SetFocus();
        Input::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    EXPECT_TRUE(host.Problems().empty());
}

TEST_F(ButtonsTest, CloseBitBtnClosesItsFormWithoutClicking) {
    auto* close = Add<TBitBtn>();
    close->SetKind(bkClose);
    int clicks = 0;
    close->SetOnClick(TNotifyEvent::From([&](TObject*) { ++clicks; }));
    ASSERT_TRUE(form->Visible());
    Input::Click(close);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonsTest, SpeedButtonsOfAGroupStayDownOneAtATime) {
    auto* a = Add<TSpeedButton>();
    auto* b = Add<TSpeedButton>();
    auto* loose = Add<TSpeedButton>();
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    int clicks = 0;
    b->SetOnClick(TNotifyEvent::From([&](TObject*) { ++clicks; }));
    loose->SetDown(true);
    EXPECT_FALSE(loose->Down());  // only a grouped button goes down
    Input::Click(a);
    Input::Click(b);
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(b->Down());
    Input::Click(b);
    EXPECT_TRUE(b->Down());  // the last one stays down
    b->SetAllowAllUp(true);
    Input::Click(b);
    EXPECT_FALSE(b->Down());
    // Three clicks on b count: the one that puts it down, the one that leaves it down and the one
    // that raises it.
    EXPECT_EQ(clicks, 3);
    // A speed button never takes the focus.
    EXPECT_EQ(form->ActiveControl(), nullptr);
}

}  // namespace
