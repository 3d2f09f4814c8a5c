/*
 * Exercises forms, modal dialogs, actions, shortcuts, menus, snapshots and component lookup
 * in-process, checking state through the public calls. A test that expects dialogs or message
 * boxes creates a TScriptedHost first and queues its expectations; a queued dialog callback then
 * runs inside ShowModal and has to settle the modal result before it returns. Components made with
 * plain new belong to the owner passed to them, while ComponentPtr holds the roots. Application
 * and Screen are shared between tests, so a test that sets the main form or title clears it again.
 * Posted messages, deferred frees and idle updates wait for an explicit ProcessMessages or Idle
 * call.
 */
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include "vcl/ActnList.h"
#include "vcl/Input.h"
#include "vcl/Menus.h"
#include "vcl/Snapshot.h"
#include "vcl/TestHost.h"

namespace {

// Dialog used by the modal tests. Its class name is what the host scripts match, its caption is
// searched for in the error raised without a host, and its width enters the centring sum.
class TFrmDialog : public TForm {
  public:
    explicit TFrmDialog(TComponent* owner) : TForm(owner) {
        SetCaption("对话框");
        SetBounds(0, 0, 200, 100);
    }
};

class TFrmOuter : public TForm {
  public:
    using TForm::TForm;
};

TEST(Modality, ScriptedDialogRunsAndReturnsItsModalResult) {
    TScriptedHost host;
    ComponentPtr<TForm> main(new TFrmOuter(nullptr));
    main->SetBounds(100, 100, 600, 400);
    // poMainFormCenter needs a main form with known bounds, so it is set up and shown before the
    // dialog runs.
    Application->SetMainForm(main.get());
    main->Show();
    ComponentPtr<TFrmDialog> dlg(new TFrmDialog(nullptr));
    dlg->SetPosition(poMainFormCenter);
    bool sawModal = false;
    // Holds what Input::Click returns, so true means the click got through. Starting from true
    // makes the later EXPECT_FALSE fail if the callback never runs.
    bool blockedBelow = true;
    auto* below = new TWinControl(main.get());
    below->SetParent(main.get());
    host.ExpectDialog("TFrmDialog", [&](TCustomForm& f) {
        sawModal = f.Modal() && Screen->ActiveForm() == &f && f.Visible();
        // The main form takes no input while the dialog is up.
        blockedBelow = Input::Click(below);
        // With the main form at 100 and widths of 600 and 200, the left edge is 100 + 200 = 300.
        EXPECT_EQ(f.Left(), 100 + (600 - 200) / 2);  // centred on the main form
        f.SetModalResult(mrOk);
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_TRUE(sawModal);
    EXPECT_FALSE(blockedBelow);
    // The same click on the same control now succeeds, which shows that the refusal came from the
    // modal state and not from the control.
    EXPECT_TRUE(Input::Click(below));
    EXPECT_FALSE(dlg->Visible());
    EXPECT_EQ(Screen->ActiveForm(), main.get());
    EXPECT_TRUE(host.Problems().empty());
    // Application was given a raw pointer, so it is cleared before the ComponentPtr destroys the
    // form at the end of the scope.
    Application->SetMainForm(nullptr);
}

TEST(Modality, UnexpectedDialogsAndMessagesFailWithTheirText) {
    TScriptedHost host;
    ComponentPtr<TFrmDialog> dlg(new TFrmDialog(nullptr));
    // Nothing was queued on the host, so the request throws at once instead of waiting for an
    // answer.
    EXPECT_THROW(dlg->ShowModal(), EUnexpectedModal);
    EXPECT_FALSE(dlg->Visible());
    EXPECT_FALSE(dlg->Modal());  // the failed request left no modal state behind
    EXPECT_THROW(Application->MessageBox("保存失败", "错误", MB_ICONERROR), EUnexpectedModal);
    std::vector<String> problems = host.Problems();
    // A fatal assertion, because the next lines index both entries. Problems are listed in the
    // order the requests were made: dialog first, then message box.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("TFrmDialog"), String::npos);
    EXPECT_NE(problems[1].find("保存失败"), String::npos);
    // Every message box shown is logged, expected or not.
    ASSERT_EQ(host.MessageLog().size(), 1u);
    EXPECT_EQ(host.MessageLog()[0].title, "错误");
}

TEST(Modality, MessageBoxesMatchTextTitleAndFlagsInOrder) {
    TScriptedHost host;
    // The last argument is the answer that MessageBox hands back to its caller; the expectation
    // below leaves it out.
    host.ExpectMessage("确定删除?", "提示", 289, IDCANCEL);
    host.ExpectMessage("完成", "提示", 64);
    EXPECT_EQ(Application->MessageBox("确定删除?", "提示", 289), IDCANCEL);
    // Right text, wrong flags: not what was expected.
    EXPECT_THROW(Application->MessageBox("完成", "提示", 48), EUnexpectedModal);
    // A mismatch does not use up the expectation, so the second one is still waiting.
    EXPECT_EQ(host.Pending(), 1);
    EXPECT_EQ(host.MessageLog()[0].answer, IDCANCEL);
    EXPECT_EQ(host.Problems().size(), 2u);  // the mismatch and the expectation never met
}

TEST(Modality, ADialogTheScriptLeavesOpenIsAProblem) {
    TScriptedHost host;
    ComponentPtr<TFrmDialog> dlg(new TFrmDialog(nullptr));
    // CloseQuery refuses: the modal result returns to mrNone and the dialog stays.
    dlg->SetOnCloseQuery(TCloseQueryEvent::From([](TObject*, bool& can) { can = false; }));
    // Close runs the refusing query, so the callback returns with the dialog still open and
    // ShowModal throws rather than hang.
    host.ExpectDialog("TFrmDialog", [](TCustomForm& f) { f.Close(); });
    EXPECT_THROW(dlg->ShowModal(), EUnexpectedModal);
    EXPECT_EQ(dlg->ModalResult(), mrNone);
    EXPECT_EQ(host.Problems().size(), 1u);
}

TEST(Modality, WithoutAHostModalRequestsFail) {
    ComponentPtr<TFrmDialog> dlg(new TFrmDialog(nullptr));
    // Caught by hand rather than with EXPECT_THROW because the message text is checked too: it has
    // to carry the dialog's caption.
    try {
        dlg->ShowModal();
        ADD_FAILURE() << "shown without a host";
    } catch (const EInvalidOperation& e) {
        EXPECT_NE(String(e.what()).find("对话框"), String::npos);
    }
    EXPECT_THROW(Application->MessageBox("x", "y", 0), EInvalidOperation);
}

TEST(Modality, ExceptionHandlerShowsTheMessageInAnErrorBox) {
    TScriptedHost host;
    Application->SetTitle("估值");
    // The exception text is expected as the message and the application title as the box title,
    // which is why the title is set first.
    host.ExpectMessage("出错了", "估值", MB_ICONERROR);
    Application->HandleException(nullptr, Exception("出错了"));
    EXPECT_TRUE(host.Problems().empty());
    // The title outlives this test on the shared Application, so it is cleared for the tests that
    // follow.
    Application->SetTitle("");
}

TEST(Modality, WaitWindowRequestsGoToTheHost) {
    TScriptedHost host;
    Application->ShowWait("正在加载");
    EXPECT_EQ(host.WaitText(), "正在加载");
    Application->CloseWait();
    EXPECT_EQ(host.WaitLog(), (std::vector<String>{"show:正在加载", "close"}));
}

TEST(Forms, CloseActionsAndRelease) {
    // The handler captures this by reference, so changing it before each Close makes one handler
    // give a different answer every time.
    TCloseAction choice = caHide;
    // A raw pointer, since the caFree path below makes the application destroy the form. It must
    // not be used after ProcessMessages.
    auto* f = new TForm(nullptr);
    f->SetOnClose(TCloseEvent::From([&](TObject*, TCloseAction& a) { a = choice; }));
    f->Show();
    choice = caNone;
    f->Close();
    EXPECT_TRUE(f->Visible());
    choice = caHide;
    f->Close();
    EXPECT_FALSE(f->Visible());
    f->Show();
    choice = caFree;
    // Taken while the form is still listed, so the count has to hold right after Close and drop by
    // exactly one once messages run.
    std::size_t before = Screen->FormList().size();
    f->Close();
    EXPECT_EQ(Screen->FormList().size(), before);  // freed only once messages are processed
    Application->ProcessMessages();
    EXPECT_EQ(Screen->FormList().size(), before - 1);
}

TEST(Ownership, OnDestroySeesWholeComponentsAndCrossFormReferencesAreCleared) {
    // Outlives the form under test and holds the other end of both cross-form links: the pop-up
    // menu used by edit and the control that uses the action.
    ComponentPtr<TForm> other(new TForm(nullptr));
    auto* pm = new TPopupMenu(other.get());
    auto* f = new TForm(nullptr);
    auto* panel = new TWinControl(f);
    panel->SetName("Panel1");
    panel->SetParent(f);
    auto* edit = new TWinControl(f);
    // Owned by the form but placed in the panel, which gives the panel the single child that the
    // OnDestroy handler counts.
    edit->SetParent(panel);
    edit->SetPopupMenu(pm);
    auto* elsewhere = new TWinControl(other.get());
    elsewhere->SetParent(other.get());
    auto* action = new TAction(f);
    elsewhere->SetAction(action);
    bool sawPanel = false, destroying = false;
    // The checks run inside the handler because the panel is gone once Free returns. Finding it by
    // name with its child still attached shows that OnDestroy fires before the teardown of owned
    // components.
    f->SetOnDestroy(TNotifyEvent::From([&](TObject*) {
        sawPanel = f->FindComponent("Panel1") == panel && panel->ControlCount() == 1;
        destroying = f->IsDestroying();
    }));
    // The pop-up menu goes first: the control on the other form forgets it.
    TComponent::Free(pm);
    EXPECT_EQ(edit->PopupMenu(), nullptr);
    TComponent::Free(f);
    EXPECT_TRUE(sawPanel);
    EXPECT_TRUE(destroying);
    EXPECT_EQ(elsewhere->Action(), nullptr);  // the action went with its form
}

TEST(Forms, InterfacesByGuidAndMessagesByNumber) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    const TGUID iid = TGUID::Parse("{4B1A3C2D-0E5F-4A6B-8C7D-9E0F1A2B3C4D}");
    EXPECT_EQ(iid.ToString(), "{4B1A3C2D-0E5F-4A6B-8C7D-9E0F1A2B3C4D}");
    // The last group has 11 hex digits instead of 12, so parsing has to reject it.
    EXPECT_THROW(TGUID::Parse("{4B1A3C2D-0E5F-4A6B-8C7D-9E0F1A2B3C4}"), EConvertError);
    int object = 0;
    f->AddInterface(iid, &object);
    void* got = nullptr;
    EXPECT_TRUE(f->GetInterface(iid, &got));
    EXPECT_EQ(got, &object);
    // got still holds &object from the successful lookup, so the null check after this proves that
    // a failed lookup overwrites the output.
    EXPECT_FALSE(f->GetInterface(TGUID::Parse("{00000000-0000-0000-0000-000000000001}"), &got));
    EXPECT_EQ(got, nullptr);

    std::intptr_t seen = 0;
    f->SetMessageHandler(1594, TMessageHandler::From([&](TMessage& m) {
                             seen = m.WParam + m.LParam;
                             m.Result = 7;
                         }));
    // SendMessage runs the handler before it returns and passes back m.Result: seen becomes 2 + 3
    // = 5 and the call yields 7.
    EXPECT_EQ(SendMessage(f->Handle(), 1594, 2, 3), 7);
    EXPECT_EQ(seen, 5);
    seen = 0;
    // PostMessage only queues: seen stays 0 until ProcessMessages delivers 10 + 0.
    EXPECT_TRUE(PostMessage(f->Handle(), 1594, 10, 0));
    EXPECT_EQ(seen, 0);
    Application->ProcessMessages();
    EXPECT_EQ(seen, 10);
    // A message posted to a form freed before the queue runs goes nowhere.
    HWND gone = f->Handle();
    // The handle is copied before the form goes. Had the handler run, seen would become 1 + 1 = 2
    // instead of staying 10.
    PostMessage(gone, 1594, 1, 1);
    f.reset();
    Application->ProcessMessages();
    EXPECT_EQ(seen, 10);
}

// Gives each test a fresh form with one action in one list, and counts executions. The form owns
// the list and the action, so the raw pointers are never freed here.
class ActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        list = new TActionList(form.get());
        action = new TAction(form.get());
        action->SetName("acAdd");
        action->SetActionList(list);
        action->SetOnExecute(TNotifyEvent::From([this](TObject*) { ++executed; }));
    }
    ComponentPtr<TForm> form;
    TActionList* list = nullptr;
    TAction* action = nullptr;
    int executed = 0;
};

TEST_F(ActionsTest, LinkedControlsAndMenuItemsFollowTheAction) {
    auto* btn = new TWinControl(form.get());
    btn->SetParent(form.get());
    auto* item = new TMenuItem(form.get());
    // Linked before the properties change, so the checks below cover changes passed on to clients
    // and not just values copied while linking.
    btn->SetAction(action);
    item->SetAction(action);
    action->SetCaption("新增");
    action->SetHint("新增一条");
    action->SetEnabled(false);
    action->SetChecked(true);
    EXPECT_EQ(btn->Caption(), "新增");
    EXPECT_EQ(btn->Hint(), "新增一条");
    EXPECT_FALSE(btn->Enabled());
    EXPECT_EQ(item->Caption(), "新增");
    EXPECT_FALSE(item->Enabled());
    EXPECT_TRUE(item->Checked());
    action->SetVisible(false);
    EXPECT_FALSE(btn->Visible());
    EXPECT_FALSE(item->Visible());
    // A freed action leaves its clients unlinked.
    TComponent::Free(action);
    // The fixture member would otherwise dangle for the rest of the test.
    action = nullptr;
    EXPECT_EQ(btn->Action(), nullptr);
    EXPECT_EQ(item->Action(), nullptr);
}

TEST_F(ActionsTest, ClickRunsTheActionUnlessOnClickIsAnotherHandler) {
    auto* btn = new TWinControl(form.get());
    btn->SetParent(form.get());
    btn->SetAction(action);
    form->Show();
    Input::Click(btn);
    EXPECT_EQ(executed, 1);
    int own = 0;
    // A foreign handler replaces the action: own rises to 1 while executed stays at 1.
    btn->SetOnClick(TNotifyEvent::From([&](TObject*) { ++own; }));
    Input::Click(btn);
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(own, 1);
    // The action's own handler as OnClick: the action runs (once).
    btn->SetOnClick(action->OnExecute());
    Input::Click(btn);
    EXPECT_EQ(executed, 2);
    // Execute updates first; an update that disables the action stops it.
    action->SetOnUpdate(TNotifyEvent::From([this](TObject*) { action->SetEnabled(false); }));
    // The update handler disables the action within this call, so Execute reports false and the
    // count stays at 2.
    EXPECT_FALSE(action->Execute());
    EXPECT_EQ(executed, 2);
}

TEST_F(ActionsTest, IdleUpdatesActionsOfVisibleControlsOnly) {
    auto* panel = new TWinControl(form.get());
    panel->SetParent(form.get());
    auto* btn = new TWinControl(form.get());
    btn->SetParent(panel);
    btn->SetAction(action);
    auto* other = new TAction(form.get());
    other->SetActionList(list);
    auto* item = new TMenuItem(form.get());
    // This action is reachable only through the menu item, so whether it updates depends on the
    // menu being attached to the form.
    item->SetAction(other);
    auto* menu = new TMainMenu(form.get());
    menu->Items()->Add(item);
    int updates = 0, otherUpdates = 0;
    action->SetOnUpdate(TNotifyEvent::From([&](TObject*) { ++updates; }));
    other->SetOnUpdate(TNotifyEvent::From([&](TObject*) { ++otherUpdates; }));
    Application->Idle();
    EXPECT_EQ(updates, 0);  // form not showing
    form->Show();
    Application->Idle();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(otherUpdates, 0);  // the menu is not the form's
    form->SetMenu(menu);
    // Only the parent is hidden; the button's own flag is untouched. Its action is skipped all the
    // same, so updates stays at 1 while the newly attached menu's action gets its first update.
    panel->SetVisible(false);
    Application->Idle();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(otherUpdates, 1);
}

TEST(Shortcuts, FramesJoinTheFormsActionListsAndTheirOrderDecides) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    std::vector<String> ran;
    // Builds a frame whose action shares Ctrl+S with the other frame's. The name is captured as a
    // pointer, which is fine for the string literals passed in.
    auto frameWithAction = [&](const char* name) {
        auto* frame = new TFrame(f.get());
        frame->SetName(name);
        auto* list = new TActionList(frame);
        auto* a = new TAction(frame);
        a->SetShortCut(ShortCut('S', ssCtrl));
        a->SetActionList(list);
        a->SetOnExecute(TNotifyEvent::From([&ran, name](TObject*) { ran.push_back(name); }));
        // Parenting is what brings the frame's list into the form. It comes last, so the lists end
        // up in the order own, A, B.
        frame->SetParent(f.get());
        return frame;
    };
    auto* own = new TActionList(f.get());
    TFrame* a = frameWithAction("A");
    TFrame* b = frameWithAction("B");
    ASSERT_EQ(f->ActionLists().size(), 3u);
    EXPECT_EQ(f->ActionLists()[0], own);
    f->Show();
    // The form's own list has no actions, so A is the first match; B does not run as well.
    Input::Key('S', ssCtrl);
    // A frame brought to the front moves its lists first, as the list frame does.
    auto& lists = f->ActionLists();
    // Stable, so the other lists keep their relative order: {own, A, B} becomes {B, own, A}.
    std::stable_partition(lists.begin(), lists.end(), [b](TCustomActionList* l) { return l->Owner() == b; });
    Input::Key('S', ssCtrl);
    EXPECT_EQ(ran, (std::vector<String>{"A", "B"}));
    // A frame that leaves the form (or is freed) takes its lists along.
    b->SetParent(nullptr);
    EXPECT_EQ(f->ActionLists().size(), 2u);
    TComponent::Free(a);
    EXPECT_EQ(f->ActionLists(), (std::vector<TCustomActionList*>{own}));
    // Leaving the form cleared only the parent; the form still owned this frame until it is freed
    // here.
    TComponent::Free(b);
}

TEST(Menus, InsertDeleteAndCaptionsWithoutAccelerators) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    auto* pm = new TPopupMenu(f.get());
    // Items are owned by the form whichever menu they join, which decides what survives the Delete
    // below.
    auto make = [&](const char* caption) {
        auto* m = new TMenuItem(f.get());
        m->SetCaption(caption);
        return m;
    };
    TMenuItem* a = make("&Add");
    TMenuItem* b = make("Fish && Chips");
    TMenuItem* c = make("&Close");
    pm->Items()->Add(a);
    pm->Items()->Add(c);
    pm->Items()->Insert(1, b);
    EXPECT_EQ(pm->Items()->IndexOf(b), 1);
    // The lookup ignores case: the stored caption starts with a capital F.
    EXPECT_EQ(pm->Items()->Find("fish && chips"), b);
    EXPECT_EQ(StripHotkey("&Add"), "Add");
    TMenuItem* sub = make("Sub");
    b->Add(sub);
    // b is already the parent of sub, so adding it below sub would close a loop.
    EXPECT_THROW(sub->Add(b), EInvalidMenuOperation);  // no cycles
    // Found by walking up from sub through b to the pop-up menu.
    EXPECT_EQ(sub->GetParentMenu(), pm);
    // Counted after every item so far exists, so the drop of one can only be b.
    std::size_t before = f->ComponentList().size();
    pm->Items()->Delete(1);  // frees b; its sub-item (owned by the form) stays
    EXPECT_EQ(f->ComponentList().size(), before - 1);
    EXPECT_EQ(sub->Parent(), nullptr);
    EXPECT_EQ(pm->Items()->Count(), 2);
    // Two items remain, so index 5 is out of range. The rejected item still belongs to the form,
    // which frees it.
    EXPECT_THROW(pm->Items()->Insert(5, make("x")), EListError);
}

TEST(Snapshot, FormsInZOrderWithModalOnTopAndNothingChanges) {
    TScriptedHost host;
    ComponentPtr<TForm> back(new TFrmOuter(nullptr));
    back->SetName("Back");
    ComponentPtr<TForm> front(new TFrmOuter(nullptr));
    front->SetName("Front");
    auto* edit = new TWinControl(back.get());
    edit->SetName("edt1");
    edit->SetParent(back.get());
    edit->SetBounds(5, 6, 70, 20);
    edit->SetTabStop(true);
    edit->SetHint("代码");
    int resizes = 0;
    // Attached after SetBounds, so the count covers only resizes from here on, including any that
    // taking a snapshot might cause.
    edit->SetOnResize(TNotifyEvent::From([&](TObject*) { ++resizes; }));
    back->Show();
    front->Show();
    ComponentPtr<TFrmDialog> dlg(new TFrmDialog(nullptr));
    nlohmann::json during;
    host.ExpectDialog("TFrmDialog", [&](TCustomForm& f) {
        during = TakeSnapshot();
        // Showing another form while a modal one is up does not put it above the modal one.
        back->Show();
        nlohmann::json again = TakeSnapshot();
        EXPECT_EQ(again["forms"].back()["name"], "");
        // Forms are listed from bottom to top. Showing Back again lifts it from index 0 to 1,
        // above Front but still under the dialog.
        EXPECT_EQ(again["forms"][1]["name"], "Back");
        f.SetModalResult(mrCancel);
    });
    dlg->ShowModal();
    ASSERT_EQ(during["forms"].size(), 3u);
    EXPECT_EQ(during["forms"][0]["name"], "Back");
    EXPECT_EQ(during["forms"][1]["name"], "Front");
    EXPECT_EQ(during["forms"][2]["class"], "TFrmDialog");
    EXPECT_TRUE(during["forms"][2]["modal"]);
    EXPECT_EQ(during["activeForm"], during["forms"][2]["id"]);

    nlohmann::json first = TakeSnapshot();
    nlohmann::json second = TakeSnapshot();
    // Compares the whole documents, so ids and every other recorded value must be stable between
    // two calls.
    EXPECT_EQ(first, second);
    EXPECT_EQ(resizes, 0);
    // Back is the topmost form now, because the callback showed it again while the dialog was up;
    // edit is its only child.
    const nlohmann::json& e = first["forms"].back()["children"][0];
    EXPECT_EQ(e["name"], "edt1");
    EXPECT_EQ(e["id"], edit->Id());
    EXPECT_EQ(e["width"], 70);
    EXPECT_EQ(e["hint"], "代码");
    // Compared with the live control rather than a constant, since focus is not set by this test.
    EXPECT_EQ(e["focused"], edit->Focused());
    EXPECT_EQ(e["tabOrder"], 0);
    EXPECT_EQ(e["color"], "#F0F0F0");
    EXPECT_EQ(e["props"]["Align"], "alNone");
    EXPECT_EQ(e["props"]["Anchors"], (nlohmann::json{"akLeft", "akTop"}));
}

TEST(FindByPath, OwnedComponentsAndControlsInsideContainers) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    f->SetName("FrmX");
    auto* group = new TWinControl(f.get());
    group->SetName("GroupBox1");
    group->SetParent(f.get());
    // Owned by the form but parented to the group, so the GroupBox1 step in the paths below has to
    // follow the containment of controls and not ownership.
    auto* inner = new TWinControl(f.get());
    inner->SetName("kx_3");
    inner->SetParent(group);
    EXPECT_EQ(FindByPath(f.get(), "FrmX.GroupBox1.kx_3"), inner);
    // The leading form name is optional, and the bare name works too because the form owns the
    // control.
    EXPECT_EQ(FindByPath(f.get(), "GroupBox1.kx_3"), inner);
    EXPECT_EQ(FindByPath<TWinControl>(f.get(), "kx_3"), inner);
    try {
        FindByPath(f.get(), "FrmX.GroupBox1.kx_4");
        ADD_FAILURE();
    } catch (const EComponentError& e) {
        // The message has to name the segment that was not found.
        EXPECT_NE(String(e.what()).find("kx_4"), String::npos);
    }
    // The component exists but is not a TForm; a wrong type raises the same exception as a missing
    // name.
    EXPECT_THROW(FindByPath<TForm>(f.get(), "GroupBox1"), EComponentError);
}

}  // namespace
