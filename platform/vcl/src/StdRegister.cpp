// Descriptions of the standard controls: what each class publishes for resources, the "has a
// published X" checks and snapshots.
#include "ClassList.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"
#include "vcl/TypeInfo.h"

namespace {

// These tables hold names without numbers, so a name's place in its list is all that can tie it to
// a value: taCenter stands at index 2. Add or move entries only in step with the enumeration they
// mirror. The registering functions pass a table's address, so the tables live at namespace scope,
// where they outlast the function that hands them over.
const std::vector<String> kAlignments = {"taLeftJustify", "taRightJustify", "taCenter"};
const std::vector<String> kLayouts = {"tlTop", "tlCenter", "tlBottom"};
// Serves two purposes: the real BorderStyle of edits, panels and scroll boxes, and the name list
// behind the tree view's BorderStyle, which is only accepted and ignored.
const std::vector<String> kBorderStyles = {"bsNone", "bsSingle"};
const std::vector<String> kScrollStyles = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
const std::vector<String> kCheckStates = {"cbUnchecked", "cbChecked", "cbGrayed"};
const std::vector<String> kComboStyles = {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                                          "csOwnerDrawVariable"};
// For the bevels a panel really has. kBevelCuts repeats the same four names for the edits and
// combo boxes, where the setting is ignored, so a change to one list does not reach the other.
const std::vector<String> kPanelBevels = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
// The bs prefix is shared by border styles, bevel shapes, bevel styles and bitmap button styles.
// Each property is given its own table, so these names never have to be told apart in one common
// list.
const std::vector<String> kBevelShapes = {"bsBox",      "bsFrame",     "bsTopLine", "bsBottomLine",
                                          "bsLeftLine", "bsRightLine", "bsSpacer"};
const std::vector<String> kBevelStyles = {"bsLowered", "bsRaised"};
const std::vector<String> kResizeStyles = {"rsNone", "rsLine", "rsUpdate", "rsPattern"};
const std::vector<String> kButtonLayouts = {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"};
const std::vector<String> kBitBtnKinds = {"bkCustom", "bkOK",    "bkCancel", "bkHelp",   "bkYes", "bkNo",
                                          "bkClose",  "bkAbort", "bkRetry",  "bkIgnore", "bkAll"};
const std::vector<String> kDateTimeKinds = {"dtkDate", "dtkTime"};
const std::vector<String> kDateModes = {"dmComboBox", "dmUpDown"};
const std::vector<String> kDateFormats = {"dfShort", "dfLong"};
const std::vector<String> kCalAlignments = {"dtaLeft", "dtaRight"};
const std::vector<String> kToolButtonStyles = {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator",
                                               "tbsDivider"};
// Member names of a set: a tool bar can have several of these edges at once, which is why
// EdgeBorders is registered with Set and not with Enum.
const std::vector<String> kEdgeBorders = {"ebLeft", "ebTop", "ebRight", "ebBottom"};
// Values of settings that have no effect without a display, so that resources naming them load.
const std::vector<String> kImeModes = {"imDisable", "imClose",   "imOpen",     "imDontCare",
                                       "imSAlpha",  "imAlpha",   "imHira",     "imSKata",
                                       "imKata",    "imChinese", "imSHanguel", "imHanguel"};
const std::vector<String> kCharCases = {"ecNormal", "ecUpperCase", "ecLowerCase"};
const std::vector<String> kBevelKinds = {"bkNone", "bkTile", "bkSoft", "bkFlat"};
const std::vector<String> kBevelCuts = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
// Also the members of a set. EditNoise has to pass TPropKind::Set for it, because IgnoredEnum
// takes a single value by default.
const std::vector<String> kBevelEdges = {"beLeft", "beTop", "beRight", "beBottom"};
const std::vector<String> kDragKinds = {"dkDrag", "dkDock"};
// Shares the dm prefix with kDateModes, but the two lists belong to different properties: DragMode
// of the windowed controls and DateMode of the date picker.
const std::vector<String> kDragModes = {"dmManual", "dmAutomatic"};
const std::vector<String> kBiDiModes = {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                        "bdRightToLeftReadingOnly"};
// Used only by the tree view's ignored SortType, so these names are accepted in a resource but
// sort nothing.
const std::vector<String> kSortTypes = {"stNone", "stData", "stText", "stBoth"};
const std::vector<String> kEdgeStyles = {"esNone", "esRaised", "esLowered"};
const std::vector<String> kBitBtnStyles = {"bsAutoDetect", "bsWin31", "bsNew"};

// Adds an ignored property that still knows its value names. Ignored takes only a name and a kind,
// so the table is attached afterwards to the newest entry of the class. The pointer is stored as
// given, so the table must live as long as the description.
template <class B>
void IgnoredEnum(B& b, const char* name, const std::vector<String>* names, TPropKind kind = TPropKind::Enum) {
    // The two steps belong together: back() is the right entry only straight after Ignored has
    // appended it. Another registration in between would receive the names instead.
    b.Ignored(name, kind);
    b.Info()->Props.back().Names = names;
}

// Window settings the designer writes for every windowed control.
template <class B>
B& WindowNoise(B&& b) {
    // Nothing here reaches a getter or setter of the control. A class that really implements one
    // of these settings should not get it from here as well, or its description would hold both a
    // working and an ignored entry of the same name.
    b.Ignored("Ctl3D", TPropKind::Boolean).Ignored("ParentCtl3D", TPropKind::Boolean);
    b.Ignored("ImeName", TPropKind::String).Ignored("DoubleBuffered", TPropKind::Boolean);
    // Settings written as identifiers go through IgnoredEnum to get their name table; the plain
    // Boolean, String and Integer ones need only their kind.
    IgnoredEnum(b, "ImeMode", &kImeModes);
    IgnoredEnum(b, "BiDiMode", &kBiDiModes);
    b.Ignored("ParentBiDiMode", TPropKind::Boolean);
    IgnoredEnum(b, "DragKind", &kDragKinds);
    IgnoredEnum(b, "DragMode", &kDragModes);
    b.Ignored("DragCursor", TPropKind::Integer);
    // Returning the builder lets callers nest the helpers and chain further properties. B&& takes
    // the named builders as lvalues, so the result refers to the caller's own builder and not to a
    // copy.
    return b;
}

// Accepts the further settings that edits and combo boxes have in common, on top of WindowNoise.
// Panels do not pass through here, because they publish BevelInner and BevelOuter for real and
// would get the same names a second time as ignored.
template <class B>
B& EditNoise(B&& b) {
    IgnoredEnum(b, "CharCase", &kCharCases);
    IgnoredEnum(b, "BevelKind", &kBevelKinds);
    IgnoredEnum(b, "BevelInner", &kBevelCuts);
    IgnoredEnum(b, "BevelOuter", &kBevelCuts);
    // The only set in this group: its value is a list of edges, while the two bevel settings above
    // take one name each.
    IgnoredEnum(b, "BevelEdges", &kBevelEdges, TPropKind::Set);
    b.Ignored("HideSelection", TPropKind::Boolean).Ignored("OEMConvert", TPropKind::Boolean);
    return b;
}

// Caption (when captioned), font and colour as each class publishes them.
template <class B>
B& Captioned(B&& b) {
    // The template keyword is required because the type of b depends on B; without it the < after
    // Prop would be read as a comparison. The registering functions work with concrete builders
    // and can leave it out.
    return b.template Prop<&TControl::Caption, &TControl::SetCaption>("Caption");
}
template <class B>
B& Fonted(B&& b) {
    // Font is registered as an object of class TFont, so its parts are reached through dotted
    // names such as Font.Color. ParentFont is added along with it, so a class that goes through
    // here publishes both.
    return b.template Object<&TControl::Font>("Font", "TFont")
        .template Prop<&TControl::ParentFont, &TControl::SetParentFont>("ParentFont");
}
template <class B>
B& Coloured(B&& b) {
    // Passing ColorIdents() lets a resource write a colour by name, such as clWhite or clWindow.
    // Buttons, speed buttons and tool buttons are left out of this helper on purpose of their
    // published set: they have a Font or Caption but no Color.
    return b.template Prop<&TControl::Color, &TControl::SetColor>("Color", &ColorIdents())
        .template Prop<&TControl::ParentColor, &TControl::SetParentColor>("ParentColor");
}

void RegisterStdCtrls() {
    // Settings go on the TCustom class and only the final class is made Creatable. TLabel then
    // publishes everything below through its parent name. The builder is kept in a variable
    // because a later statement adds more to the same description.
    auto label = RegisterClass<TCustomLabel>("TCustomLabel", "TGraphicControl");
    // The helpers run from the inside out: Caption, then Font and ParentFont, then Color and
    // ParentColor, and after them the label's own properties. Each helper hands back the same
    // builder, so everything lands in one description.
    Coloured(Fonted(Captioned(label)))
        .Enum<&TCustomLabel::Alignment, &TCustomLabel::SetAlignment>("Alignment", &kAlignments)
        .Enum<&TCustomLabel::Layout, &TCustomLabel::SetLayout>("Layout", &kLayouts)
        .Prop<&TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize>("AutoSize")
        .Prop<&TCustomLabel::Transparent, &TCustomLabel::SetTransparent>("Transparent")
        .Prop<&TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap>("WordWrap")
        .Prop<&TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar>("ShowAccelChar")
        .Ref<&TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl>("FocusControl");
    // A label descends from TGraphicControl and not from TWinControl, yet it gets the window
    // settings too, so a resource that carries them on a label still finds the names.
    WindowNoise(label);
    RegisterClass<TLabel>("TLabel", "TCustomLabel").Creatable();

    // Common base of push buttons, check boxes and radio buttons. What is registered here reaches
    // all three, so only WordWrap and the ignored window settings belong here; Color does not,
    // since TButton must not publish it.
    auto buttonControl = RegisterClass<TButtonControl>("TButtonControl", "TWinControl");
    WindowNoise(buttonControl).Prop<&TButtonControl::WordWrap, &TButtonControl::SetWordWrap>("WordWrap");
    auto button = RegisterClass<TButton>("TButton", "TButtonControl");
    // No Coloured here: the "has a published Color" check must answer no for TButton and for
    // TBitBtn, which descends from it. ModalResult has an identifier table but takes a plain
    // number as well, as in ModalResult = 1.
    Fonted(Captioned(button.Creatable()))
        .Prop<&TButton::Default, &TButton::SetDefault>("Default")
        .Prop<&TButton::Cancel, &TButton::SetCancel>("Cancel")
        .Prop<&TButton::ModalResult, &TButton::SetModalResult>("ModalResult", &ModalResultIdents());
    // Adds no property of its own; it needs an entry so that a resource can name the class and
    // have it created.
    RegisterClass<TFileButton>("TFileButton", "TButton").Creatable();

    auto edit = RegisterClass<TCustomEdit>("TCustomEdit", "TWinControl");
    // No Captioned here, because an edit publishes its content as Text. The getter is the one of
    // TControl while the setter is the edit's own. AutoSize is accepted but ignored, unlike on a
    // label, where it is a working property.
    Coloured(Fonted(edit))
        .Prop<&TControl::Text, &TCustomEdit::SetText>("Text")
        .Prop<&TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly>("ReadOnly")
        .Prop<&TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength>("MaxLength")
        .Prop<&TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect>("AutoSelect")
        .Prop<&TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar>("PasswordChar")
        .Enum<&TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle>("BorderStyle", &kBorderStyles)
        .Event<&TCustomEdit::OnChange, &TCustomEdit::SetOnChange>("OnChange")
        .Ignored("AutoSize", TPropKind::Boolean);
    // Applied to the base class, so the memo gets the ignored settings along with the edit.
    EditNoise(WindowNoise(edit));
    RegisterClass<TEdit>("TEdit", "TCustomEdit").Creatable();
    // Everything from TCustomEdit, such as ReadOnly, MaxLength and OnChange, comes through the
    // parent name, so only the memo's additions are listed. Lines is a string list, written in
    // resources as Lines.Strings.
    RegisterClass<TCustomMemo>("TCustomMemo", "TCustomEdit")
        .Strings<&TCustomMemo::Lines>("Lines")
        .Prop<&TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns>("WantReturns")
        .Prop<&TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs>("WantTabs")
        .Prop<&TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap>("WordWrap")
        .Enum<&TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars>("ScrollBars", &kScrollStyles)
        .Enum<&TCustomMemo::Alignment, &TCustomMemo::SetAlignment>("Alignment", &kAlignments);
    RegisterClass<TMemo>("TMemo", "TCustomMemo").Creatable();

    auto check = RegisterClass<TCustomCheckBox>("TCustomCheckBox", "TButtonControl");
    // Coloured is applied here and again on the radio button instead of once on TButtonControl,
    // because the push buttons share that base and have no Color.
    Coloured(Fonted(Captioned(check)))
        .Prop<&TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked>("Checked")
        .Enum<&TCustomCheckBox::State, &TCustomCheckBox::SetState>("State", &kCheckStates)
        .Prop<&TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed>("AllowGrayed")
        .Enum<&TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment>("Alignment", &kAlignments);
    RegisterClass<TCheckBox>("TCheckBox", "TCustomCheckBox").Creatable();
    // A radio button has no TCustom class in between, so its properties sit on the creatable class
    // itself and repeat what the check box registers.
    auto radio = RegisterClass<TRadioButton>("TRadioButton", "TButtonControl");
    Coloured(Fonted(Captioned(radio.Creatable())))
        .Prop<&TRadioButton::Checked, &TRadioButton::SetChecked>("Checked")
        .Enum<&TRadioButton::Alignment, &TRadioButton::SetAlignment>("Alignment", &kAlignments);

    // ReadOnly is not published for a combo box, so code that asks for it by name is told there is
    // none. ItemIndex may stand before Items.Strings in a resource; the order of registration here
    // does not demand an order there.
    auto combo = RegisterClass<TCustomComboBox>("TCustomComboBox", "TWinControl");
    Coloured(Fonted(combo))
        .Enum<&TCustomComboBox::Style, &TCustomComboBox::SetStyle>("Style", &kComboStyles)
        .Prop<&TControl::Text, &TCustomComboBox::SetText>("Text")
        .Strings<&TCustomComboBox::Items>("Items")
        .Prop<&TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex>("ItemIndex")
        .Prop<&TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount>("DropDownCount")
        .Prop<&TCustomComboBox::AutoDropDown, &TCustomComboBox::SetAutoDropDown>("AutoDropDown")
        .Prop<&TCustomComboBox::AutoComplete, &TCustomComboBox::SetAutoComplete>("AutoComplete")
        .Prop<&TCustomComboBox::Sorted, &TCustomComboBox::SetSorted>("Sorted")
        .Prop<&TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight>("ItemHeight")
        .Prop<&TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength>("MaxLength")
        .Event<&TCustomComboBox::OnChange, &TCustomComboBox::SetOnChange>("OnChange")
        .Event<&TCustomComboBox::OnSelect, &TCustomComboBox::SetOnSelect>("OnSelect")
        .Event<&TCustomComboBox::OnDropDown, &TCustomComboBox::SetOnDropDown>("OnDropDown")
        .Event<&TCustomComboBox::OnCloseUp, &TCustomComboBox::SetOnCloseUp>("OnCloseUp");
    // Combo boxes take the same ignored settings as edits, including CharCase and the bevels,
    // though they do not descend from TCustomEdit.
    EditNoise(WindowNoise(combo));
    RegisterClass<TComboBox>("TComboBox", "TCustomComboBox").Creatable();

    auto group = RegisterClass<TCustomGroupBox>("TCustomGroupBox", "TCustomControl");
    // ParentBackground is only accepted for a group box, whereas a panel has a getter and setter
    // for it.
    WindowNoise(Coloured(Fonted(Captioned(group)))).Ignored("ParentBackground", TPropKind::Boolean);
    RegisterClass<TGroupBox>("TGroupBox", "TCustomGroupBox").Creatable();
}

void RegisterExtCtrls() {
    auto panel = RegisterClass<TCustomPanel>("TCustomPanel", "TCustomControl");
    // WindowNoise stands outermost and returns the panel's builder, so the chain goes on with
    // working properties. The bevels use kPanelBevels and take effect, in contrast to the entries
    // of the same name on edits.
    WindowNoise(Coloured(Fonted(Captioned(panel))))
        .Enum<&TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner>("BevelInner", &kPanelBevels)
        .Enum<&TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter>("BevelOuter", &kPanelBevels)
        .Prop<&TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth>("BevelWidth")
        .Prop<&TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth>("BorderWidth")
        .Enum<&TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle>("BorderStyle", &kBorderStyles)
        .Enum<&TCustomPanel::Alignment, &TCustomPanel::SetAlignment>("Alignment", &kAlignments)
        .Prop<&TCustomPanel::FullRepaint, &TCustomPanel::SetFullRepaint>("FullRepaint")
        .Prop<&TCustomPanel::ParentBackground, &TCustomPanel::SetParentBackground>("ParentBackground")
        .Ignored("Locked", TPropKind::Boolean);
    RegisterClass<TPanel>("TPanel", "TCustomPanel").Creatable();

    // None of the shared helpers is used: a bevel gets no Caption, Font or Color from here, only
    // its shape and style.
    RegisterClass<TBevel>("TBevel", "TGraphicControl")
        .Creatable()
        .Enum<&TBevel::Shape, &TBevel::SetShape>("Shape", &kBevelShapes)
        .Enum<&TBevel::Style, &TBevel::SetStyle>("Style", &kBevelStyles);

    // An image likewise takes no Font or Color, and the checks for them must answer no. Picture is
    // an object of class TPicture, so its content arrives under the dotted name Picture.Data.
    RegisterClass<TImage>("TImage", "TGraphicControl")
        .Creatable()
        .Object<&TImage::Picture>("Picture", "TPicture")
        .Prop<&TImage::Stretch, &TImage::SetStretch>("Stretch")
        .Prop<&TImage::Transparent, &TImage::SetTransparent>("Transparent")
        .Prop<&TImage::Center, &TImage::SetCenter>("Center")
        .Prop<&TImage::Proportional, &TImage::SetProportional>("Proportional")
        .Prop<&TImage::AutoSize, &TImage::SetAutoSize>("AutoSize")
        .Ignored("IncrementalDisplay", TPropKind::Boolean);

    auto splitter = RegisterClass<TSplitter>("TSplitter", "TGraphicControl");
    // Only the colour helper applies: a splitter publishes no Caption or Font.
    Coloured(splitter.Creatable())
        .Prop<&TSplitter::MinSize, &TSplitter::SetMinSize>("MinSize")
        .Prop<&TSplitter::Beveled, &TSplitter::SetBeveled>("Beveled")
        .Prop<&TSplitter::AutoSnap, &TSplitter::SetAutoSnap>("AutoSnap")
        .Enum<&TSplitter::ResizeStyle, &TSplitter::SetResizeStyle>("ResizeStyle", &kResizeStyles)
        .Event<&TSplitter::OnMoved, &TSplitter::SetOnMoved>("OnMoved");

    // Not a control but a part of one, hence TPersistent as parent and no Creatable. It is reached
    // only through the scroll box, and is described before the box that names it.
    RegisterClass<TControlScrollBar>("TControlScrollBar", "TPersistent")
        .Prop<&TControlScrollBar::Range, &TControlScrollBar::SetRange>("Range")
        .Prop<&TControlScrollBar::Position, &TControlScrollBar::SetPosition>("Position")
        .Prop<&TControlScrollBar::Increment, &TControlScrollBar::SetIncrement>("Increment")
        .Prop<&TControlScrollBar::Margin, &TControlScrollBar::SetMargin>("Margin")
        .Prop<&TControlScrollBar::Visible, &TControlScrollBar::SetVisible>("Visible")
        .Prop<&TControlScrollBar::Tracking, &TControlScrollBar::SetTracking>("Tracking");
    auto scroll = RegisterClass<TScrollBox>("TScrollBox", "TWinControl");
    // Both bars are objects of the class registered just above, so HorzScrollBar.Range = 500 goes
    // to SetRange of the horizontal bar alone.
    WindowNoise(Coloured(Fonted(scroll.Creatable())))
        .Prop<&TScrollBox::AutoScroll, &TScrollBox::SetAutoScroll>("AutoScroll")
        .Enum<&TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle>("BorderStyle", &kBorderStyles)
        .Object<&TScrollBox::HorzScrollBar>("HorzScrollBar", "TControlScrollBar")
        .Object<&TScrollBox::VertScrollBar>("VertScrollBar", "TControlScrollBar");
}

void RegisterButtons() {
    // Caption, Font, Default, Cancel and ModalResult come from TButton through the parent name;
    // only what the glyph button adds is listed.
    auto bit = RegisterClass<TBitBtn>("TBitBtn", "TButton");
    bit.Creatable()
        .Enum<&TBitBtn::Kind, &TBitBtn::SetKind>("Kind", &kBitBtnKinds)
        .Object<&TBitBtn::Glyph>("Glyph", "TPicture")
        .Enum<&TBitBtn::Layout, &TBitBtn::SetLayout>("Layout", &kButtonLayouts)
        .Prop<&TBitBtn::Margin, &TBitBtn::SetMargin>("Margin")
        .Prop<&TBitBtn::Spacing, &TBitBtn::SetSpacing>("Spacing")
        .Prop<&TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs>("NumGlyphs");
    // Style gets its own names here and changes nothing, while Kind and Layout above it are
    // working properties.
    IgnoredEnum(bit, "Style", &kBitBtnStyles);

    auto speed = RegisterClass<TSpeedButton>("TSpeedButton", "TGraphicControl");
    // A speed button descends from TGraphicControl and not from TButton, so Caption, Font and the
    // whole glyph group have to be registered again, and the window settings are not added.
    Fonted(Captioned(speed.Creatable()))
        .Prop<&TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex>("GroupIndex")
        .Prop<&TSpeedButton::Down, &TSpeedButton::SetDown>("Down")
        .Prop<&TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp>("AllowAllUp")
        .Prop<&TSpeedButton::Flat, &TSpeedButton::SetFlat>("Flat")
        .Prop<&TSpeedButton::Transparent, &TSpeedButton::SetTransparent>("Transparent")
        .Object<&TSpeedButton::Glyph>("Glyph", "TPicture")
        .Enum<&TSpeedButton::Layout, &TSpeedButton::SetLayout>("Layout", &kButtonLayouts)
        .Prop<&TSpeedButton::Margin, &TSpeedButton::SetMargin>("Margin")
        .Prop<&TSpeedButton::Spacing, &TSpeedButton::SetSpacing>("Spacing")
        .Prop<&TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs>("NumGlyphs");
}

void RegisterComCtrls() {
    auto calendar = RegisterClass<TCommonCalendar>("TCommonCalendar", "TWinControl");
    // Date and Time are separate properties of one moment: 45000 for the date and 0.5 for the time
    // together give 45000.5, which is noon of that day.
    WindowNoise(Coloured(Fonted(calendar)))
        .Prop<&TCommonCalendar::Date, &TCommonCalendar::SetDate>("Date")
        .Prop<&TCommonCalendar::Time, &TCommonCalendar::SetTime>("Time")
        .Prop<&TCommonCalendar::MinDate, &TCommonCalendar::SetMinDate>("MinDate")
        .Prop<&TCommonCalendar::MaxDate, &TCommonCalendar::SetMaxDate>("MaxDate");
    RegisterClass<TDateTimePicker>("TDateTimePicker", "TCommonCalendar")
        .Creatable()
        .Prop<&TDateTimePicker::ShowCheckbox, &TDateTimePicker::SetShowCheckbox>("ShowCheckbox")
        .Prop<&TDateTimePicker::Checked, &TDateTimePicker::SetChecked>("Checked")
        .Enum<&TDateTimePicker::Kind, &TDateTimePicker::SetKind>("Kind", &kDateTimeKinds)
        .Enum<&TDateTimePicker::DateMode, &TDateTimePicker::SetDateMode>("DateMode", &kDateModes)
        .Enum<&TDateTimePicker::DateFormat, &TDateTimePicker::SetDateFormat>("DateFormat", &kDateFormats)
        .Enum<&TDateTimePicker::CalAlignment, &TDateTimePicker::SetCalAlignment>("CalAlignment",
                                                                                 &kCalAlignments)
        .Prop<&TDateTimePicker::ParseInput, &TDateTimePicker::SetParseInput>("ParseInput")
        .Prop<&TDateTimePicker::Format, &TDateTimePicker::SetFormat>("Format")
        .Event<&TDateTimePicker::OnChange, &TDateTimePicker::SetOnChange>("OnChange")
        .Event<&TDateTimePicker::OnCloseUp, &TDateTimePicker::SetOnCloseUp>("OnCloseUp")
        .Event<&TDateTimePicker::OnDropDown, &TDateTimePicker::SetOnDropDown>("OnDropDown");

    // The stored node data is kept as it is: the screens fill their trees at run time.
    RegisterClass<TTreeNodes>("TTreeNodes", "TPersistent").Binary<&TTreeNodes::SetData>("Data");
    // Items is an object of class TTreeNodes, so Items.Data in a resource ends in the SetData
    // registered just above. HideSelection is a working property here, which is one more reason
    // not to pass a tree through EditNoise.
    auto tree = RegisterClass<TCustomTreeView>("TCustomTreeView", "TWinControl");
    WindowNoise(Coloured(Fonted(tree)))
        .Object<&TCustomTreeView::Items>("Items", "TTreeNodes")
        .Prop<&TCustomTreeView::ReadOnly, &TCustomTreeView::SetReadOnly>("ReadOnly")
        .Prop<&TCustomTreeView::ShowRoot, &TCustomTreeView::SetShowRoot>("ShowRoot")
        .Prop<&TCustomTreeView::ShowLines, &TCustomTreeView::SetShowLines>("ShowLines")
        .Prop<&TCustomTreeView::ShowButtons, &TCustomTreeView::SetShowButtons>("ShowButtons")
        .Prop<&TCustomTreeView::HideSelection, &TCustomTreeView::SetHideSelection>("HideSelection")
        .Prop<&TCustomTreeView::RowSelect, &TCustomTreeView::SetRowSelect>("RowSelect")
        .Prop<&TCustomTreeView::AutoExpand, &TCustomTreeView::SetAutoExpand>("AutoExpand")
        .Prop<&TCustomTreeView::HotTrack, &TCustomTreeView::SetHotTrack>("HotTrack")
        .Prop<&TCustomTreeView::RightClickSelect, &TCustomTreeView::SetRightClickSelect>("RightClickSelect")
        .Prop<&TCustomTreeView::Indent, &TCustomTreeView::SetIndent>("Indent")
        .Ref<&TCustomTreeView::Images, &TCustomTreeView::SetImages>("Images")
        .Ref<&TCustomTreeView::StateImages, &TCustomTreeView::SetStateImages>("StateImages")
        .Event<&TCustomTreeView::OnChange, &TCustomTreeView::SetOnChange>("OnChange")
        .Event<&TCustomTreeView::OnChanging, &TCustomTreeView::SetOnChanging>("OnChanging")
        .Event<&TCustomTreeView::OnCollapsing, &TCustomTreeView::SetOnCollapsing>("OnCollapsing")
        .Event<&TCustomTreeView::OnCollapsed, &TCustomTreeView::SetOnCollapsed>("OnCollapsed")
        .Event<&TCustomTreeView::OnExpanding, &TCustomTreeView::SetOnExpanding>("OnExpanding")
        .Event<&TCustomTreeView::OnExpanded, &TCustomTreeView::SetOnExpanded>("OnExpanded")
        .Event<&TCustomTreeView::OnDeletion, &TCustomTreeView::SetOnDeletion>("OnDeletion")
        .Ignored("ChangeDelay", TPropKind::Integer)
        .Ignored("ToolTips", TPropKind::Boolean)
        .Ignored("MultiSelect", TPropKind::Boolean);
    // These two stay outside the chain because IgnoredEnum returns nothing and cannot be chained;
    // that is also why the builder has a name.
    IgnoredEnum(tree, "SortType", &kSortTypes);
    IgnoredEnum(tree, "BorderStyle", &kBorderStyles);
    RegisterClass<TTreeView>("TTreeView", "TCustomTreeView").Creatable();

    auto bar = RegisterClass<TToolBar>("TToolBar", "TWinControl");
    // The three image lists are references to other components by name. The list may stand after
    // the tool bar in the resource.
    WindowNoise(Coloured(Fonted(Captioned(bar.Creatable()))))
        .Prop<&TToolBar::ButtonWidth, &TToolBar::SetButtonWidth>("ButtonWidth")
        .Prop<&TToolBar::ButtonHeight, &TToolBar::SetButtonHeight>("ButtonHeight")
        .Prop<&TToolBar::Flat, &TToolBar::SetFlat>("Flat")
        .Prop<&TToolBar::ShowCaptions, &TToolBar::SetShowCaptions>("ShowCaptions")
        .Prop<&TToolBar::List, &TToolBar::SetList>("List")
        .Prop<&TToolBar::Wrapable, &TToolBar::SetWrapable>("Wrapable")
        .Prop<&TToolBar::Transparent, &TToolBar::SetTransparent>("Transparent")
        .Prop<&TToolBar::AutoSize, &TToolBar::SetAutoSize>("AutoSize")
        .Prop<&TToolBar::Indent, &TToolBar::SetIndent>("Indent")
        .Set<&TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders>("EdgeBorders", &kEdgeBorders)
        .Ref<&TToolBar::Images, &TToolBar::SetImages>("Images")
        .Ref<&TToolBar::DisabledImages, &TToolBar::SetDisabledImages>("DisabledImages")
        .Ref<&TToolBar::HotImages, &TToolBar::SetHotImages>("HotImages");
    // Both edge styles share one table and are ignored; which edges are present is the working
    // setting, EdgeBorders.
    IgnoredEnum(bar, "EdgeInner", &kEdgeStyles);
    IgnoredEnum(bar, "EdgeOuter", &kEdgeStyles);

    auto toolButton = RegisterClass<TToolButton>("TToolButton", "TGraphicControl");
    // Only Caption comes from the helpers: a tool button publishes no Font or Color from here and
    // takes no window settings. Caption and ImageIndex may also be filled by an action when the
    // resource leaves them out.
    Captioned(toolButton.Creatable())
        .Enum<&TToolButton::Style, &TToolButton::SetStyle>("Style", &kToolButtonStyles)
        .Prop<&TToolButton::ImageIndex, &TToolButton::SetImageIndex>("ImageIndex")
        .Prop<&TToolButton::Down, &TToolButton::SetDown>("Down")
        .Prop<&TToolButton::Grouped, &TToolButton::SetGrouped>("Grouped")
        .Prop<&TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp>("AllowAllUp")
        .Prop<&TToolButton::Indeterminate, &TToolButton::SetIndeterminate>("Indeterminate")
        .Prop<&TToolButton::Marked, &TToolButton::SetMarked>("Marked")
        .Prop<&TToolButton::Wrap, &TToolButton::SetWrap>("Wrap")
        .Prop<&TToolButton::AutoSize, &TToolButton::SetAutoSize>("AutoSize")
        .Ref<&TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu>("DropdownMenu");
}

}  // namespace

// The standard controls come before the buttons, so TButton is described before TBitBtn names it
// as parent. Inside the four functions, too, a base or part class is registered ahead of the
// classes that refer to it. Keep that order when adding a class.
void RegisterStandardControls() {
    RegisterStdCtrls();
    RegisterExtCtrls();
    RegisterButtons();
    RegisterComCtrls();
}
