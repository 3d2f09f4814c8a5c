/*
 * Checks the path a form's text resource takes, from parsing to live components. The parser tests
 * give short texts to ParseFormResource and look at the TResObject tree, or at the line an error
 * names. The loading tests register a text under a class name, construct the form with
 * NewComponent and examine members, layout, events, references and focus. Names in the text
 * resolve against the Handler and Publish entries that a form makes in its constructor. Class
 * registration is guarded by static flags, while the fixtures register the texts again before each
 * test, because some tests replace them.
 */
#include "vcl/FormResource.h"

#include <gtest/gtest.h>

#include "data/ADODataSet.h"
#include "data/DataSource.h"
#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace {

using Kind = TResValue::Kind;

// A missing name throws, so a property the parser dropped fails the test under its own name. The
// result refers into obj.props, so obj has to outlive its use; of two properties with the same
// name the first is found.
const TResValue& ValueOf(const TResObject& obj, const String& name) {
    for (const TResProperty& p : obj.props)
        if (p.name == name) return p.value;
    throw std::runtime_error("no property " + name);
}

// One object carries the various value forms one after another, so a value that takes in too much
// or too little text also upsets the properties that follow it.
TEST(ParseFormResource, ValueKinds) {
    const TResObject o = ParseFormResource(
        "object F: TForm\n"
        "  Int = -12\n"
        "  Hex = $FF\n"
        "  Num = 1.5E2\n"
        "  Str = 'it''s'#13#10'x' +\n"
        "    'tail'\n"
        "  Wide = #20013#25991\n"
        "  Pair = #55357#56832\n"
        "  Empty = ''\n"
        "  Id = alClient\n"
        "  Dotted.Name = Other.Comp\n"
        "  Set = [akLeft, akTop]\n"
        "  NoSet = []\n"
        "  List = (\n    'a'\n    'b')\n"
        "  Nums = (1 2)\n"
        "  Coll = <\n    item\n      A = 1\n    end\n    item\n    end>\n"
        "  Bin = {\n    0A0b\n    FF}\n"
        "end\n");
    EXPECT_EQ(o.name, "F");
    EXPECT_EQ(o.className, "TForm");
    EXPECT_EQ(ValueOf(o, "Int").integer, -12);
    EXPECT_EQ(ValueOf(o, "Hex").integer, 255);
    // The point and exponent make this a Float although the value is whole: 1.5 * 10^2 = 150.
    EXPECT_EQ(ValueOf(o, "Num").kind, Kind::Float);
    EXPECT_DOUBLE_EQ(ValueOf(o, "Num").number, 150.0);
    // The doubled quote stands for one quote, #13#10 joins the quoted runs as CR LF without a
    // separator, and the + carries the string over to the next line.
    EXPECT_EQ(ValueOf(o, "Str").text, "it's\r\nxtail");
    // The # numbers are decimal UTF-16 code units, here 0x4E2D and 0x6587, and the parsed text
    // holds them as UTF-8.
    EXPECT_EQ(ValueOf(o, "Wide").text, "中文");
    // 55357 is 0xD83D and 56832 is 0xDE00, so the character is 0x10000 + 0x3D * 0x400 + 0x200 =
    // 0x1F600, four bytes in UTF-8. Converting the halves one at a time would give two invalid
    // sequences.
    EXPECT_EQ(ValueOf(o, "Pair").text, "\xF0\x9F\x98\x80");  // a surrogate pair joined
    EXPECT_EQ(ValueOf(o, "Empty").kind, Kind::String);
    EXPECT_EQ(ValueOf(o, "Id").text, "alClient");
    EXPECT_EQ(ValueOf(o, "Dotted.Name").text, "Other.Comp");
    EXPECT_EQ(ValueOf(o, "Set").set, (std::vector<String>{"akLeft", "akTop"}));
    EXPECT_TRUE(ValueOf(o, "NoSet").set.empty());
    // ASSERT rather than EXPECT, since a list of the wrong size must stop the test before the next
    // line indexes it.
    ASSERT_EQ(ValueOf(o, "List").list.size(), 2u);
    EXPECT_EQ(ValueOf(o, "List").list[1].text, "b");
    EXPECT_EQ(ValueOf(o, "Nums").list[1].integer, 2);
    ASSERT_EQ(ValueOf(o, "Coll").items.size(), 2u);
    EXPECT_EQ(ValueOf(o, "Coll").items[0].props[0].name, "A");
    // The second item has no properties and its end stands right against the closing >, so the
    // parser must neither drop the item nor read the > as part of the word.
    EXPECT_TRUE(ValueOf(o, "Coll").items[1].props.empty());
    // The digits may be broken over lines and mix upper and lower case: 0A0b followed by FF gives
    // three bytes.
    EXPECT_EQ(ValueOf(o, "Bin").bytes, (std::vector<std::uint8_t>{0x0A, 0x0B, 0xFF}));
}

// The text stops right after the root's end with no line break, so reaching the end of the text
// there must count as complete.
TEST(ParseFormResource, NestedObjectsAndKinds) {
    const TResObject o = ParseFormResource(
        "inherited F: TF\n"
        "  object P: TPanel\n"
        "    inline Fr: TFrame1\n"
        "    end\n"
        "  end\n"
        "  inherited B: TButton\n"
        "  end\n"
        "end");
    EXPECT_EQ(o.kind, TResObject::Kind::Inherited);
    ASSERT_EQ(o.children.size(), 2u);
    EXPECT_EQ(o.children[0].children[0].kind, TResObject::Kind::Inline);
    EXPECT_EQ(o.children[0].children[0].line, 3);
    EXPECT_EQ(o.children[1].kind, TResObject::Kind::Inherited);
}

// Pairs broken texts with the line their message has to name. The line is searched for as a part
// of the message, which leaves the rest of the wording free.
TEST(ParseFormResource, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"object F: TForm\n  A = 'open\nend", "第 2 行"},
        {"object F: TForm\n  A = 1\n", "第 3 行"},         // missing end
        {"object F: TForm\n  A = [a b]\nend", "第 2 行"},  // set without comma
        {"object F: TForm\n  A = {0A0}\nend", "第 2 行"},  // odd hex digits
        {"object F: TForm\n  A = {0G}\nend", "第 2 行"},
        {"object F: TForm\n\n  A = #55357\nend", "第 3 行"},  // lone surrogate
        {"object F: TForm\n  A = 'x' +\n  B = 1\nend", "第 3 行"},
        {"object F: TForm\n  A = 99999999999999999999\nend", "第 2 行"},
        {"object F: TForm\nend\nobject G: TForm\nend", "第 3 行"},  // trailing content
        {"thing F: TForm\nend", "第 1 行"},
        {"object F: TForm\n  A = <item B = 1>\nend", "第 2 行"},
        {"object F: TForm\n  A = ('a'\nend", "第 3 行"},
        {"", "第 1 行"},
    };
    for (const Case& c : cases) {
        // A different exception type is not caught here, so it leaves the test body and counts as
        // a failure too.
        try {
            ParseFormResource(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EFormResourceError& e) {
            EXPECT_NE(String(e.what()).find(c.line), String::npos) << c.text << " -> " << e.what();
        }
    }
}

// 100000 opening brackets without a closing one. The parser has to give up with its own error
// while descending; running out of stack would end the whole test program instead of failing one
// test.
TEST(ParseFormResource, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    String deep = "object F: TForm\n  A = ";
    for (int i = 0; i < 100000; ++i) deep += "(";
    EXPECT_THROW(ParseFormResource(deep), EFormResourceError);
}

// A form class as screens write them: handlers and members registered in the constructor.
class TFrmSample : public TForm {
  public:
    explicit TFrmSample(TComponent* owner) : TForm(owner) {
        // UseResource names the key under which SetUp registers the text. The strings given to
        // Handler are the names an event line in that text may use, and they need not be the C++
        // names.
        UseResource("TFrmSample");
        Handler<&TFrmSample::FormCreate>("FormCreate");
        Handler<&TFrmSample::acAddExecute>("acAddExecute");
        Handler<&TFrmSample::PanelClick>("PanelClick");
        Handler<&TFrmSample::FormDestroy>("FormDestroy");
        // Ties a member to a component name. Loading stores the component of that name in the
        // member, and a missing component or one of another class makes the load fail, as the
        // error cases below expect.
        Publish(acAdd, "acAdd");
        Publish(Panel1, "Panel1");
    }
    TAction* acAdd = nullptr;
    TCustomControl* Panel1 = nullptr;
    int created = 0;
    int executed = 0;
    // Adds 100 instead of 1 when a member is still null, so a count of exactly 1 proves both that
    // OnCreate ran once and that the members were bound before it.
    void FormCreate(TObject*) { created += acAdd && Panel1 ? 1 : 100; }
    // Runs only for a form that was made whole; a failed load must not reach it.
    void FormDestroy(TObject*) { destroyedWith = Panel1 ? Panel1->Name() : String("nothing"); }
    // Static, because the tests read it after the form is gone.
    static inline String destroyedWith;
    void acAddExecute(TObject*) { ++executed; }
    void PanelClick(TObject*) {}
};

// Several references run ahead of the text: the form names Panel2, and Panel1 names pm1, before
// either block appears. The tab orders are also written against the order of the blocks. The error
// cases further down replace the first match of a snippet from this text, so an edit here can
// change which line they hit or leave them with nothing to find.
const char* kSample = R"(object FrmSample: TFrmSample
  Left = 10
  Caption = #31034#20363
  ClientWidth = 400
  ClientHeight = 300
  Color = clBtnFace
  Font.Height = -14
  Font.Style = [fsBold]
  KeyPreview = True
  Position = poScreenCenter
  OldCreateOrder = False
  PixelsPerInch = 96
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  ActiveControl = Panel2
  object Panel1: TTestPanel
    Align = alTop
    Height = 41
    TabOrder = 1
    PopupMenu = pm1
    OnClick = PanelClick
  end
  object Panel2: TTestPanel
    Align = alClient
    TabOrder = 0
  end
  object ActionList1: TActionList
    object acAdd: TAction
      Caption = 'Add'
      ShortCut = 16449
      OnExecute = acAddExecute
    end
  end
  object pm1: TPopupMenu
    object miAdd: TMenuItem
      Action = acAdd
    end
    object N1: TMenuItem
      Caption = '-'
    end
  end
end
)";

class FormResourceLoad : public ::testing::Test {
  protected:
    // Runs before each test. The classes need registering once, but the text is put back each
    // time, since the error tests leave a spoiled one under the same name.
    void SetUp() override {
        if (!registered) {
            RegisterClass<TFrmSample>("TFrmSample", "TForm");
            // TTestPanel and TTestWin are names for the text; what gets built is a plain
            // TCustomControl or TWinControl. TFrmSample goes without Creatable, as the tests
            // construct it in code and not from a block in another resource.
            RegisterClass<TCustomControl>("TTestPanel", "TCustomControl").Creatable();
            RegisterClass<TWinControl>("TTestWin", "TWinControl").Creatable();
            registered = true;
        }
        RegisterFormResource("TFrmSample", kSample);
    }
    static inline bool registered = false;
};

TEST_F(FormResourceLoad, CreatesComponentsSetsPropertiesAndBindsEvents) {
    ComponentPtr<TFrmSample> f(NewComponent<TFrmSample>(nullptr));
    EXPECT_EQ(f->created, 1);  // OnCreate ran once, after the members were bound
    EXPECT_EQ(f->Name(), "FrmSample");
    EXPECT_EQ(f->Caption(), "示例");
    // The text sets ClientWidth, and Width comes out the same, so no border is added here.
    EXPECT_EQ(f->Width(), 400);
    EXPECT_EQ(f->Font()->Height(), -14);
    EXPECT_EQ(f->Font()->Style(), fsBold);
    EXPECT_TRUE(f->KeyPreview());
    EXPECT_EQ(f->Position(), poScreenCenter);
    // Children take the form's font (ParentFont) and are laid out once loading ends.
    EXPECT_EQ(f->Panel1->Font()->Height(), -14);
    // The text gives Panel1 no width; alTop stretches it across the 400 of the form.
    EXPECT_EQ(f->Panel1->Width(), 400);
    auto* panel2 = dynamic_cast<TWinControl*>(f->FindComponent("Panel2"));
    ASSERT_NE(panel2, nullptr);
    // Panel1 takes the top 41 of 300, so alClient leaves Panel2 at 41 with a height of 300 - 41 =
    // 259.
    EXPECT_EQ(panel2->Top(), 41);
    EXPECT_EQ(panel2->Height(), 259);
    // Tab orders read in any sequence.
    EXPECT_EQ(f->TabList(), (std::vector<TWinControl*>{panel2, f->Panel1}));
    // The forward reference to the pop-up menu and the menu item's action.
    auto* pm = dynamic_cast<TPopupMenu*>(f->FindComponent("pm1"));
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(f->Panel1->PopupMenu(), pm);
    ASSERT_EQ(pm->Items()->Count(), 2);
    EXPECT_EQ(pm->Items()->Items(0)->Caption(), "Add");  // follows its action
    EXPECT_EQ(f->acAdd->ActionList(), f->FindComponent("ActionList1"));
    // The route goes through OnExecute, which the text bound by name to the handler registered in
    // the constructor.
    f->acAdd->Execute();
    EXPECT_EQ(f->executed, 1);
    // Events bound by name compare equal to the form's own handler.
    EXPECT_TRUE(f->Panel1->OnClick() == MakeMethod<&TFrmSample::PanelClick>(f.get()));
    // The resource's active control takes the focus, with its enter event, when the form shows.
    int entered = 0;
    // The handler is attached after loading and still counts one enter event, because an active
    // control chosen while the form is hidden is merely remembered until Show.
    panel2->SetOnEnter(TNotifyEvent::From([&](TObject*) { ++entered; }));
    f->Show();
    EXPECT_TRUE(panel2->Focused());
    EXPECT_EQ(entered, 1);
    // Emptied first, as the static keeps what an earlier test left. Finding Panel1's name
    // afterwards shows that OnDestroy ran while the components still existed.
    TFrmSample::destroyedWith.clear();
    f.reset();
    EXPECT_EQ(TFrmSample::destroyedWith, "Panel1");
}

// One edit to the sample that has to make loading fail, together with a piece of text the message
// must contain.
struct LoadErrorCase {
    const char* what;
    const char* replace;  // text in the sample
    const char* with;
    const char* expected;  // part of the message
};

class FormResourceErrors : public FormResourceLoad, public ::testing::WithParamInterface<LoadErrorCase> {};

// Spoils one place in the sample, registers the result over the good text and expects the
// construction to throw. The message must name the culprit, and the failed form must leave no
// trace.
TEST_P(FormResourceErrors, NameWhatIsWrongAndLeaveNothingBehind) {
    const LoadErrorCase& c = GetParam();
    String text = kSample;
    std::size_t at = text.find(c.replace);
    // Stops the case when the sample no longer contains the snippet; replace would otherwise be
    // called with npos and throw.
    ASSERT_NE(at, String::npos) << c.replace;
    // Touches the first match alone. "Height = 41" lands on Panel1, because the form's own
    // ClientHeight and Font.Height lines carry other numbers.
    text.replace(at, std::char_traits<char>::length(c.replace), c.with);
    RegisterFormResource("TFrmSample", text);
    // A form enters Screen's list in its constructor, so a half-made one that was not destroyed
    // would raise this count.
    std::size_t before = Screen->FormList().size();
    // Clears what an earlier test left. FormDestroy would store Panel1's name or "nothing", so a
    // call to it cannot go unseen.
    TFrmSample::destroyedWith.clear();
    try {
        ComponentPtr<TFrmSample> f(NewComponent<TFrmSample>(nullptr));
        ADD_FAILURE() << c.what << ": loaded";
    } catch (const Exception& e) {
        EXPECT_NE(String(e.what()).find(c.expected), String::npos) << c.what << ": " << e.what();
    }
    // The half-made form went again (ASan reports anything it left), without its OnDestroy.
    EXPECT_EQ(Screen->FormList().size(), before);
    EXPECT_EQ(TFrmSample::destroyedWith, "");
}

// Two cases need a second look. "handler of another signature" first binds acAddExecute to
// OnResize, which must succeed, and then PanelClick to OnKeyDown, so the message has to name
// PanelClick. "published member missing" renames the component, so the complaint comes from the
// Publish entry and names Panel1, not PanelX.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormResourceErrors,
    ::testing::Values(
        LoadErrorCase{"unknown class", "pm1: TPopupMenu", "pm1: TNoSuchClass", "TNoSuchClass"},
        LoadErrorCase{"unknown property", "KeyPreview = True", "KeyPreviw = True", "KeyPreviw"},
        LoadErrorCase{"wrong value kind", "Height = 41", "Height = 'x'", "Height"},
        LoadErrorCase{"integer out of the property's range", "Height = 41", "Height = 4294967296",
                      "4294967296"},
        LoadErrorCase{"shortcut out of range", "ShortCut = 16449", "ShortCut = -1", "ShortCut"},
        LoadErrorCase{"unknown enum value", "alClient", "alMiddle", "alMiddle"},
        LoadErrorCase{"unknown set element", "[fsBold]", "[fsHeavy]", "fsHeavy"},
        LoadErrorCase{"missing handler", "OnClick = PanelClick", "OnClick = PanelClik", "PanelClik"},
        LoadErrorCase{"handler of another signature", "OnClick = PanelClick",
                      "OnResize = acAddExecute\n    OnKeyDown = PanelClick", "PanelClick"},
        LoadErrorCase{"missing referenced component", "PopupMenu = pm1", "PopupMenu = pm2", "pm2"},
        LoadErrorCase{"reference of the wrong class", "PopupMenu = pm1", "PopupMenu = ActionList1",
                      "ActionList1"},
        LoadErrorCase{"published member missing", "object Panel1: TTestPanel", "object PanelX: TTestPanel",
                      "Panel1"},
        LoadErrorCase{"published member of another class", "object acAdd: TAction", "object acAdd: TMenuItem",
                      "acAdd"},
        LoadErrorCase{"duplicate name", "object Panel2:", "object Panel1:", "Panel1"},
        LoadErrorCase{"control inside a non-visual parent", "object N1: TMenuItem", "object N1: TTestPanel",
                      "N1"},
        LoadErrorCase{"root of another class", "object FrmSample: TFrmSample", "object FrmSample: TFrmOther",
                      "TFrmOther"}));

}  // namespace

namespace {

// A base dialog and a derived one, each with its own resource; the derived resource changes inherited
// components and adds its own, and its handler hides the base's handler of the same name.
class TFrmBaseDlg : public TForm {
  public:
    // Runs for the derived dialog as well, so the base resource and its entries are registered
    // before those the derived constructor adds.
    explicit TFrmBaseDlg(TComponent* owner) : TForm(owner) {
        UseResource("TFrmBaseDlg");
        Handler<&TFrmBaseDlg::FormShow>("FormShow");
        Publish(PanelFoot, "PanelFoot");
    }
    TCustomControl* PanelFoot = nullptr;
    String shown;
    void FormShow(TObject*) { shown = "base"; }
};

class TFrmDerivedDlg : public TFrmBaseDlg {
  public:
    explicit TFrmDerivedDlg(TComponent* owner) : TFrmBaseDlg(owner) {
        UseResource("TFrmDerivedDlg");
        // Registered under the same name as the base handler, and later. The base text's OnShow =
        // FormShow therefore reaches this one, although neither method is virtual.
        Handler<&TFrmDerivedDlg::FormShow>("FormShow");
        Publish(edtCode, "edtCode");
    }
    TWinControl* edtCode = nullptr;
    void FormShow(TObject*) { shown = "derived"; }
};

// The frame registers its own handler and member, so OnExecute in the frame's text is resolved
// against the frame. The host form has no acOpenExecute to offer.
class TFrameList : public TFrame {
  public:
    explicit TFrameList(TComponent* owner) : TFrame(owner) {
        UseResource("TFrameList");
        Handler<&TFrameList::acOpenExecute>("acOpenExecute");
        Publish(acOpen, "acOpen");
    }
    TAction* acOpen = nullptr;
    // Ref describes the action through this getter under the name acOpenAction, which is how
    // GetComponentProp finds it without knowing the class.
    TAction* OpenAction() const { return acOpen; }
    int opened = 0;
    void acOpenExecute(TObject*) { ++opened; }
};

class TFrmHost : public TForm {
  public:
    explicit TFrmHost(TComponent* owner) : TForm(owner) {
        UseResource("TFrmHost");
        Publish(FrameList1, "FrameList1");
    }
    TFrameList* FrameList1 = nullptr;
};

class FormInheritance : public FormResourceLoad {
  protected:
    // The base SetUp comes first, since the texts below use TTestPanel and TTestWin, which it
    // registers.
    void SetUp() override {
        FormResourceLoad::SetUp();
        if (!frameRegistered) {
            RegisterClass<TFrameList>("TFrameList", "TFrame")
                .Creatable()
                .Ref<&TFrameList::OpenAction>("acOpenAction");
            frameRegistered = true;
        }
        RegisterFormResource("TFrmBaseDlg", R"(object FrmBaseDlg: TFrmBaseDlg
  ClientWidth = 429
  ClientHeight = 322
  OnShow = FormShow
  object PanelFoot: TTestPanel
    Align = alBottom
    Height = 41
  end
  object pm: TPopupMenu
    object miA: TMenuItem
      Caption = 'A'
    end
    object miB: TMenuItem
      Caption = 'B'
    end
  end
end)");
        // An inherited block changes a component the base text made, while an object block adds a
        // new one below it. The [1] asks for index 1 among the existing items, so A, B becomes A,
        // New, B.
        RegisterFormResource("TFrmDerivedDlg", R"(inherited FrmDerivedDlg: TFrmDerivedDlg
  Caption = 'Derived'
  inherited PanelFoot: TTestPanel
    Height = 50
    object edtCode: TTestWin
      Left = 8
    end
  end
  inherited pm: TPopupMenu
    object miNew: TMenuItem [1]
      Caption = 'New'
    end
  end
end)");
        RegisterFormResource("TFrameList", R"(object FrameList: TFrameList
  Width = 300
  object ActionList1: TActionList
    object acOpen: TAction
      ShortCut = 116
      OnExecute = acOpenExecute
    end
  end
  object pnl: TTestPanel
    Height = 20
  end
end)");
        // The inline block is applied on top of the frame's own text: Left = 5 is added, pnl goes
        // from 20 to 77, and the Width of 300 stays as the frame set it.
        RegisterFormResource("TFrmHost", R"(object FrmHost: TFrmHost
  object ds: TADODataSet
    Filter = 'l_id > 1'
  end
  inline FrameList1: TFrameList
    Left = 5
    inherited pnl: TTestPanel
      Height = 77
    end
  end
  object src: TDataSource
    DataSet = ds
  end
end)");
    }
    static inline bool frameRegistered = false;
};

TEST_F(FormInheritance, DerivedResourceChangesInheritedComponentsAndHidesBaseHandlers) {
    ComponentPtr<TFrmDerivedDlg> f(NewComponent<TFrmDerivedDlg>(nullptr));
    EXPECT_EQ(f->Name(), "FrmDerivedDlg");
    EXPECT_EQ(f->Caption(), "Derived");
    EXPECT_EQ(f->Width(), 429);  // from the base resource
    ASSERT_NE(f->PanelFoot, nullptr);
    EXPECT_EQ(f->PanelFoot->Height(), 50);
    // 322 - 50 = 272. With the base height of 41 the panel would stand at 281, so alignment has to
    // follow the derived text's change.
    EXPECT_EQ(f->PanelFoot->Top(), 322 - 50);  // still aligned at the bottom after the change
    ASSERT_NE(f->edtCode, nullptr);
    EXPECT_EQ(f->edtCode->Parent(), f->PanelFoot);
    f->Show();
    EXPECT_EQ(f->shown, "derived");
    // A positioned block goes to its place among the inherited items.
    auto* pm = dynamic_cast<TPopupMenu*>(f->FindComponent("pm"));
    ASSERT_NE(pm, nullptr);
    ASSERT_EQ(pm->Items()->Count(), 3);
    EXPECT_EQ(pm->Items()->Items(1)->Caption(), "New");
    EXPECT_EQ(pm->Items()->Items(2)->Caption(), "B");
}

TEST_F(FormInheritance, InlineFramesAndDataComponents) {
    ComponentPtr<TFrmHost> f(NewComponent<TFrmHost>(nullptr));
    TFrameList* frame = f->FrameList1;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Parent(), f.get());
    EXPECT_EQ(frame->Left(), 5);
    EXPECT_EQ(frame->Width(), 300);
    auto* pnl = dynamic_cast<TControl*>(frame->FindComponent("pnl"));
    ASSERT_NE(pnl, nullptr);
    EXPECT_EQ(pnl->Height(), 77);
    EXPECT_EQ(f->FindComponent("pnl"), nullptr);  // the frame owns its own components
    // The frame's action list joins the form's shortcut dispatch.
    ASSERT_EQ(f->ActionLists().size(), 1u);
    f->Show();
    // The key matches ShortCut = 116 in the frame's text, and the host form reaches it through the
    // action list it took over from the frame.
    EXPECT_TRUE(f->IsShortCut(ShortCut(VK_F5, 0)));
    EXPECT_EQ(frame->opened, 1);
    // The frame's published actions, found by name through its description.
    EXPECT_EQ(GetComponentProp(frame, "acOpenAction"), frame->acOpen);
    EXPECT_EQ(ComponentPropsOf(frame).back()->Name, "acOpenAction");
    // Data components, with a reference by name.
    auto* src = dynamic_cast<TDataSource*>(f->FindComponent("src"));
    auto* ds = dynamic_cast<TADODataSet*>(f->FindComponent("ds"));
    ASSERT_TRUE(src && ds);
    EXPECT_EQ(src->DataSet(), ds);
    EXPECT_EQ(ds->Filter(), "l_id > 1");
}

TEST_F(FormInheritance, AnInheritedBlockForAComponentTheBaseLacksIsAnError) {
    // The base text has no PanelHead, so there is nothing for the inherited block to change. This
    // replaces the derived text for one test; SetUp registers the good one again.
    RegisterFormResource("TFrmDerivedDlg", R"(inherited FrmDerivedDlg: TFrmDerivedDlg
  inherited PanelHead: TTestPanel
  end
end)");
    try {
        ComponentPtr<TFrmDerivedDlg> f(NewComponent<TFrmDerivedDlg>(nullptr));
        ADD_FAILURE() << "loaded";
    } catch (const EFormResourceError& e) {
        EXPECT_NE(String(e.what()).find("PanelHead"), String::npos) << e.what();
    }
}

}  // namespace

namespace {

// testdata/ is embedded into this test program at build time, as the module embeds its resources.
TEST(EmbeddedResources, RegisterUnderTheirClassAndBitmapName) {
    // No test registers TFrmEmbedded, so the entry has to come from the embedded file itself.
    const String* text = FindFormResource("TFrmEmbedded");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ParseFormResource(*text).name, "FrmEmbedded");
    ASSERT_TRUE(HasBitmapResource("MAP_TEST"));
    TPicture p;
    // Asked for in lower case while the check above used upper case: bitmap names match without
    // regard to case.
    p.LoadFromResourceName("map_test");
    EXPECT_EQ(p.Width(), 2);
    EXPECT_EQ(p.Height(), 3);
    // An unknown name must throw EResNotFound rather than return quietly.
    EXPECT_THROW(p.LoadFromResourceName("MAP_NONE"), EResNotFound);
}

}  // namespace
