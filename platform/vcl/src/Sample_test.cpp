// One screen built from a resource that uses every class of the framework, driven as a user would:
// shown modally under the scripted host, typed into, clicked, answered, snapshotted and closed.
#include <gtest/gtest.h>

#include "data/ADODataSet.h"
#include "data/DataSource.h"
#include "vcl/ActnList.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/Input.h"
#include "vcl/Menus.h"
#include "vcl/Snapshot.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestHost.h"

namespace {

// Objects are referred to before they appear, for example il1 and acAdd in the toolbar, so names
// can only be resolved once the later objects exist. The handler names must match the strings
// registered in the form's constructor. BBtnOK has no ModalResult, unlike BBtnCancel, so pressing
// it closes the dialog only if its handler says so.
const char* kFrmAll = R"(object FrmAll: TFrmAll
  Caption = #20840#37096
  ClientWidth = 500
  ClientHeight = 400
  BorderStyle = bsDialog
  Position = poMainFormCenter
  KeyPreview = True
  Menu = mm1
  OnCreate = FormCreate
  OnKeyPress = FormKeyPress
  object ToolBar1: TToolBar
    Images = il1
    object tbAdd: TToolButton
      Action = acAdd
    end
    object tbSep: TToolButton
      Style = tbsSeparator
    end
  end
  object PanelFoot: TPanel
    Align = alBottom
    Width = 500
    Height = 41
    BevelOuter = bvNone
    TabOrder = 1
    object BBtnOK: TBitBtn
      Left = 330
      Top = 8
      Anchors = [akTop, akRight]
      Caption = #30830#23450
      Default = True
      TabOrder = 0
      OnClick = BBtnOKClick
    end
    object BBtnCancel: TBitBtn
      Left = 410
      Top = 8
      Anchors = [akTop, akRight]
      Caption = #21462#28040
      Cancel = True
      ModalResult = 2
      TabOrder = 1
    end
  end
  object GroupBox1: TGroupBox
    Align = alClient
    Caption = 'Filter'
    TabOrder = 0
    object Label1: TLabel
      Left = 8
      Top = 12
      Caption = #20195#30721
      Transparent = True
    end
    object edtCode: TEdit
      Left = 56
      Top = 8
      MaxLength = 6
      PopupMenu = pm1
      TabOrder = 0
    end
    object cbbType: TComboBox
      Left = 56
      Top = 36
      Style = csDropDownList
      Items.Strings = (
        #30002
        #20057)
      TabOrder = 1
    end
    object chkAll: TCheckBox
      Left = 56
      Top = 64
      Caption = 'All'
      TabOrder = 2
    end
    object rb1: TRadioButton
      Top = 90
      Checked = True
      TabOrder = 3
    end
    object rb2: TRadioButton
      Top = 110
      TabOrder = 4
    end
    object dtpBegin: TDateTimePicker
      Top = 130
      ShowCheckbox = True
      TabOrder = 5
    end
    object mmoNote: TMemo
      Top = 160
      Lines.Strings = (
        'note')
      WantReturns = True
      TabOrder = 6
    end
    object Bevel1: TBevel
      Shape = bsTopLine
    end
    object Image1: TImage
      Stretch = True
    end
    object tvYwlb: TTreeView
      Top = 200
      ReadOnly = True
      TabOrder = 7
    end
    object SpeedButton1: TSpeedButton
      Flat = True
    end
    object Button1: TButton
      Caption = 'x'
      TabOrder = 8
    end
    object ScrollBox1: TScrollBox
      TabOrder = 9
      object Splitter1: TSplitter
        Align = alLeft
      end
    end
  end
  object ActionList1: TActionList
    Images = il1
    object acAdd: TAction
      Caption = #26032#22686
      ShortCut = 16449
      OnExecute = acAddExecute
      OnUpdate = acAddUpdate
    end
  end
  object il1: TImageList
  end
  object mm1: TMainMenu
    object miFile: TMenuItem
      Caption = '&File'
      object miAdd: TMenuItem
        Action = acAdd
      end
    end
  end
  object pm1: TPopupMenu
    object miClear: TMenuItem
      Caption = #28165#31354
      OnClick = miClearClick
    end
  end
  object ds1: TADODataSet
  end
  object src1: TDataSource
    DataSet = ds1
  end
end
)";

class TFrmAll : public TForm {
  public:
    explicit TFrmAll(TComponent* owner) : TForm(owner) {
        UseResource("TFrmAll");
        // Ties each event name used in kFrmAll to a method. Renaming a handler means changing both
        // the string here and the resource.
        Handler<&TFrmAll::FormCreate>("FormCreate");
        Handler<&TFrmAll::FormKeyPress>("FormKeyPress");
        Handler<&TFrmAll::BBtnOKClick>("BBtnOKClick");
        Handler<&TFrmAll::acAddExecute>("acAddExecute");
        Handler<&TFrmAll::acAddUpdate>("acAddUpdate");
        Handler<&TFrmAll::miClearClick>("miClearClick");
        // Names the members that loading fills with the objects of the same name. They must be
        // bound before OnCreate runs, because FormCreate already uses tvYwlb. Objects the test
        // does not touch through a member are left out.
        Publish(edtCode, "edtCode");
        Publish(cbbType, "cbbType");
        Publish(rb1, "rb1");
        Publish(rb2, "rb2");
        Publish(acAdd, "acAdd");
        Publish(tbAdd, "tbAdd");
        Publish(tvYwlb, "tvYwlb");
    }
    TEdit* edtCode = nullptr;
    TComboBox* cbbType = nullptr;
    TRadioButton* rb1 = nullptr;
    TRadioButton* rb2 = nullptr;
    TAction* acAdd = nullptr;
    TToolButton* tbAdd = nullptr;
    TTreeView* tvYwlb = nullptr;
    // Counts the runs of acAddExecute, so the test can tell one run from two.
    int added = 0;

    void FormCreate(TObject*) {
        TTreeNode* root = tvYwlb->Items()->Add(nullptr, "全部");
        tvYwlb->Items()->AddChild(root, "股票");
    }
    // Characters that must never reach a parameter document.
    void FormKeyPress(TObject*, Char& key) {
        // The key comes by reference, and setting it to 0 drops the character. With KeyPreview on,
        // the form sees it before the focused edit does.
        if (key == '&' || key == '<') key = 0;
    }
    void BBtnOKClick(TObject*) {
        // ItemIndex is negative while nothing is chosen. Returning without a modal result keeps
        // the dialog open after the warning.
        if (cbbType->ItemIndex() < 0) {
            Application->MessageBox("请选择类型", "提示", MB_ICONWARNING);
            return;
        }
        SetModalResult(mrOk);
    }
    void acAddExecute(TObject*) { ++added; }
    // Derives the enabled state from the edit's text each time the action is updated, so nothing
    // has to watch the edit for changes.
    void acAddUpdate(TObject*) { acAdd->SetEnabled(!edtCode->Text().empty()); }
    void miClearClick(TObject*) { edtCode->SetText(""); }
};

// Searches depth first, a node before its children, and returns null when the name is absent. The
// result points into the document passed in, so that document must outlive it.
const nlohmann::json* FindNode(const nlohmann::json& node, const String& name) {
    if (node.contains("name") && node["name"] == name) return &node;
    for (const auto& key : {"forms", "children"})
        if (node.contains(key))
            for (const auto& child : node[key])
                if (const nlohmann::json* found = FindNode(child, name)) return found;
    return nullptr;
}

TEST(SampleScreen, LoadsShowsModallyRoutesInputAndSnapshots) {
    // Keeps the class registration to one per process when the test is repeated in the same run.
    static bool registered = false;
    if (!registered) {
        RegisterClass<TFrmAll>("TFrmAll", "TForm");
        registered = true;
    }
    RegisterFormResource("TFrmAll", kFrmAll);
    TScriptedHost host;
    ComponentPtr<TForm> main(new TForm(nullptr));
    // The dialog is centred on this form, so the width of 800 enters the expected position: (800 -
    // 500) / 2 = 150.
    main->SetBounds(0, 0, 800, 600);
    Application->SetMainForm(main.get());
    main->Show();

    // The main form is passed as owner. Because f is declared after main, it is destroyed first,
    // while its owner still exists.
    ComponentPtr<TFrmAll> f(NewComponent<TFrmAll>(main.get()));
    ASSERT_EQ(f->tvYwlb->Items()->Count(), 2);  // OnCreate ran with the members bound
    // Filled inside the dialog script and checked after ShowModal returns, so it has to live
    // outside the lambda.
    nlohmann::json snap;
    // The script is handed over before ShowModal, which does not return until the dialog closes.
    // It runs while the dialog is up.
    host.ExpectDialog("TFrmAll", [&](TCustomForm&) {
        // The first control in tab order has the focus.
        EXPECT_TRUE(f->edtCode->Focused());
        EXPECT_EQ(f->Left(), (800 - 500) / 2);
        // Key preview swallows the characters; the edit's maximum length holds.
        Input::TypeText(f->edtCode, "60&0<1234");
        // Dropping '&' and '<' from the typed text leaves 6001234, seven characters, and MaxLength
        // = 6 cuts the last one.
        EXPECT_EQ(f->edtCode->Text(), "600123");
        // The shortcut runs the action once (through the main menu item that follows it).
        Input::Key('A', ssCtrl);
        EXPECT_EQ(f->added, 1);
        // Enter with no type chosen: the default button warns and the dialog stays.
        Input::Key(VK_RETURN);
        // BBtnOKClick found ItemIndex below 0, showed the warning and returned before setting a
        // result.
        EXPECT_EQ(f->ModalResult(), mrNone);
        // Index 1 is the second entry. The choice also lets the OK handler pass its check at the
        // end of the script.
        Input::ChooseItem(f->cbbType, 1);
        EXPECT_EQ(f->cbbType->Text(), "乙");
        Input::SetChecked(f->rb2, true);
        EXPECT_FALSE(f->rb1->Checked());
        // The tool button follows and runs the action; idle updates disable it with the edit empty.
        Input::Click(f->tbAdd);
        // The click counts because the edit still holds text, so acAddUpdate leaves the action
        // enabled.
        EXPECT_EQ(f->added, 2);
        Input::RightClick(f->edtCode);
        ASSERT_NE(TPopupMenu::Current(), nullptr);
        // The item's handler empties the edit, which is the condition acAddUpdate turns into a
        // disabled action.
        Input::ChooseMenuItem(TPopupMenu::Current()->Items()->Find("清空"));
        Application->Idle();
        EXPECT_FALSE(f->tbAdd->Enabled());
        // A disabled action refuses to execute and reports false.
        EXPECT_FALSE(f->acAdd->Execute());
        snap = TakeSnapshot();
        f->edtCode->SetFocus();
        // This second Enter finds a type chosen, so the default button sets mrOk and ShowModal
        // returns.
        Input::Key(VK_RETURN);
    });
    // Supplies the answer to the warning raised by the first Enter, and must be in place before
    // ShowModal starts the script.
    host.ExpectMessage("请选择类型", "提示", MB_ICONWARNING, IDOK);
    EXPECT_EQ(f->ShowModal(), mrOk);
    // The streamed part is evaluated only when the expectation fails, so Problems()[0] is not read
    // from an empty list.
    EXPECT_TRUE(host.Problems().empty()) << host.Problems()[0];

    // The snapshot taken while the dialog was up: the dialog on top, its controls with their state.
    ASSERT_EQ(snap["forms"].size(), 2u);
    // Forms are listed from the bottom up: index 0 is the main form and index 1 the dialog over
    // it.
    const nlohmann::json& dlg = snap["forms"][1];
    EXPECT_EQ(dlg["class"], "TFrmAll");
    EXPECT_TRUE(dlg["modal"]);
    // In the resource miAdd sets only Action, so this caption must have come from acAdd.
    EXPECT_EQ(dlg["menu"][0]["items"][0]["caption"], "新增");
    const nlohmann::json* cbb = FindNode(snap, "cbbType");
    ASSERT_NE(cbb, nullptr);
    EXPECT_EQ((*cbb)["props"]["ItemIndex"], 1);
    EXPECT_EQ((*cbb)["props"]["Items"], (nlohmann::json{"甲", "乙"}));
    const nlohmann::json* rb2 = FindNode(snap, "rb2");
    ASSERT_NE(rb2, nullptr);
    EXPECT_TRUE((*rb2)["props"]["Checked"]);
    const nlohmann::json* tb = FindNode(snap, "tbAdd");
    ASSERT_NE(tb, nullptr);
    EXPECT_FALSE((*tb)["enabled"]);
    EXPECT_EQ((*tb)["action"], "acAdd");
    const nlohmann::json* ok = FindNode(snap, "BBtnOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ((*ok)["x"], 330);
    // The position is relative to the form, not to the panel: the foot panel starts at 400 - 41 =
    // 359 and the button sits 8 below that, at 367.
    EXPECT_EQ((*ok)["y"], 400 - 41 + 8);
    // The application must let go of the main form before the smart pointer destroys it at the end
    // of the scope.
    Application->SetMainForm(nullptr);
}

}  // namespace
