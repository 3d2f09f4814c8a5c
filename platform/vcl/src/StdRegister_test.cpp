// The standard controls as resources describe them: a resource using each class loads through the
// loader with the values the screens rely on, and each class publishes what the dialogs test for.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vcl/ActnList.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/Menus.h"
#include "vcl/Snapshot.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestHost.h"
#include "vcl/TypeInfo.h"

namespace {

// Picture data as resources store it: the class name, the stream size, then a bitmap of 40 x 32.
String PictureHex() {
    // One length byte, seven letters and a four-byte size, lowest byte first, make 12 bytes, so
    // the bitmap itself starts at offset 12 with its letters BM.
    std::vector<std::uint8_t> bytes = {7, 'T', 'B', 'i', 't', 'm', 'a', 'p', 54, 0, 0, 0, 'B', 'M'};
    bytes.resize(14 + 54, 0);
    // A bitmap header keeps the width at offset 18 and the height at 22, both lowest byte first.
    // Values below 256 fit the first byte, and the zeros from resize fill the rest.
    bytes[12 + 18] = 40;
    bytes[12 + 22] = 32;
    static const char* digits = "0123456789ABCDEF";
    String hex;
    for (std::uint8_t b : bytes) {
        // High half first, then low: 40 is 0x28 and becomes the characters 2 and 8.
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// One form that uses every class under test. Its order is part of the test: ItemIndex stands
// before the items, the tool buttons are not in order of Left, and il1, pm1 and acAdd are used
// before they are declared. Tidying it up would drop those cases.
String Resource() {
    return R"(object FrmControls: TForm
  ClientWidth = 600
  ClientHeight = 400
  object PanelHead: TPanel
    Align = alTop
    Height = 25
    BevelOuter = bvNone
    Color = clWhite
    TabOrder = 0
    object LabelDesc: TLabel
      Left = 56
      Top = 6
      Width = 200
      Height = 13
      Caption = #35828#26126
      Font.Color = clGray
      Transparent = True
    end
    object ImageTool: TImage
      Left = 10
      Top = 3
      Width = 40
      Height = 32
      Stretch = True
      Picture.Data = {)" +
           PictureHex() + R"(}
    end
    object Bevel1: TBevel
      Top = 24
      Width = 600
      Height = 1
      Shape = bsBottomLine
    end
  end
  object edtName: TEdit
    Left = 88
    Top = 48
    Width = 200
    Height = 20
    Color = clWindow
    ImeName = 'Chinese (Simplified)'
    MaxLength = 10
    TabOrder = 1
    Text = 'abc'
    OnChange = Changed
  end
  object edtPass: TEdit
    Left = 88
    Top = 72
    PasswordChar = '*'
    Text = 'secret'
    TabOrder = 2
  end
  object Memo1: TMemo
    Left = 88
    Top = 100
    Lines.Strings = (
      'one'
      'two')
    ScrollBars = ssVertical
    WantReturns = False
    TabOrder = 3
  end
  object chkBdsy: TCheckBox
    Left = 300
    Top = 48
    Caption = 'check'
    Checked = True
    TabOrder = 4
    OnClick = Clicked
  end
  object GroupBox1: TGroupBox
    Left = 300
    Top = 80
    Width = 200
    Height = 60
    Caption = 'group'
    TabOrder = 5
    object RadioButton1: TRadioButton
      Left = 15
      Top = 5
      Checked = True
      OnClick = Clicked
    end
    object RadioButton2: TRadioButton
      Left = 133
      Top = 5
      OnClick = Clicked
    end
  end
  object cbbList: TComboBox
    Left = 88
    Top = 200
    Style = csDropDownList
    DropDownCount = 16
    ItemIndex = 1
    TabOrder = 6
    OnChange = Changed
    Items.Strings = (
      'a'
      'b'
      'c')
  end
  object cbbEdit: TComboBox
    Left = 88
    Top = 230
    Text = 'typed'
    TabOrder = 7
    Items.Strings = (
      'x')
  end
  object dtpBegin: TDateTimePicker
    Left = 300
    Top = 200
    Date = 45000.000000000000000000
    Time = 0.500000000000000000
    ShowCheckbox = True
    Checked = False
    Format = 'yyyy-mm-dd'
    TabOrder = 8
    OnChange = Changed
  end
  object tvYwlb: TTreeView
    Left = 0
    Top = 260
    Indent = 23
    ReadOnly = True
    ShowRoot = False
    Images = il1
    TabOrder = 9
    Items.Data = {0100000018000000FFFFFFFF}
  end
  object ToolBar1: TToolBar
    ButtonWidth = 30
    Images = il1
    TabOrder = 10
    object tbMore: TToolButton
      Left = 38
      Style = tbsDropDown
      DropdownMenu = pm1
    end
    object tbSep: TToolButton
      Left = 30
      Width = 8
      Style = tbsSeparator
    end
    object tbAdd: TToolButton
      Left = 0
      Action = acAdd
    end
  end
  object Splitter1: TSplitter
    Left = 590
    Top = 30
    Align = alRight
    MinSize = 50
  end
  object ScrollBox1: TScrollBox
    Left = 500
    Top = 300
    HorzScrollBar.Range = 500
    VertScrollBar.Visible = False
    TabOrder = 11
  end
  object btnOK: TButton
    Left = 400
    Top = 360
    Caption = 'OK'
    Default = True
    ModalResult = 1
    TabOrder = 12
  end
  object BBtnCancel: TBitBtn
    Left = 480
    Top = 360
    Caption = #20851#38381
    Kind = bkCancel
    TabOrder = 13
  end
  object sbFind: TSpeedButton
    Left = 300
    Top = 300
    GroupIndex = 1
    Down = True
    Flat = True
  end
  object il1: TImageList
  end
  object pm1: TPopupMenu
  end
  object ActionList1: TActionList
    object acAdd: TAction
      Caption = 'add'
      ImageIndex = 2
    end
  end
end
)";
}

// Looks a component up by name and class. A missing name and a wrong class both end as a null from
// dynamic_cast; the failure then prints the name, and the null is returned because ADD_FAILURE
// does not stop the test.
template <class T>
T* Find(TComponent* root, const char* name) {
    auto* t = dynamic_cast<T*>(root->FindComponent(name));
    if (!t) ADD_FAILURE() << name << " missing or of another class";
    return t;
}

TEST(StandardControlsResource, LoadsEveryClassWithTheDesignedValuesAndNoEvents) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    int changes = 0, clicks = 0;
    // The handlers are given to the form before loading, since the resource refers to them by name
    // in its OnChange and OnClick lines.
    f->SetHandler("Changed", TNotifyEvent::From([&](TObject*) { ++changes; }));
    f->SetHandler("Clicked", TNotifyEvent::From([&](TObject*) { ++clicks; }));
    LoadFormResource(f.get(), Resource());
    // Loading runs no change or click handler.
    EXPECT_EQ(changes, 0);
    // The check box and the first radio button are both loaded with Checked = True and an OnClick,
    // so a setter that fired during loading would be counted here.
    EXPECT_EQ(clicks, 0);

    EXPECT_TRUE(Find<TLabel>(f.get(), "LabelDesc")->Transparent());
    EXPECT_EQ(Find<TLabel>(f.get(), "LabelDesc")->Width(), 200);  // the designed size stays
    auto* image = Find<TImage>(f.get(), "ImageTool");
    // The width comes from the header built in PictureHex, not from the control's own Width, which
    // happens to be 40 too.
    EXPECT_EQ(image->Picture()->Width(), 40);
    EXPECT_TRUE(image->Stretch());
    EXPECT_EQ(Find<TBevel>(f.get(), "Bevel1")->Shape(), bsBottomLine);
    EXPECT_EQ(Find<TPanel>(f.get(), "PanelHead")->BevelOuter(), bvNone);
    auto* edit = Find<TEdit>(f.get(), "edtName");
    EXPECT_EQ(edit->Text(), "abc");
    EXPECT_EQ(edit->MaxLength(), 10);
    auto* memo = Find<TMemo>(f.get(), "Memo1");
    // Every line ends with a line break, the last one included.
    EXPECT_EQ(memo->Text(), "one\r\ntwo\r\n");
    EXPECT_FALSE(memo->WantReturns());
    EXPECT_EQ(memo->ScrollBars(), ssVertical);
    EXPECT_TRUE(Find<TCheckBox>(f.get(), "chkBdsy")->Checked());
    EXPECT_TRUE(Find<TRadioButton>(f.get(), "RadioButton1")->Checked());
    // The resource says nothing about Checked for this button, so it must stay off beside its
    // checked neighbour in the group.
    EXPECT_FALSE(Find<TRadioButton>(f.get(), "RadioButton2")->Checked());

    // The index comes before the items in the resource; it is applied once they are there.
    auto* list = Find<TComboBox>(f.get(), "cbbList");
    EXPECT_EQ(list->ItemIndex(), 1);
    // Index 1 of a, b, c is b: setting the index also sets the text.
    EXPECT_EQ(list->Text(), "b");
    EXPECT_EQ(list->DropDownCount(), 16);
    auto* editCombo = Find<TComboBox>(f.get(), "cbbEdit");
    EXPECT_EQ(editCombo->Text(), "typed");
    // The text "typed" is not among the items, which hold only x, so no item is selected.
    EXPECT_EQ(editCombo->ItemIndex(), -1);

    auto* dtp = Find<TDateTimePicker>(f.get(), "dtpBegin");
    // Date 45000 and Time 0.5 are loaded as two properties and must join into one value, neither
    // wiping out the other.
    EXPECT_EQ(dtp->DateTime(), TDateTime(45000.5));
    EXPECT_FALSE(dtp->Checked());
    // Day 45000 counted from 30 December 1899 is 15 March 2023, written with the Format of the
    // resource. The date is shown although Checked is False.
    EXPECT_EQ(dtp->DisplayText(), "2023-03-15");

    auto* tree = Find<TTreeView>(f.get(), "tvYwlb");
    EXPECT_EQ(tree->Indent(), 23);
    EXPECT_TRUE(tree->ReadOnly());
    EXPECT_FALSE(tree->ShowRoot());
    // il1 is declared further down than the tree, so the reference can be filled in only once the
    // list exists.
    EXPECT_EQ(tree->Images(), f->FindComponent("il1"));

    // Tool buttons go by their designed positions, whatever their order in the resource.
    auto* bar = Find<TToolBar>(f.get(), "ToolBar1");
    // ASSERT stops the test here, because the lines below index the buttons. By Left the order is
    // 0, 30, 38, so tbMore, declared first, comes last.
    ASSERT_EQ(bar->ButtonCount(), 3);
    EXPECT_EQ(bar->Buttons(0)->Name(), "tbAdd");
    EXPECT_EQ(bar->Buttons(1)->Name(), "tbSep");
    EXPECT_EQ(bar->Buttons(2)->Left(), 38);
    // tbAdd itself sets neither an image nor a caption; both must arrive from acAdd, which is
    // declared at the end of the form.
    EXPECT_EQ(bar->Buttons(0)->ImageIndex(), 2);  // from the action
    EXPECT_EQ(bar->Buttons(0)->Caption(), "add");
    EXPECT_EQ(Find<TToolButton>(f.get(), "tbMore")->DropdownMenu(), f->FindComponent("pm1"));

    EXPECT_EQ(Find<TSplitter>(f.get(), "Splitter1")->MinSize(), 50);
    auto* box = Find<TScrollBox>(f.get(), "ScrollBox1");
    EXPECT_EQ(box->HorzScrollBar()->Range(), 500);
    EXPECT_FALSE(box->VertScrollBar()->Visible());
    auto* ok = Find<TButton>(f.get(), "btnOK");
    EXPECT_TRUE(ok->Default());
    // The resource writes the number 1, which is mrOk.
    EXPECT_EQ(ok->ModalResult(), mrOk);
    auto* cancel = Find<TBitBtn>(f.get(), "BBtnCancel");
    // The resource sets neither Cancel nor ModalResult for this button; both follow from Kind =
    // bkCancel.
    EXPECT_TRUE(cancel->Cancel());
    EXPECT_EQ(cancel->ModalResult(), mrCancel);
    // Caption stands before Kind in the resource, so applying the kind must not replace a caption
    // that was already given.
    EXPECT_EQ(cancel->Caption(), "关闭");
    EXPECT_TRUE(Find<TSpeedButton>(f.get(), "sbFind")->Down());

    // After loading the handlers run for real changes.
    edit->SetText("new");
    list->SetItemIndex(2);  // programmatic: no event
    // The single change is the edit's. The combo box is wired to the same handler, so an event
    // from SetItemIndex would make this 2.
    EXPECT_EQ(changes, 1);
}

// The text stays readable through Text() while the snapshot shows only mask characters.
TEST(StandardControlsResource, PasswordEditNeverShowsItsTextInASnapshot) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    // The handlers do nothing here, but the shared resource names them, so they are supplied
    // before loading.
    f->SetHandler("Changed", TNotifyEvent::From([](TObject*) {}));
    f->SetHandler("Clicked", TNotifyEvent::From([](TObject*) {}));
    LoadFormResource(f.get(), Resource());
    auto* pass = Find<TEdit>(f.get(), "edtPass");
    // Without this check the search below would also pass for an edit whose text had never been
    // loaded.
    ASSERT_EQ(pass->Text(), "secret");
    String dump = SnapshotControl(pass).dump();
    EXPECT_EQ(dump.find("secret"), String::npos) << dump;
    // Six characters of text give six mask characters, using the PasswordChar of the resource.
    EXPECT_NE(dump.find("******"), String::npos);
}

TEST(StandardControlsResource, EachClassPublishesWhatTheDialogsLookFor) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    // One row for each class: a control and whether it must publish ReadOnly, Color and Font. No
    // resource is loaded, so the answers come from the class descriptions alone.
    struct Case {
        TControl* control;
        bool readOnly, color, font;
    };
    // The first row must stay a TEdit: the end of the test takes cases[0] and casts it to that
    // class. The controls are created with the form as owner and are not deleted here.
    const Case cases[] = {
        {new TEdit(f.get()), true, true, true},      {new TMemo(f.get()), true, true, true},
        {new TComboBox(f.get()), false, true, true}, {new TCheckBox(f.get()), false, true, true},
        {new TTreeView(f.get()), true, true, true},  {new TDateTimePicker(f.get()), false, true, true},
        {new TPanel(f.get()), false, true, true},    {new TButton(f.get()), false, false, true},
        {new TBitBtn(f.get()), false, false, true},  {new TSpeedButton(f.get()), false, false, true},
        {new TLabel(f.get()), false, true, true},    {new TImage(f.get()), false, false, false},
    };
    for (const Case& c : cases) {
        // Adds the class name to a failure message, as the checks are the same for all rows.
        SCOPED_TRACE(c.control->ClassName());
        // ASSERT rather than EXPECT, because the next line dereferences the description.
        ASSERT_NE(ClassInfoOf(c.control), nullptr);
        // Compares the name given at registration with the one the object reports, so a control
        // described only by its parent class would be noticed.
        EXPECT_EQ(ClassInfoOf(c.control)->Name, c.control->ClassName());
        EXPECT_EQ(IsPublishedProp(c.control, "ReadOnly"), c.readOnly);
        EXPECT_EQ(IsPublishedProp(c.control, "Color"), c.color);
        EXPECT_EQ(IsPublishedProp(c.control, "Font"), c.font);
    }
    // Through the descriptions, as the read-only switch sets them.
    TControl* edit = cases[0].control;
    // Sets the values by property name on a plain TControl pointer; the checks below read them
    // back through the ordinary getters to show that the registered setters were reached.
    SetPropValue(edit, "ReadOnly", Variant(true));
    SetPropValue(edit, "Color", Variant(static_cast<long long>(RGB(240, 240, 240))));
    EXPECT_TRUE(static_cast<TEdit*>(edit)->ReadOnly());
    EXPECT_EQ(edit->Color(), RGB(240, 240, 240));
}

}  // namespace
