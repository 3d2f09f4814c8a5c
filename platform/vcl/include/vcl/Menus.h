#pragma once
// Main and pop-up menus. Items are components of the form; a menu's items form a tree under its Items.
#include <vector>

#include "base/Classes.h"
#include "base/Exceptions.h"
#include "base/Method.h"
#include "vcl/ActnList.h"

class TMenu;
class TCustomImageList;

class TMenuItem : public TComponent, public TActionClient {
  public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    const String& Caption() const { return caption_; }
    void SetCaption(const String& v) { caption_ = v; }
    const String& Hint() const { return hint_; }
    void SetHint(const String& v) { hint_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; }
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; }
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool v) { radioItem_ = v; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v) { groupIndex_ = v; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) { imageIndex_ = v; }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut v) { shortCut_ = v; }
    bool IsLine() const { return caption_ == "-"; }

    TBasicAction* Action() const { return action_; }
    void SetAction(TBasicAction* action);
    void InitiateAction();

    // Sub-items.
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const;  // EListError out of bounds
    const std::vector<TMenuItem*>& ItemList() const { return items_; }
    TMenuItem* Parent() const { return parent_; }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);  // 0..Count; the item leaves its old parent
    void Delete(int index);                   // frees the item
    void Remove(TMenuItem* item);             // detaches without freeing
    void Clear();                             // frees every sub-item
    int IndexOf(const TMenuItem* item) const;
    // The sub-item whose caption matches, accelerator marks ignored; nullptr when none.
    TMenuItem* Find(const String& caption) const;
    TMenu* GetParentMenu() const;

    // OnClick, or the action when OnClick is not assigned or is the action's own.
    virtual void Click();
    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent e) { onClick_ = std::move(e); }

    void ActionChanged(TCustomAction* action) override;

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    friend class TMenu;
    String caption_;
    String hint_;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    bool default_ = false;
    bool radioItem_ = false;
    int groupIndex_ = 0;
    int imageIndex_ = -1;
    TShortCut shortCut_ = 0;
    TBasicAction* action_ = nullptr;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;  // set on the root item only
    TNotifyEvent onClick_;
};

class TMenu : public TComponent {
  public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;

    TMenuItem* Items() const { return items_; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);
    // The enabled item with this shortcut (its action updated first) is clicked; true when one was.
    bool IsShortCut(TShortCut shortCut);
    // Depth first, visible or not.
    TMenuItem* FindItemByShortCut(TShortCut shortCut) const;

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    TMenuItem* items_;
    TCustomImageList* images_ = nullptr;
};

class TMainMenu : public TMenu {
  public:
    using TMenu::TMenu;
};

class TPopupMenu : public TMenu {
  public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    // Updates the items' actions, fires OnPopup and leaves the menu open at (x, y) until an item is
    // chosen or it is closed. Only one pop-up menu is open at a time.
    virtual void Popup(int x, int y);
    void CloseUp();
    bool IsOpen() const;
    int PopupX() const { return popupX_; }
    int PopupY() const { return popupY_; }
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* c);
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool v) { autoPopup_ = v; }

    const TNotifyEvent& OnPopup() const { return onPopup_; }
    void SetOnPopup(TNotifyEvent e) { onPopup_ = std::move(e); }

    // The open pop-up menu, or nullptr.
    static TPopupMenu* Current();

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    int popupX_ = 0, popupY_ = 0;
    TComponent* popupComponent_ = nullptr;
    bool autoPopup_ = true;
    TNotifyEvent onPopup_;
};

class EInvalidMenuOperation : public Exception {
  public:
    EInvalidMenuOperation() : Exception("菜单项不能插入到自身之下") {}
};

// The caption without accelerator marks ("&File" -> "File", "&&" -> "&").
String StripHotkey(const String& caption);
