/*
 * Describes the library's classes to a registry by name: base class, properties, references,
 * events and how an instance attaches to its parent. RegisterLibraryClasses runs the group
 * functions, and in the functions below each class is registered after the base it names, so an
 * entry lists just what it adds to that base. Accessors are passed as member pointers, while
 * enumerations and identifiers go through tables in static storage, because the entries are given
 * their addresses.
 */
#include "ClassList.h"

#include "vcl/ActnList.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/ImgList.h"
#include "vcl/Menus.h"
#include "vcl/TypeInfo.h"

void RegisterLibraryClasses() {
    // Graphics goes first because it registers TPersistent and TFont, which later entries name.
    // Controls follow with TComponent, TControl and TWinControl, the bases used by the actions,
    // menus and forms after them. Keep a new function behind those that register its bases.
    RegisterGraphicsClasses();
    RegisterControlsClasses();
    RegisterActnListClasses();
    RegisterMenusClasses();
    RegisterFormsClasses();
    RegisterStandardControls();
    RegisterDataClasses();
}

namespace {
// These lists hold names without values, so a name's position is its only link to the enum member:
// with alNone at index 0, alClient stands at index 5. Keep each list in the order of its enum and
// add a new name where the enum has it.
const std::vector<String> kFontStyles = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const std::vector<String> kAligns = {"alNone",  "alTop",    "alBottom", "alLeft",
                                     "alRight", "alClient", "alCustom"};
const std::vector<String> kAnchors = {"akLeft", "akTop", "akRight", "akBottom"};
const std::vector<String> kBorderStyles = {"bsNone",   "bsSingle",     "bsSizeable",
                                           "bsDialog", "bsToolWindow", "bsSizeToolWin"};
const std::vector<String> kPositions = {"poDesigned",        "poDefault",        "poDefaultPosOnly",
                                        "poDefaultSizeOnly", "poScreenCenter",   "poDesktopCenter",
                                        "poMainFormCenter",  "poOwnerFormCenter"};
const std::vector<String> kFormStyles = {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"};
const std::vector<String> kWindowStates = {"wsNormal", "wsMinimized", "wsMaximized"};

}  // namespace

// Pairs each name with its constant, so unlike in the lists above the order of the rows carries no
// meaning. The table is built on the first call and lives until the program ends, which keeps the
// address handed to TControl's Cursor entry valid.
const TIdentTable& CursorIdents() {
    static const TIdentTable t = {
        {"crDefault", crDefault},     {"crNone", crNone},       {"crArrow", crArrow},
        {"crCross", crCross},         {"crIBeam", crIBeam},     {"crSizeNS", crSizeNS},
        {"crSizeWE", crSizeWE},       {"crHSplit", crHSplit},   {"crVSplit", crVSplit},
        {"crHourGlass", crHourGlass}, {"crSQLWait", crSQLWait}, {"crNo", crNo},
        {"crHandPoint", crHandPoint},
    };
    return t;
}

namespace {
// Maps the names to the Windows character set codes, so GB2312_CHARSET in a font's Charset stands
// for 134. Only the TFont entry uses it, hence it is local to this file.
const TIdentTable& CharsetIdents() {
    static const TIdentTable t = {{"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},
                                  {"SYMBOL_CHARSET", 2},        {"GB2312_CHARSET", 134},
                                  {"CHINESEBIG5_CHARSET", 136}, {"OEM_CHARSET", 255}};
    return t;
}
}  // namespace

const TIdentTable& ModalResultIdents() {
    static const TIdentTable t = {
        {"mrNone", mrNone},   {"mrOk", mrOk},           {"mrCancel", mrCancel},    {"mrAbort", mrAbort},
        {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore},   {"mrYes", mrYes},          {"mrNo", mrNo},
        {"mrAll", mrAll},     {"mrNoToAll", mrNoToAll}, {"mrYesToAll", mrYesToAll}};
    return t;
}

void RegisterGraphicsClasses() {
    // The name TPersistent is bound to the C++ type TObject and given no base, which makes it the
    // root that the base names of the other classes registered below lead back to.
    RegisterClass<TObject>("TPersistent");
    // Color and Charset pass an identifier table, Style a list of names for a set. Pitch is
    // declared by name and kind only: with no getter or setter there is nothing in TFont for its
    // value to reach.
    RegisterClass<TFont>("TFont", "TPersistent")
        .Prop<&TFont::Name, &TFont::SetName>("Name")
        .Prop<&TFont::Height, &TFont::SetHeight>("Height")
        .Prop<&TFont::Size, &TFont::SetSize>("Size")
        .Prop<&TFont::Color, &TFont::SetColor>("Color", &ColorIdents())
        .Set<&TFont::Style, &TFont::SetStyle>("Style", &kFontStyles)
        .Prop<&TFont::Charset, &TFont::SetCharset>("Charset", &CharsetIdents())
        .Ignored("Pitch", TPropKind::Enum);
    RegisterClass<TPicture>("TPicture", "TPersistent").Binary<&TPicture::SetData>("Data");
    RegisterClass<TStringList>("TStringList", "TPersistent");
}

void RegisterControlsClasses() {
    RegisterClass<TComponent>("TComponent", "TPersistent").Prop<&TComponent::Tag, &TComponent::SetTag>("Tag");
    // These entries serve windowed and graphic controls alike, since TWinControl and
    // TGraphicControl both name this class as base. Caption, Font and Color are left out although
    // TControl has the accessors; a class that offers them lists them itself, as the appearance
    // helper does for frames and forms.
    RegisterClass<TControl>("TControl", "TComponent")
        .ParentWith([](TControl* child, TComponent* parent) {
            // Only a TWinControl can hold controls. For another parent, or null, the cast yields
            // null and the function returns false without touching the child; true means that the
            // child has been attached.
            auto* w = dynamic_cast<TWinControl*>(parent);
            if (!w) return false;
            child->SetParent(w);
            return true;
        })
        .Prop<&TControl::Left, &TControl::SetLeft>("Left")
        .Prop<&TControl::Top, &TControl::SetTop>("Top")
        .Prop<&TControl::Width, &TControl::SetWidth>("Width")
        .Prop<&TControl::Height, &TControl::SetHeight>("Height")
        .Enum<&TControl::Align, &TControl::SetAlign>("Align", &kAligns)
        .Set<&TControl::Anchors, &TControl::SetAnchors>("Anchors", &kAnchors)
        .Prop<&TControl::Visible, &TControl::SetVisible>("Visible")
        .Prop<&TControl::Enabled, &TControl::SetEnabled>("Enabled")
        .Prop<&TControl::Hint, &TControl::SetHint>("Hint")
        .Prop<&TControl::ShowHint, &TControl::SetShowHint>("ShowHint")
        .Prop<&TControl::ParentShowHint, &TControl::SetParentShowHint>("ParentShowHint")
        .Prop<&TControl::Cursor, &TControl::SetCursor>("Cursor", &CursorIdents())
        .Prop<&TControl::HelpContext, &TControl::SetHelpContext>("HelpContext")
        .Ref<&TControl::PopupMenu, &TControl::SetPopupMenu>("PopupMenu")
        .Ref<&TControl::Action, &TControl::SetAction>("Action")
        .Event<&TControl::OnClick, &TControl::SetOnClick>("OnClick")
        .Event<&TControl::OnDblClick, &TControl::SetOnDblClick>("OnDblClick")
        .Event<&TControl::OnMouseDown, &TControl::SetOnMouseDown>("OnMouseDown")
        .Event<&TControl::OnMouseUp, &TControl::SetOnMouseUp>("OnMouseUp")
        .Event<&TControl::OnMouseMove, &TControl::SetOnMouseMove>("OnMouseMove")
        .Event<&TControl::OnResize, &TControl::SetOnResize>("OnResize")
        // Written by the designer for its own use.
        .Ignored("ExplicitLeft", TPropKind::Integer)
        .Ignored("ExplicitTop", TPropKind::Integer)
        .Ignored("ExplicitWidth", TPropKind::Integer)
        .Ignored("ExplicitHeight", TPropKind::Integer);
    // Tab order, focus and keyboard entries start at this level, so TGraphicControl, registered
    // below straight from TControl, has none of them.
    RegisterClass<TWinControl>("TWinControl", "TControl")
        .Prop<&TWinControl::TabOrder, &TWinControl::SetTabOrder>("TabOrder")
        .Prop<&TWinControl::TabStop, &TWinControl::SetTabStop>("TabStop")
        .Event<&TWinControl::OnEnter, &TWinControl::SetOnEnter>("OnEnter")
        .Event<&TWinControl::OnExit, &TWinControl::SetOnExit>("OnExit")
        .Event<&TWinControl::OnKeyDown, &TWinControl::SetOnKeyDown>("OnKeyDown")
        .Event<&TWinControl::OnKeyUp, &TWinControl::SetOnKeyUp>("OnKeyUp")
        .Event<&TWinControl::OnKeyPress, &TWinControl::SetOnKeyPress>("OnKeyPress");
    RegisterClass<TGraphicControl>("TGraphicControl", "TControl");
    RegisterClass<TCustomControl>("TCustomControl", "TWinControl");
}

void RegisterActnListClasses() {
    RegisterClass<TBasicAction>("TBasicAction", "TComponent")
        .Event<&TBasicAction::OnExecute, &TBasicAction::SetOnExecute>("OnExecute")
        .Event<&TBasicAction::OnUpdate, &TBasicAction::SetOnUpdate>("OnUpdate");
    RegisterClass<TContainedAction>("TContainedAction", "TBasicAction")
        .ParentWith([](TContainedAction* action, TComponent* parent) {
            // An action attaches through SetActionList, not SetParent, as its registered bases
            // include no control. Another kind of parent is refused with false and the action
            // stays as it was.
            auto* list = dynamic_cast<TCustomActionList*>(parent);
            if (!list) return false;
            action->SetActionList(list);
            return true;
        })
        .Prop<&TContainedAction::Category, &TContainedAction::SetCategory>("Category");
    // The properties sit on the custom class and TAction adds only Creatable, which this base goes
    // without. A new action property belongs here so that other descendants share it.
    RegisterClass<TCustomAction>("TCustomAction", "TContainedAction")
        .Prop<&TCustomAction::Caption, &TCustomAction::SetCaption>("Caption")
        .Prop<&TCustomAction::Hint, &TCustomAction::SetHint>("Hint")
        .Prop<&TCustomAction::ImageIndex, &TCustomAction::SetImageIndex>("ImageIndex")
        .Prop<&TCustomAction::ShortCut, &TCustomAction::SetShortCut>("ShortCut")
        .Prop<&TCustomAction::Enabled, &TCustomAction::SetEnabled>("Enabled")
        .Prop<&TCustomAction::Visible, &TCustomAction::SetVisible>("Visible")
        .Prop<&TCustomAction::Checked, &TCustomAction::SetChecked>("Checked")
        .Prop<&TCustomAction::AutoCheck, &TCustomAction::SetAutoCheck>("AutoCheck")
        .Prop<&TCustomAction::GroupIndex, &TCustomAction::SetGroupIndex>("GroupIndex")
        .Prop<&TCustomAction::HelpContext, &TCustomAction::SetHelpContext>("HelpContext");
    RegisterClass<TAction>("TAction", "TCustomAction").Creatable();
    RegisterClass<TCustomActionList>("TCustomActionList", "TComponent")
        .Ref<&TCustomActionList::Images, &TCustomActionList::SetImages>("Images")
        .Event<&TCustomActionList::OnExecute, &TCustomActionList::SetOnExecute>("OnExecute")
        .Event<&TCustomActionList::OnUpdate, &TCustomActionList::SetOnUpdate>("OnUpdate");
    RegisterClass<TActionList>("TActionList", "TCustomActionList").Creatable();
    // The list descends from TComponent, not TControl, so Left and Top have no accessor to go to
    // here and are ignored along with the two drawing settings. The bitmap comes in as one block
    // through SetBitmapData.
    RegisterClass<TCustomImageList>("TCustomImageList", "TComponent")
        .Prop<&TCustomImageList::Width, &TCustomImageList::SetWidth>("Width")
        .Prop<&TCustomImageList::Height, &TCustomImageList::SetHeight>("Height")
        .Binary<&TCustomImageList::SetBitmapData>("Bitmap")
        .Ignored("Left", TPropKind::Integer)
        .Ignored("Top", TPropKind::Integer)
        .Ignored("BkColor", TPropKind::Integer)
        .Ignored("DrawingStyle", TPropKind::Enum);
    RegisterClass<TImageList>("TImageList", "TCustomImageList").Creatable();
}

void RegisterMenusClasses() {
    RegisterClass<TMenuItem>("TMenuItem", "TComponent")
        .Creatable()
        .ParentWith([](TMenuItem* item, TComponent* parent) {
            // Two kinds of parent are accepted. Under a menu the item goes into the menu's root,
            // Items(); under another item it becomes an entry of that item's submenu. Anything
            // else returns false and leaves the item unattached.
            if (auto* menu = dynamic_cast<TMenu*>(parent)) {
                menu->Items()->Add(item);
                return true;
            }
            if (auto* p = dynamic_cast<TMenuItem*>(parent)) {
                p->Add(item);
                return true;
            }
            return false;
        })
        .Prop<&TMenuItem::Caption, &TMenuItem::SetCaption>("Caption")
        .Prop<&TMenuItem::Hint, &TMenuItem::SetHint>("Hint")
        .Prop<&TMenuItem::Enabled, &TMenuItem::SetEnabled>("Enabled")
        .Prop<&TMenuItem::Visible, &TMenuItem::SetVisible>("Visible")
        .Prop<&TMenuItem::Checked, &TMenuItem::SetChecked>("Checked")
        .Prop<&TMenuItem::Default, &TMenuItem::SetDefault>("Default")
        .Prop<&TMenuItem::RadioItem, &TMenuItem::SetRadioItem>("RadioItem")
        .Prop<&TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex>("GroupIndex")
        .Prop<&TMenuItem::ImageIndex, &TMenuItem::SetImageIndex>("ImageIndex")
        .Prop<&TMenuItem::ShortCut, &TMenuItem::SetShortCut>("ShortCut")
        .Ref<&TMenuItem::Action, &TMenuItem::SetAction>("Action")
        .Event<&TMenuItem::OnClick, &TMenuItem::SetOnClick>("OnClick");
    RegisterClass<TMenu>("TMenu", "TComponent")
        .Ref<&TMenu::Images, &TMenu::SetImages>("Images")
        .Ignored("Left", TPropKind::Integer)
        .Ignored("Top", TPropKind::Integer)
        .Ignored("AutoHotkeys", TPropKind::Enum);
    RegisterClass<TMainMenu>("TMainMenu", "TMenu").Creatable();
    RegisterClass<TPopupMenu>("TPopupMenu", "TMenu")
        .Creatable()
        .Prop<&TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup>("AutoPopup")
        .Event<&TPopupMenu::OnPopup, &TPopupMenu::SetOnPopup>("OnPopup");
}

void RegisterFormsClasses() {
    // Adds the five appearance properties to whichever builder it is given, so frames and forms
    // stay alike. The parameter is generic, which makes its type dependent, and the template
    // keyword is then required before each member template call; the calls on form further down
    // need none. The chain's result is dropped, so the calls have to act on b itself.
    auto appearance = [](auto&& b) {
        using C = TControl;
        b.template Prop<&C::Caption, &C::SetCaption>("Caption")
            .template Object<&C::Font>("Font", "TFont")
            .template Prop<&C::ParentFont, &C::SetParentFont>("ParentFont")
            .template Prop<&C::Color, &C::SetColor>("Color", &ColorIdents())
            .template Prop<&C::ParentColor, &C::SetParentColor>("ParentColor");
    };
    auto frame = RegisterClass<TCustomFrame>("TCustomFrame", "TWinControl");
    appearance(frame);
    RegisterClass<TFrame>("TFrame", "TCustomFrame");
    auto form = RegisterClass<TCustomForm>("TCustomForm", "TWinControl");
    appearance(form);
    // The client size is registered next to the Width and Height that come from TControl. The last
    // five names are ignored: known with their kind, but with no accessor behind them.
    form.Prop<&TControl::ClientWidth, &TControl::SetClientWidth>("ClientWidth")
        .Prop<&TControl::ClientHeight, &TControl::SetClientHeight>("ClientHeight")
        .Enum<&TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle>("BorderStyle", &kBorderStyles)
        .Enum<&TCustomForm::Position, &TCustomForm::SetPosition>("Position", &kPositions)
        .Enum<&TCustomForm::FormStyle, &TCustomForm::SetFormStyle>("FormStyle", &kFormStyles)
        .Enum<&TCustomForm::WindowState, &TCustomForm::SetWindowState>("WindowState", &kWindowStates)
        .Prop<&TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview>("KeyPreview")
        .Prop<&TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch>("PixelsPerInch")
        .Ref<&TCustomForm::ActiveControl, &TCustomForm::SetActiveControl>("ActiveControl")
        .Ref<&TCustomForm::Menu, &TCustomForm::SetMenu>("Menu")
        .Event<&TCustomForm::OnCreate, &TCustomForm::SetOnCreate>("OnCreate")
        .Event<&TCustomForm::OnDestroy, &TCustomForm::SetOnDestroy>("OnDestroy")
        .Event<&TCustomForm::OnShow, &TCustomForm::SetOnShow>("OnShow")
        .Event<&TCustomForm::OnHide, &TCustomForm::SetOnHide>("OnHide")
        .Event<&TCustomForm::OnActivate, &TCustomForm::SetOnActivate>("OnActivate")
        .Event<&TCustomForm::OnDeactivate, &TCustomForm::SetOnDeactivate>("OnDeactivate")
        .Event<&TCustomForm::OnClose, &TCustomForm::SetOnClose>("OnClose")
        .Event<&TCustomForm::OnCloseQuery, &TCustomForm::SetOnCloseQuery>("OnCloseQuery")
        .Event<&TCustomForm::OnShortCut, &TCustomForm::SetOnShortCut>("OnShortCut")
        .Ignored("OldCreateOrder", TPropKind::Boolean)
        .Ignored("Scaled", TPropKind::Boolean)
        .Ignored("TextHeight", TPropKind::Integer)
        .Ignored("BorderIcons", TPropKind::Set)
        .Ignored("AutoScroll", TPropKind::Boolean);
    // TForm and TFrame add nothing to their custom bases and are not marked Creatable, unlike
    // TAction or the two menu classes.
    RegisterClass<TForm>("TForm", "TCustomForm");
}
