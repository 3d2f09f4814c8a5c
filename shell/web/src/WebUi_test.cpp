/*
 * Drives WebUi as a browser page would, passing JSON events to Apply and checking the outcome on
 * live controls, in Snapshot and in what the Publisher holds. Apply runs handlers synchronously,
 * so a click whose handler opens a message box or a modal form does not return until that has
 * closed. Tests of such clicks therefore post the page's next steps to the queue first, and the
 * nested loop runs them while the box or dialog is open. EWebInput marks an event that is wrong in
 * itself, EWebRefused one that the present state of the screens does not allow. The decoding of
 * message box flags and the Publisher's waiting are tested without the fixture.
 */
#include "web/WebUi.h"

#include <gtest/gtest.h>

#include "data/ADODataSet.h"
#include "data/DataSource.h"
#include "data/Recordset.h"
#include "grid/DBGridEh.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// One flags word holds three independent choices: the button set, the default's position and the
// icon. For example 289 is 1 (MB_OKCANCEL) + 32 (MB_ICONQUESTION) + 256 (MB_DEFBUTTON2), which
// gives OK and Cancel, the second as default, and the question icon.
TEST(MessageBoxView, FlagsGiveButtonsDefaultCancelAndIcon) {
    struct Case {
        int flags;
        std::vector<int> buttons;
        // cancel is 0 where the set has no button that can stand for cancelling, as with Yes/No
        // and Abort/Retry/Ignore. A box with OK alone is cancelled by OK itself.
        int def, cancel;
        const char* icon;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK, ""},
        {MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
         {IDOK, IDCANCEL},
         IDCANCEL,
         IDCANCEL,
         "question"},  // 289
        {MB_YESNO | MB_ICONWARNING, {IDYES, IDNO}, IDYES, 0, "warning"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONINFORMATION,
         {IDYES, IDNO, IDCANCEL},
         IDCANCEL,
         IDCANCEL,
         "information"},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, 0, "error"},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, {IDRETRY, IDCANCEL}, IDCANCEL, IDCANCEL, ""},
        // A default beyond the buttons there are is the first button.
        {MB_OK | MB_DEFBUTTON3, {IDOK}, IDOK, IDOK, ""},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES, 0, ""},
    };
    // The ids are compared as a whole list, so their order counts as well: the page shows the
    // buttons in this order and MB_DEFBUTTONn counts along it.
    for (const Case& c : cases) {
        MessageBoxView v = MessageBoxView::FromFlags(c.flags);
        std::vector<int> ids;
        for (const auto& b : v.Buttons) ids.push_back(b.Id);
        EXPECT_EQ(ids, c.buttons) << c.flags;
        EXPECT_EQ(v.DefaultButton, c.def) << c.flags;
        EXPECT_EQ(v.CancelButton, c.cancel) << c.flags;
        EXPECT_EQ(v.Icon, c.icon) << c.flags;
    }
    EXPECT_EQ(MessageBoxView::FromFlags(289).Buttons[1].Caption, "取消");
}

// A shown 400 x 300 form with one edit and one button, wired to a WebUi of its own. The form owns
// both controls, so edit and button are plain pointers that hold only as long as form does.
class WebUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->SetName("FrmMain");
        form->SetBounds(0, 0, 400, 300);
        edit = new TEdit(form.get());
        edit->SetName("EdtName");
        edit->SetParent(form.get());
        button = new TButton(form.get());
        button->SetName("BtnGo");
        button->SetParent(form.get());
        form->Show();
    }
    json Event(json e) { return e; }
    int Version() { return static_cast<int>(publisher.Version()); }

    // The order of declaration matters: ui is built from queue and publisher, so they must come
    // before it. The form comes after ui and is therefore destroyed first, while ui still exists.
    UiQueue queue;
    Publisher publisher;
    WebUi ui{queue, publisher};
    ComponentPtr<TForm> form;
    TEdit* edit = nullptr;
    TButton* button = nullptr;
};

TEST_F(WebUiTest, InputReachesControlsAndPublishesANewVersion) {
    int before = Version();
    ui.Apply({{"type", "text"}, {"id", edit->Id()}, {"text", "基金a"}});
    EXPECT_EQ(edit->Text(), "基金a");
    // A key event names no control. It lands in the edit because the text event just before it
    // went there, so the two events must stay in this order.
    ui.Apply({{"type", "key"}, {"key", VK_BACK}});
    EXPECT_EQ(edit->Text(), "基金");
    ui.PublishNow();
    EXPECT_GT(Version(), before);
    // The version stands inside the published JSON as well as in Version(), and the two must
    // agree: a page knows which state it holds from the JSON alone.
    json snap = json::parse(publisher.Current());
    EXPECT_EQ(snap["version"], Version());
    EXPECT_EQ(snap["forms"][0]["name"], "FrmMain");
    // Publishing the same screens again keeps the version.
    int v = Version();
    ui.PublishNow();
    EXPECT_EQ(Version(), v);
}

TEST_F(WebUiTest, MalformedEventsAreRefusedWithoutTouchingTheScreens) {
    // Each entry breaks one rule: not an object, no type, an unknown type, an unknown id, a value
    // of the wrong JSON type, an unknown action or button, a key or character out of range, a
    // control of the wrong kind, a form without the menu, a date that does not exist (30
    // February), or an answer while no box is open.
    const json bad[] = {
        json::array(),
        {{"id", edit->Id()}},
        {{"type", "teleport"}},
        {{"type", "text"}, {"id", 999999}, {"text", "x"}},
        {{"type", "text"}, {"id", edit->Id()}, {"text", 5}},
        {{"type", "text"}, {"id", "1"}, {"text", "x"}},
        {{"type", "mouse"}, {"id", button->Id()}, {"action", "wiggle"}},
        {{"type", "mouse"}, {"id", button->Id()}, {"action", "click"}, {"button", 7}},
        {{"type", "key"}, {"key", 70000}},
        {{"type", "keypress"}, {"char", "ab"}},
        {{"type", "keypress"}, {"char", ""}},
        {{"type", "choose"}, {"id", edit->Id()}, {"index", 1.5}},
        {{"type", "tree"}, {"id", edit->Id()}, {"node", 1}, {"action", "select"}},
        {{"type", "menu"}, {"form", form->Id()}, {"path", {0}}},
        {{"type", "date"}, {"id", edit->Id()}, {"year", 2026}, {"month", 2}, {"day", 30}},
        {{"type", "message"}, {"id", 1}, {"answer", IDOK}},
    };
    for (const json& e : bad) {
        // The expected type is the common base, as this test does not tell bad input from refusal.
        // An exception of the JSON library itself would not match, so a field of the wrong type
        // has to be caught and translated before it leaves Apply.
        EXPECT_THROW(ui.Apply(e), Exception) << e.dump();
        EXPECT_EQ(edit->Text(), "") << e.dump();
    }
}

// The click handler blocks in MessageBox, whose loop then runs the posted step. That step first
// tries what must fail and only then gives the valid answer, which lets MessageBox, the handler
// and finally Apply return.
TEST_F(WebUiTest, MessageBoxWaitsForItsAnswerAndBlocksOtherInput) {
    int answer = 0;
    button->SetOnClick(TNotifyEvent::From([&](TObject*) {
        answer = Application->MessageBox("要保存吗？", "提示", MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    }));
    bool replied = false;
    // What the browser does while the box is open, queued before the click starts the nested loop.
    queue.Post([&] {
        json snap = ui.Snapshot();
        ASSERT_FALSE(snap["messageBox"].is_null());
        EXPECT_EQ(snap["messageBox"]["default"], IDCANCEL);
        EXPECT_EQ(snap["modalDepth"], 1);
        // Two kinds of failure: the text event is well formed but the open box blocks it, so it is
        // refused; IDYES is wrong input because an OK/Cancel box has no such button. Neither
        // closes the box, or the IDOK below would find nothing to answer.
        EXPECT_THROW(ui.Apply({{"type", "text"}, {"id", edit->Id()}, {"text", "x"}}), EWebRefused);
        EXPECT_THROW(ui.Apply({{"type", "message"}, {"id", snap["messageBox"]["id"]}, {"answer", IDYES}}),
                     EWebInput);
        ui.Apply({{"type", "message"}, {"id", snap["messageBox"]["id"]}, {"answer", IDOK}});
    });
    ui.SetReply([&] { replied = true; });
    ui.Apply({{"type", "mouse"}, {"action", "click"}, {"id", button->Id()}});
    // The caller's answer went out when the box opened, not when it closed.
    EXPECT_TRUE(replied);
    // The default is IDCANCEL, so IDOK can only have come from the message event.
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(edit->Text(), "");
    EXPECT_TRUE(ui.Snapshot()["messageBox"].is_null());
}

// ShowModal runs a nested loop just as a message box does. Clicking a button with a modal result
// ends that loop, and the result becomes ShowModal's return value.
TEST_F(WebUiTest, ModalFormMakesTheFormsBelowInert) {
    ComponentPtr<TForm> dlg(new TForm(nullptr));
    dlg->SetName("FrmDialog");
    auto* ok = new TButton(dlg.get());
    ok->SetParent(dlg.get());
    ok->SetModalResult(mrOk);
    TModalResult result = mrNone;
    button->SetOnClick(TNotifyEvent::From([&](TObject*) { result = dlg->ShowModal(); }));
    queue.Post([&] {
        EXPECT_EQ(ui.ModalDepth(), 1);
        EXPECT_THROW(ui.Apply({{"type", "text"}, {"id", edit->Id()}, {"text", "x"}}), EWebRefused);
        ui.Apply({{"type", "mouse"}, {"action", "click"}, {"id", ok->Id()}});
    });
    ui.Apply({{"type", "mouse"}, {"action", "click"}, {"id", button->Id()}});
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(ui.ModalDepth(), 0);
    // The same event that was refused under the dialog now goes through, so the form is usable
    // again once the modal depth is back to 0.
    ui.Apply({{"type", "text"}, {"id", edit->Id()}, {"text", "x"}});
    EXPECT_EQ(edit->Text(), "x");
}

// A grid on owner over count rows.
TDBGridEh* ListOf(TWinControl* owner, int count) {
    // Builds the chain a grid reads through: recordset, dataset, data source, grid. The last three
    // belong to owner and go with it. The rows get L_ID 1 to count.
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer}});
    for (int i = 1; i <= count; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
    }
    // Filling leaves the cursor on the last row added; the list starts at its first row instead.
    rs->MoveFirst();
    auto* ds = new TADODataSet(owner);
    ds->SetRecordset(rs);
    auto* source = new TDataSource(owner);
    source->SetDataSet(ds);
    auto* grid = new TDBGridEh(owner);
    grid->SetParent(owner);
    grid->SetDataSource(source);
    return grid;
}

TEST_F(WebUiTest, TheStatusBarCountsTheListBeneathAModalDialog) {
    // The two lists differ in length, 3 rows on the main form and 1 in the dialog, so the count
    // shows which of them the status bar took.
    ListOf(form.get(), 3);
    ComponentPtr<TForm> dlg(new TForm(nullptr));
    ListOf(dlg.get(), 1);
    auto* ok = new TButton(dlg.get());
    ok->SetParent(dlg.get());
    ok->SetModalResult(mrOk);
    button->SetOnClick(TNotifyEvent::From([&](TObject*) { dlg->ShowModal(); }));
    EXPECT_EQ(ui.Snapshot()["status"]["rows"], 3);
    json during;
    queue.Post([&] {
        // The status is copied before the click on ok, since that click closes the dialog and ends
        // the state under test.
        during = ui.Snapshot()["status"];
        ui.Apply({{"type", "mouse"}, {"action", "click"}, {"id", ok->Id()}});
    });
    ui.Apply({{"type", "mouse"}, {"action", "click"}, {"id", button->Id()}});
    EXPECT_EQ(during["rows"], 3);
    EXPECT_EQ(ui.Snapshot()["status"]["rows"], 3);
}

// Three boxes open over two clicks. The first click asks a question and then shows a stop box; the
// second throws, which WebUi turns into an error box titled 错误. Only the last two may reach the
// callback.
TEST_F(WebUiTest, ErrorBoxesAreReportedAsTheyOpenAndOtherBoxesAreNot) {
    std::vector<std::string> logged;
    ui.SetOnErrorBox([&](const String& title, const String& text) { logged.push_back(title + "|" + text); });
    int step = 0;
    button->SetOnClick(TNotifyEvent::From([&](TObject*) {
        if (step++ == 0) {
            Application->MessageBox("要保存吗？", "提示", MB_YESNO | MB_ICONQUESTION);
            Application->MessageBox("无法连接业务服务", "读取失败", MB_OK | MB_ICONSTOP);
        } else {
            throw Exception("余额不足");
        }
    }));
    // Answers each box once as it opens, until all three are answered.
    int answered = 0;
    json last;
    std::function<void()> answer = [&] {
        json box = ui.Snapshot()["messageBox"];
        // last starts as JSON null, which equals no box id, so the first box counts as new. Later
        // the comparison keeps a box that is still closing from being answered and counted twice.
        if (!box.is_null() && box["id"] != last) {
            last = box["id"];
            ++answered;
            ui.Apply({{"type", "message"}, {"id", box["id"]}, {"answer", box["default"]}});
        }
        // The step posts itself again while answers are outstanding, so one is waiting in the
        // queue when the next box starts its loop. Without it that box would never be answered.
        // The reference to answer stays valid because both clicks finish before the function
        // leaves its scope.
        if (answered < 3) queue.Post(answer);
    };
    queue.Post(answer);
    for (int i = 0; i < 2; ++i) ui.Apply({{"type", "mouse"}, {"action", "click"}, {"id", button->Id()}});
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(logged, (std::vector<std::string>{"读取失败|无法连接业务服务", "错误|余额不足"}));
}

// A window shown larger than the browser's work area, or partly outside it, comes in; one the user
// then drags partly out stays where he put it until the browser window changes size.
TEST_F(WebUiTest, WindowsShownAreFittedIntoTheWorkArea) {
    auto viewport = [&](int w, int h) {
        // The browser window is made 40 higher than its work area, so a fit that used height in
        // place of workHeight would give other numbers below.
        ui.Apply(
            {{"type", "viewport"}, {"width", w}, {"height", h + 40}, {"workWidth", w}, {"workHeight", h}});
        ui.PublishNow();
    };
    viewport(800, 480);
    ComponentPtr<TForm> list(new TForm(nullptr));
    list->SetBounds(60, 60, 900, 560);
    ComponentPtr<TForm> dialog(new TForm(nullptr));
    dialog->SetBorderStyle(bsDialog);
    dialog->SetBounds(700, 400, 300, 200);
    list->Show();
    dialog->Show();
    ui.PublishNow();
    auto bounds = [](TCustomForm& f) { return std::vector<int>{f.Left(), f.Top(), f.Width(), f.Height()}; };
    // Windows get the work area's height less 23, here 457. The list (900 x 560) exceeds 800 x 457
    // both ways, so it is cut to that size at 0,0. The dialog fits by size and is only moved: left
    // 800 - 300 = 500, top 457 - 200 = 257.
    EXPECT_EQ(bounds(*list), (std::vector<int>{0, 0, 800, 480 - 23}));
    EXPECT_EQ(bounds(*dialog), (std::vector<int>{500, 480 - 23 - 200, 300, 200}));
    ui.Apply({{"type", "bounds"},
              {"id", dialog->Id()},
              {"left", 650},
              {"top", 300},
              {"width", 300},
              {"height", 200}});
    ui.PublishNow();
    // The right edge is at 950, beyond the 800 of the area, and publishing leaves it there: bounds
    // from the page are not corrected on their own.
    EXPECT_EQ(bounds(*dialog), (std::vector<int>{650, 300, 300, 200}));
    viewport(700, 400);
    // The change of size fits the dragged dialog again: left 700 - 300 = 400, top 377 - 200 = 177.
    EXPECT_EQ(bounds(*dialog), (std::vector<int>{400, 400 - 23 - 200, 300, 200}));
    EXPECT_EQ(bounds(*list), (std::vector<int>{0, 0, 700, 400 - 23}));
}

// The main window's navigation panel on the left is no part of the windows' area: a window is fitted
// beside it and a maximised one fills what it leaves; a window the area made smaller or moved goes
// back to its own bounds as the area grows, and the whole area is the windows' once the panel hides.
TEST_F(WebUiTest, WindowsKeepClearOfTheMainWindowsPanelsAndGrowBack) {
    auto viewport = [&](int w, int h) {
        ui.Apply(
            {{"type", "viewport"}, {"width", w}, {"height", h}, {"workWidth", w}, {"workHeight", h}});
        ui.PublishNow();
    };
    // The panel takes space from the windows only because its form is the application's main form,
    // so this must come before the first viewport.
    Application->SetMainForm(form.get());
    auto* navigation = new TPanel(form.get());
    navigation->SetParent(form.get());
    navigation->SetBounds(0, 0, 169, 100);
    navigation->SetAlign(alLeft);
    viewport(1400, 800);
    ComponentPtr<TForm> browser(new TForm(nullptr));
    browser->SetBounds(175, 80, 1044, 529);
    // Its bar of conditions ends in a box that keeps its place: the window shrinks no narrower (the
    // page scrolls it), whatever follows the window's right edge.
    auto* bar = new TPanel(browser.get());
    bar->SetParent(browser.get());
    bar->SetBounds(0, 0, 1044, 42);
    bar->SetAlign(alTop);
    auto* last = new TEdit(browser.get());
    last->SetParent(bar);
    // The box ends at 760 + 220 = 980, and that is the narrowest the window gets. The box after it
    // is anchored to the right edge and moves with it, so its end at 1040 does not count.
    last->SetBounds(760, 10, 220, 21);
    auto* right = new TEdit(browser.get());
    right->SetParent(bar);
    right->SetBounds(1000, 10, 40, 21);
    right->SetAnchors(akTop | akRight);
    auto* grid = new TPanel(browser.get());
    grid->SetParent(browser.get());
    grid->SetAlign(alClient);
    ComponentPtr<TForm> other(new TForm(nullptr));
    other->SetBounds(10, 10, 300, 200);
    browser->Show();
    other->Show();
    ui.PublishNow();
    auto bounds = [](TCustomForm& f) { return std::vector<int>{f.Left(), f.Top(), f.Width(), f.Height()}; };
    struct Case {
        int width, height;
        bool panel;
        std::vector<int> browser, other;
    };
    // The cases run in order and each starts from the state the last one left. At 1024 with the
    // panel 855 is left, less than the minimum of 980, so the window starts at 169 and runs over
    // the right edge. At a height of 500 the 529 is cut to 477 and the top goes to 0. The fourth
    // case then shows both changes undone.
    const std::vector<Case> cases = {
        {1400, 800, true, {175, 80, 1044, 529}, {169, 10, 300, 200}},
        {1024, 700, true, {169, 80, 980, 529}, {169, 10, 300, 200}},
        {1024, 500, true, {169, 0, 980, 500 - 23}, {169, 10, 300, 200}},
        {1400, 800, true, {175, 80, 1044, 529}, {169, 10, 300, 200}},
        {1024, 700, false, {0, 80, 1024, 529}, {10, 10, 300, 200}},
        {1400, 800, false, {175, 80, 1044, 529}, {10, 10, 300, 200}},
    };
    for (const Case& c : cases) {
        // The panel is switched before viewport, because viewport publishes and the fit must
        // already see the panel's new state.
        navigation->SetVisible(c.panel);
        viewport(c.width, c.height);
        EXPECT_EQ(bounds(*browser), c.browser) << c.width << "x" << c.height << " " << c.panel;
        EXPECT_EQ(bounds(*other), c.other) << c.width << "x" << c.height << " " << c.panel;
    }
    // A maximised window fills the area beside the panel, and follows it as the panel comes and goes.
    ui.Apply({{"type", "windowState"}, {"id", browser->Id()}, {"state", "maximized"}});
    // The last case left 1400 x 800 with the panel hidden, so the maximised window starts at 0 and
    // has the full width.
    EXPECT_EQ(bounds(*browser), (std::vector<int>{0, 0, 1400, 800 - 23}));
    navigation->SetVisible(true);
    ui.PublishNow();
    EXPECT_EQ(bounds(*browser), (std::vector<int>{169, 0, 1400 - 169, 800 - 23}));
    ui.Apply({{"type", "windowState"}, {"id", browser->Id()}, {"state", "normal"}});
    // Maximising did not overwrite the window's own bounds, which were set before any fitting.
    EXPECT_EQ(bounds(*browser), (std::vector<int>{175, 80, 1044, 529}));
    // Bounds the user gives a window are its own from then on.
    ui.Apply({{"type", "bounds"}, {"id", other->Id()}, {"left", 900}, {"top", 20}, {"width", 400}, {"height", 200}});
    viewport(1024, 700);
    // The new right edge at 1300 fits into 1400 but not into 1024, so the window moves to 624 for
    // the time being. The 900 from the event is kept and used again below, in place of the
    // original 10.
    EXPECT_EQ(bounds(*other), (std::vector<int>{1024 - 400, 20, 400, 200}));
    viewport(1400, 800);
    EXPECT_EQ(bounds(*other), (std::vector<int>{900, 20, 400, 200}));
    // The page learns the windows' area.
    EXPECT_EQ(ui.Snapshot()["windowsArea"], (json{{"left", 169}, {"top", 0}, {"width", 1400 - 169}, {"height", 800}}));
}

// The box's default would be IDYES, so IDCANCEL shows that stopping picks the cancel answer and
// not the default. No message event is sent: the stop alone ends the loop and lets the handler
// return.
TEST_F(WebUiTest, StoppingEndsNestedLoopsWithTheirCancelAnswers) {
    int answer = 0;
    button->SetOnClick(TNotifyEvent::From(
        [&](TObject*) { answer = Application->MessageBox("继续吗？", "提示", MB_YESNOCANCEL); }));
    queue.Post([&] { ui.RequestStop(); });
    ui.Apply({{"type", "mouse"}, {"action", "click"}, {"id", button->Id()}});
    EXPECT_EQ(answer, IDCANCEL);
}

TEST_F(WebUiTest, HandlerFailureIsShownAsAnErrorBoxNotThrownAtTheCaller) {
    button->SetOnClick(TNotifyEvent::From([&](TObject*) { throw Exception("余额不足"); }));
    std::string shown;
    // The error box is opened by Apply itself after the handler has thrown, and it waits like any
    // other box. The answer therefore has to be in the queue before the click.
    queue.Post([&] {
        json snap = ui.Snapshot();
        shown = snap["messageBox"]["text"];
        ui.Apply({{"type", "message"}, {"id", snap["messageBox"]["id"]}, {"answer", IDOK}});
    });
    EXPECT_NO_THROW(ui.Apply({{"type", "mouse"}, {"action", "click"}, {"id", button->Id()}}));
    EXPECT_EQ(shown, "余额不足");
}

TEST_F(WebUiTest, AChosenFileReachesItsButtonDecodedAndWithinItsLimit) {
    auto* chooser = new TFileButton(form.get());
    chooser->SetParent(form.get());
    chooser->SetMaxBytes(4);
    std::vector<std::pair<String, std::string>> got;
    chooser->SetOnChoose(TFileChosenEvent::From(
        [&](TObject*, const String& name, const std::string& bytes) { got.emplace_back(name, bytes); }));
    auto file = [&](const char* name, json rest) {
        json e = {{"type", "file"}, {"id", chooser->Id()}, {"name", name}};
        // rest adds either the file's content as data or only its size, so one helper builds
        // complete, incomplete and oversized events.
        e.update(rest);
        return e;
    };
    // The data is Base64. YSwi/w== decodes to the bytes 61 2C 22 FF, which is exactly the limit of
    // 4 and still accepted. The FF and the leading zero byte of AAEC show that bytes arrive as
    // they are, with no conversion to text and no stop at a zero.
    ui.Apply(file("a.csv", {{"data", "YSwi/w=="}}));
    ui.Apply(file("b.csv", {{"data", ""}}));
    ui.Apply(file("c.csv", {{"data", "AAEC"}}));
    EXPECT_EQ(got, (std::vector<std::pair<String, std::string>>{
                       {"a.csv", "a,\"\xFF"}, {"b.csv", ""}, {"c.csv", std::string("\0\1\2", 3)}}));
    // In turn: a length that is not a multiple of 4, padding before the end, too much padding, a
    // character outside the alphabet, and padding at the start.
    for (const char* bad : {"YSw", "YS=w", "Y===", "YSw*", "=AAA"})
        EXPECT_THROW(ui.Apply(file("d.csv", {{"data", bad}})), EWebInput) << bad;
    EXPECT_THROW(ui.Apply(file("d.csv", json::object())), EWebInput);
    // Too large, whether the page sent the bytes or only the size: refused with a message, unread.
    for (const json& rest : {json{{"data", "YWJjZGU="}}, json{{"size", 5000}}}) {
        std::string shown;
        queue.Post([&] {
            json snap = ui.Snapshot();
            shown = snap["messageBox"]["text"];
            ui.Apply({{"type", "message"}, {"id", snap["messageBox"]["id"]}, {"answer", IDOK}});
        });
        ui.Apply(file("big.csv", rest));
        // The limit of 4 bytes appears as 1 KB in the message.
        EXPECT_NE(shown.find("超过了1 KB的上限"), std::string::npos) << shown;
    }
    EXPECT_EQ(got.size(), 3u);
    // The page gets the limit with the control, so it can send just the size of a file that is too
    // large. The chooser was added last and is therefore the form's last child.
    EXPECT_EQ(json::parse(publisher.Current())["forms"][0]["children"].back()["maxBytes"], 4);
}

// The handler keeps the UI thread busy, so no later publish could show the wait text in time.
// ShowWait has to publish before it returns, which is why version and text are read inside the
// handler.
TEST_F(WebUiTest, WaitWindowIsPublishedWhileTheHandlerRuns) {
    std::uint64_t during = 0;
    std::string waitText;
    button->SetOnClick(TNotifyEvent::From([&](TObject*) {
        Application->ShowWait("正在计算");
        during = publisher.Version();
        waitText = json::parse(publisher.Current())["wait"];
        Application->CloseWait();
    }));
    std::uint64_t before = publisher.Version();
    ui.Apply({{"type", "mouse"}, {"action", "click"}, {"id", button->Id()}});
    EXPECT_GT(during, before);
    EXPECT_EQ(waitText, "正在计算");
    EXPECT_TRUE(json::parse(publisher.Current())["wait"].is_null());
}

TEST_F(WebUiTest, ColumnResizeGoesThroughTheGridAndKeepsItsLimits) {
    auto* grid = new TDBGridEh(form.get());
    grid->SetParent(form.get());
    TColumnEh* a = grid->Columns()->Add();
    a->SetWidth(60);
    a->SetMinWidth(30);
    a->SetMaxWidth(120);
    TColumnEh* b = grid->Columns()->Add();
    b->SetWidth(60);
    auto resize = [&](json column, json width) {
        ui.Apply({{"type", "columnResize"}, {"id", grid->Id()}, {"column", column}, {"width", width}});
    };
    // Widths outside the column's limits of 30 to 120 are clamped, not refused: 5 becomes 30 and
    // 500 becomes 120.
    struct Case {
        int width, expected;
    } cases[] = {{90, 90}, {5, 30}, {500, 120}};
    for (const Case& c : cases) {
        resize(0, c.width);
        EXPECT_EQ(a->Width(), c.expected) << c.width;
    }
    // The second column has no limits set here, so it takes 200 as sent, and the first keeps the
    // 120 from the last case.
    resize(1, 200);
    EXPECT_EQ(b->Width(), 200);
    EXPECT_EQ(a->Width(), 120);

    // The grid has columns 0 and 1, so 2 is the first index past the end. A width of 0 is wrong
    // input, unlike 5, which is only clamped.
    const json bad[] = {
        {{"type", "columnResize"}, {"id", grid->Id()}, {"column", 2}, {"width", 80}},
        {{"type", "columnResize"}, {"id", grid->Id()}, {"column", -1}, {"width", 80}},
        {{"type", "columnResize"}, {"id", grid->Id()}, {"width", 80}},
        {{"type", "columnResize"}, {"id", grid->Id()}, {"column", 0}},
        {{"type", "columnResize"}, {"id", grid->Id()}, {"column", 0}, {"width", 0}},
        {{"type", "columnResize"}, {"id", grid->Id()}, {"column", "0"}, {"width", 80}},
        {{"type", "columnResize"}, {"id", edit->Id()}, {"column", 0}, {"width", 80}},
        {{"type", "columnResize"}, {"id", 999999}, {"column", 0}, {"width", 80}},
    };
    for (const json& e : bad) EXPECT_THROW(ui.Apply(e), EWebInput) << e.dump();
    EXPECT_EQ(a->Width(), 120);
    EXPECT_EQ(b->Width(), 200);

    // With column resizing switched off the grid keeps its widths and the page hears why.
    grid->SetOptions(grid->Options() & ~dgColumnResize);
    EXPECT_THROW(resize(0, 50), EWebRefused);
    EXPECT_EQ(a->Width(), 120);
}

TEST_F(WebUiTest, SplitterEventMovesTheNeighbourAndReportsTheMove) {
    auto* side = new TPanel(form.get());
    side->SetParent(form.get());
    side->SetBounds(0, 0, 100, 300);
    side->SetAlign(alLeft);
    auto* splitter = new TSplitter(form.get());
    splitter->SetParent(form.get());
    // A left of 200 lies beyond the panel's right edge at 100, which puts the splitter after the
    // panel and makes the panel the neighbour it resizes.
    splitter->SetLeft(200);
    int moved = 0;
    splitter->SetOnMoved(TNotifyEvent::From([&](TObject*) { ++moved; }));
    auto drag = [&](json id, json delta) { ui.Apply({{"type", "splitter"}, {"id", id}, {"delta", delta}}); };
    // delta is relative to the present position: 100 + 40 = 140.
    drag(splitter->Id(), 40);
    EXPECT_EQ(side->Width(), 140);
    EXPECT_EQ(moved, 1);
    // The splitter's MinSize holds; a drag that changes nothing is no move.
    drag(splitter->Id(), -1000);
    EXPECT_EQ(side->Width(), splitter->MinSize());
    EXPECT_EQ(moved, 2);
    drag(splitter->Id(), -10);
    // The panel is already at MinSize, so the clamped width equals the old one and OnMoved is not
    // called a third time.
    EXPECT_EQ(moved, 2);

    for (const json& e : {
             json{{"type", "splitter"}, {"id", button->Id()}, {"delta", 10}},
             json{{"type", "splitter"}, {"id", 999999}, {"delta", 10}},
             json{{"type", "splitter"}, {"id", splitter->Id()}},
             json{{"type", "splitter"}, {"id", splitter->Id()}, {"delta", 1.5}},
         })
        EXPECT_THROW(ui.Apply(e), EWebInput) << e.dump();
    EXPECT_EQ(side->Width(), splitter->MinSize());
}

TEST(Publisher, WaitForChangeReturnsOnPublishOrTimeout) {
    Publisher p;
    // The first argument is the version the caller already has. Nothing is published within the
    // millisecond, so the wait ends with the unchanged version 0.
    EXPECT_EQ(p.WaitForChange(0, 1ms), 0u);
    std::thread t([&] { p.Publish(R"({"a":1})"); });
    // It does not matter whether the thread publishes before or after the wait begins: version 1
    // differs from 0 either way, so the call returns without using up the 5 seconds.
    EXPECT_EQ(p.WaitForChange(0, 5s), 1u);
    t.join();
    // The version is put in as the first member of the object passed to Publish. The comparison is
    // by exact text, so order and spacing count.
    EXPECT_EQ(p.Current(), R"({"version":1,"a":1})");
    Publisher empty;
    // Before the first Publish, Current already gives valid JSON with version 0, so a reader needs
    // no special case.
    EXPECT_EQ(json::parse(empty.Current())["version"], 0);
}

}  // namespace
