#pragma once
// The standard controls: labels, buttons, edits, memos, check boxes, radio buttons, combo boxes and
// group boxes. Caret positions, selections and MaxLength count code points; a line break in a memo
// is the two characters CR LF.
#include <memory>

#include "base/StringList.h"
#include "data/Fields.h"  // TAlignment, shared with fields
#include "vcl/Controls.h"
#include "vcl/Forms.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TCustomLabel : public TGraphicControl {
  public:
    explicit TCustomLabel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v) { alignment_ = v; }
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout v) { layout_ = v; }
    // Outside loading, a change of text or font resizes the label to its text (one line unless
    // WordWrap); a right-justified label keeps its right edge.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; }
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool v) { showAccelChar_ = v; }
    // The control the label's accelerator focuses.
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* c);

    void SetText(const String& v) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    void Notification(TComponent* component, TOperation operation) override;
    void AdjustBounds();

  private:
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool autoSize_ = true;
    bool transparent_ = false;
    bool wordWrap_ = false;
    bool showAccelChar_ = true;
    TWinControl* focusControl_ = nullptr;
};

class TLabel : public TCustomLabel {
  public:
    using TCustomLabel::TCustomLabel;
};

class TButtonControl : public TWinControl {
  public:
    explicit TButtonControl(TComponent* owner);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; }
    bool FocusOnClick() const override { return true; }

  private:
    bool wordWrap_ = false;
};

class TButton : public TButtonControl {
  public:
    explicit TButton(TComponent* owner);

    // Enter clicks the default button when the focused control is not a button.
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; }
    // Esc clicks the cancel button.
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    // Given to the parent form when clicked; a modal form then closes with it.
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult v) { modalResult_ = v; }

    void Click() override;
    bool DialogKey(Word key, TShiftState shift) override;
    void KeyPress(Char& key) override;

  private:
    bool default_ = false;
    bool cancel_ = false;
    TModalResult modalResult_ = mrNone;
};

using TFileChosenEvent = TMethod<void(TObject* Sender, const String& FileName, const std::string& Bytes)>;

// A button with which the user chooses a file of his own machine (in the browser: its file chooser);
// the file's name and bytes go to OnChoose. Accept lists the endings offered (".csv,.txt"); a file
// larger than MaxBytes is refused with an Exception naming the limit, before OnChoose.
class TFileButton : public TButton {
  public:
    using TButton::TButton;
    const String& Accept() const { return accept_; }
    void SetAccept(const String& v) { accept_ = v; }
    std::int64_t MaxBytes() const { return maxBytes_; }
    void SetMaxBytes(std::int64_t v) { maxBytes_ = v; }
    const TFileChosenEvent& OnChoose() const { return onChoose_; }
    void SetOnChoose(TFileChosenEvent e) { onChoose_ = std::move(e); }

    bool ChooseFile(const String& name, std::int64_t size, const std::string& bytes) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  private:
    String accept_;
    std::int64_t maxBytes_ = 2 << 20;
    TFileChosenEvent onChoose_;
};

// Text editing shared by edits, memos and the edit part of combo boxes.
class TCustomEdit : public TWinControl {
  public:
    explicit TCustomEdit(TComponent* owner);

    // Refuses typed, pasted and cut text; selection and copying still work.
    bool ReadOnly() const { return readOnly_; }
    virtual void SetReadOnly(bool v) { readOnly_ = v; }
    // The most characters the user may bring in (0: no limit); programmatic text is not cut.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v) { maxLength_ = v < 0 ? 0 : v; }
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool v) { autoSelect_ = v; }
    // Shown instead of each character; a password edit refuses to copy or cut.
    const String& PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(const String& v) { passwordChar_ = v; }
    bool Modified() const { return modified_; }
    void SetModified(bool v) { modified_ = v; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v) { borderStyle_ = v; }

    int SelStart() const { return selStart_; }
    void SetSelStart(int v);  // collapses the selection there
    int SelLength() const { return selLength_; }
    void SetSelLength(int v);
    String SelText() const;
    // Replaces the selection, as typing would but without the checks for the user.
    void SetSelText(const String& v);
    void SelectAll();
    void ClearSelection();
    void Clear() { SetText(String()); }
    void CopyToClipboard() const;

    // Sets the text, puts the caret at the start and fires OnChange when the text differs.
    void SetText(const String& v) override;
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent e) { onChange_ = std::move(e); }

    bool FocusOnClick() const override { return true; }
    unsigned DlgCode() const override { return dlgcWantArrows | dlgcWantChars; }
    void KeyDown(Word& key, TShiftState shift) override;
    bool InsertText(const String& text) override;
    bool PasteFromClipboard() override;
    bool CutToClipboard() override;
    void DoEnter() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    virtual void Change();
    // After the text changed, before OnChange.
    virtual void TextStored() {}
    // Whether the control takes line breaks and tabs typed or pasted.
    virtual bool MultiLine() const { return false; }
    virtual bool TakesTab() const { return false; }
    // A user's edit: replaces the selection with text (cut to MaxLength); false when nothing changed.
    bool UserReplace(const String& text);
    // Sets the text without the caret reset (the memo keeps its lines in step through it).
    void StoreText(const String& v, int selStart, int selLength);

  private:
    bool readOnly_ = false;
    int maxLength_ = 0;
    bool autoSelect_ = true;
    String passwordChar_;  // one character, or empty
    bool modified_ = false;
    TFormBorderStyle borderStyle_ = bsSingle;
    int selStart_ = 0;
    int selLength_ = 0;
    bool caretAtStart_ = false;  // the selection was extended leftwards
    TNotifyEvent onChange_;
    // Where the caret stood in the stored text, so that typing at it finds its place and checks the
    // length without walking the text. Valid while the text has `bytes` bytes and the caret is at
    // `caretPoints`; StoreText renews it.
    struct TypingPlace {
        std::size_t bytes = 0;
        int points = 0;
        int caretPoints = 0;
        std::size_t caretByte = 0;
    } typing_;
    bool TypeAtCaret(const String& text);
};

class TEdit : public TCustomEdit {
  public:
    using TCustomEdit::TCustomEdit;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TCustomMemo : public TCustomEdit {
  public:
    explicit TCustomMemo(TComponent* owner);
    ~TCustomMemo() override;

    // The text by lines; changing either keeps the other in step.
    TStringList* Lines() const { return lines_.get(); }
    void SetLines(const TStringList& lines) { lines_->Assign(lines); }
    // Enter types a line break (otherwise it is left to the form's default button).
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool v) { wantReturns_ = v; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool v) { wantTabs_ = v; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; }
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle v) { scrollBars_ = v; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v) { alignment_ = v; }

    unsigned DlgCode() const override;
    // Tab moves the focus on unless WantTabs.
    void KeyDown(Word& key, TShiftState shift) override;
    // Enter and Tab reach the text only when wanted.
    void KeyPress(Char& key) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    bool MultiLine() const override { return true; }
    bool TakesTab() const override { return wantTabs_; }
    void TextStored() override;

  private:
    void LinesChanged(TObject*);

    std::unique_ptr<TStringList> lines_;
    bool syncing_ = false;
    bool wantReturns_ = true;
    bool wantTabs_ = false;
    bool wordWrap_ = true;
    TScrollStyle scrollBars_ = ssNone;
    TAlignment alignment_ = taLeftJustify;
};

class TMemo : public TCustomMemo {
  public:
    using TCustomMemo::TCustomMemo;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
  public:
    explicit TCustomCheckBox(TComponent* owner);

    bool Checked() const { return state_ == cbChecked; }
    // A change fires OnClick, as the user's click does (not while loading).
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState v);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }
    // Where the caption sits beside the box.
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v) { alignment_ = v; }

    // A click toggles (through grayed when AllowGrayed); the state change fires OnClick.
    void Click() override;
    void KeyPress(Char& key) override;
    bool SetCheckedByUser(bool checked) override;
    void ActionChanged(TCustomAction* action) override;

  private:
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    TAlignment alignment_ = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
  public:
    using TCustomCheckBox::TCustomCheckBox;
};

class TRadioButton : public TButtonControl {
  public:
    explicit TRadioButton(TComponent* owner);

    // Checking unchecks the radio buttons of the same parent and fires OnClick; a checked radio
    // button is the one of its group in the tab sequence.
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v) { alignment_ = v; }

    // A click checks it; clicking a checked one changes nothing and fires nothing.
    void Click() override;
    void KeyPress(Char& key) override;
    // The user can check but not uncheck a radio button.
    bool SetCheckedByUser(bool checked) override;
    void ActionChanged(TCustomAction* action) override;

  private:
    void TurnSiblingsOff();
    bool checked_ = false;
    TAlignment alignment_ = taRightJustify;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
  public:
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    TComboBoxStyle Style() const { return style_; }
    virtual void SetStyle(TComboBoxStyle v);
    // The list styles (drop-down list and owner-drawn) show only items: Text follows ItemIndex.
    bool IsListStyle() const { return style_ >= csDropDownList; }

    TStringList* Items() const { return items_.get(); }
    void SetItems(const TStringList& items) { items_->Assign(items); }
    // Setting it selects the item and shows its text (nothing and an empty text for -1) without
    // firing any event; out of range gives -1.
    int ItemIndex() const { return itemIndex_; }
    virtual void SetItemIndex(int v);
    // Editable styles: sets the edit text, ItemIndex unchanged. List styles: selects the first item
    // with that text (without regard to case), or nothing. No event fires either way.
    void SetText(const String& v) override;
    virtual void Clear();

    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int v) { dropDownCount_ = v; }
    // Width of the open list; 0 means the control's width.
    int DropDownWidth() const { return dropDownWidth_; }
    void SetDropDownWidth(int v) { dropDownWidth_ = v; }
    bool DroppedDown() const { return droppedDown_; }
    // Opening runs the drop-down step (OnDropDown) first; closing runs the close-up step.
    void SetDroppedDown(bool v);
    // Typing in a closed list opens it.
    bool AutoDropDown() const { return autoDropDown_; }
    void SetAutoDropDown(bool v) { autoDropDown_ = v; }
    bool AutoComplete() const { return autoComplete_; }
    void SetAutoComplete(bool v) { autoComplete_ = v; }
    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int v) { itemHeight_ = v; }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v) { maxLength_ = v < 0 ? 0 : v; }
    // Width in pixels of item index's text in the control's font (0 out of range).
    int ItemTextWidth(int index) const;

    // Selection in the edit part (editable styles); list styles select the whole text.
    int SelStart() const { return selStart_; }
    void SetSelStart(int v);
    int SelLength() const { return selLength_; }
    void SetSelLength(int v);
    String SelText() const;
    void SetSelText(const String& v);
    void SelectAll();

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent e) { onChange_ = std::move(e); }
    // Fires for a user's choice instead of OnChange when assigned.
    const TNotifyEvent& OnSelect() const { return onSelect_; }
    void SetOnSelect(TNotifyEvent e) { onSelect_ = std::move(e); }
    const TNotifyEvent& OnDropDown() const { return onDropDown_; }
    void SetOnDropDown(TNotifyEvent e) { onDropDown_ = std::move(e); }
    const TNotifyEvent& OnCloseUp() const { return onCloseUp_; }
    void SetOnCloseUp(TNotifyEvent e) { onCloseUp_ = std::move(e); }

    bool FocusOnClick() const override { return true; }
    // Arrows always; Enter and Esc while the list is open.
    unsigned DlgCode() const override;
    // A left press on a list style (or on the button of a drop-down) opens or closes the list.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(Word& key, TShiftState shift) override;
    // Editable styles edit the text (MaxLength honoured) and fire the change step; list styles
    // choose the next item that starts with the typed character.
    bool InsertText(const String& text) override;
    bool PasteFromClipboard() override;
    bool CutToClipboard() override;
    // As the user's pick: ItemIndex and Text, the click step, the select step (OnSelect, or else the
    // change step), then the close-up step when the list was open.
    bool ChooseItem(int index) override;
    // The click step; a mouse press on the control runs none.
    void Click() override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    // Steps the user's actions run; descendants override them and call the base for the events.
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    // A user's edit of the edit part; false when nothing changed (the change step is not run).
    bool UserReplace(const String& text);
    // The edit part refuses typing, pasting, cutting and deleting (selecting and copying still work);
    // for descendants that offer a read-only state.
    bool EditReadOnly() const { return editReadOnly_; }
    void SetEditReadOnly(bool v) { editReadOnly_ = v; }
    // Whether a left press opens or closes the list; the press is no click either way.
    virtual bool DropDownOnPress() const { return true; }
    void Loaded() override;

  private:
    void ItemsChanged(TObject*);
    // Keeps ItemIndex on the selected item after a change of the items; inserted is the index of the
    // one item the change put in (the list's InsertedIndex), -1 for any other change.
    void FollowSelection(int inserted);
    // The selected item's text in the edit part, all of it selected.
    void ShowSelectedText();
    void KeepSorted();
    void MoveSelection(int index);
    void SetTextDirect(const String& v);

    TComboBoxStyle style_ = csDropDown;
    std::unique_ptr<TStringList> items_;
    int itemIndex_ = -1;
    String selectedText_;  // text of the selected item, to follow it when the list changes
    bool mouseClick_ = false;
    bool editReadOnly_ = false;
    int dropDownCount_ = 8;
    int dropDownWidth_ = 0;
    bool droppedDown_ = false;
    bool autoDropDown_ = false;
    bool autoComplete_ = true;
    bool sorted_ = false;
    int itemHeight_ = 16;
    int maxLength_ = 0;
    int selStart_ = 0;
    int selLength_ = 0;
    TNotifyEvent onChange_, onSelect_, onDropDown_, onCloseUp_;
};

class TComboBox : public TCustomComboBox {
  public:
    using TCustomComboBox::TCustomComboBox;
};

class TCustomGroupBox : public TCustomControl {
  public:
    explicit TCustomGroupBox(TComponent* owner);
};

class TGroupBox : public TCustomGroupBox {
  public:
    using TCustomGroupBox::TCustomGroupBox;
};
