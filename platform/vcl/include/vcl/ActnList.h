#pragma once
// Actions and action lists. Controls and menu items linked to an action follow its caption, hint,
// image, enabled, visible and checked state and run it when clicked.
#include <cstdint>
#include <vector>

#include "base/Classes.h"
#include "base/Method.h"

using TShortCut = std::uint16_t;  // virtual key | scShift | scCtrl | scAlt
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

class TCustomAction;
class TCustomActionList;
class TCustomImageList;

// What follows an action: controls, menu items, tool buttons.
class TActionClient {
  public:
    virtual ~TActionClient() = default;
    // The action's properties changed (or the client was just linked).
    virtual void ActionChanged(TCustomAction* action) = 0;
};

class TBasicAction : public TComponent {
  public:
    explicit TBasicAction(TComponent* owner);
    ~TBasicAction() override;

    // Runs OnExecute; false when nothing handled it.
    virtual bool Execute();
    // Runs OnUpdate; false when nothing handled it.
    virtual bool Update();

    const TNotifyEvent& OnExecute() const { return onExecute_; }
    void SetOnExecute(TNotifyEvent e);
    const TNotifyEvent& OnUpdate() const { return onUpdate_; }
    void SetOnUpdate(TNotifyEvent e) { onUpdate_ = std::move(e); }

    void AddClient(TActionClient* client);
    void RemoveClient(TActionClient* client);
    const std::vector<TActionClient*>& Clients() const { return clients_; }

  protected:
    virtual void Change();

  private:
    TNotifyEvent onExecute_;
    TNotifyEvent onUpdate_;
    std::vector<TActionClient*> clients_;
};

class TContainedAction : public TBasicAction {
  public:
    using TBasicAction::TBasicAction;
    ~TContainedAction() override;

    TCustomActionList* ActionList() const { return actionList_; }
    void SetActionList(TCustomActionList* list);
    const String& Category() const { return category_; }
    void SetCategory(const String& v) { category_ = v; }
    int Index() const;

    // The list's OnExecute / OnUpdate first; then the action's own.
    bool Execute() override;
    bool Update() override;

  private:
    friend class TCustomActionList;
    TCustomActionList* actionList_ = nullptr;
    String category_;
};

class TCustomAction : public TContainedAction {
  public:
    using TContainedAction::TContainedAction;

    const String& Caption() const { return caption_; }
    void SetCaption(const String& v);
    const String& Hint() const { return hint_; }
    void SetHint(const String& v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool v) { autoCheck_ = v; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v) { groupIndex_ = v; }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }

    // Updates first, then runs only when enabled (a disabled action does nothing).
    bool Execute() override;

  private:
    String caption_;
    String hint_;
    int imageIndex_ = -1;
    TShortCut shortCut_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    bool autoCheck_ = false;
    int groupIndex_ = 0;
    int helpContext_ = 0;
};

class TAction : public TCustomAction {
  public:
    using TCustomAction::TCustomAction;
};

using TActionEvent = TMethod<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
  public:
    explicit TCustomActionList(TComponent* owner);
    ~TCustomActionList() override;

    int ActionCount() const { return static_cast<int>(actions_.size()); }
    TContainedAction* Actions(int index) const;  // EListError out of bounds
    const std::vector<TContainedAction*>& ActionItems() const { return actions_; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);

    // The first enabled action (after its update) with this shortcut runs; true when one ran.
    bool IsShortCut(TShortCut shortCut);

    const TActionEvent& OnExecute() const { return onExecute_; }
    void SetOnExecute(TActionEvent e) { onExecute_ = std::move(e); }
    const TActionEvent& OnUpdate() const { return onUpdate_; }
    void SetOnUpdate(TActionEvent e) { onUpdate_ = std::move(e); }

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    friend class TContainedAction;
    std::vector<TContainedAction*> actions_;
    TCustomImageList* images_ = nullptr;
    TActionEvent onExecute_;
    TActionEvent onUpdate_;
};

class TActionList : public TCustomActionList {
  public:
    using TCustomActionList::TCustomActionList;
};

// Key code and shift state <-> shortcut; "Ctrl+S", "F5", "Shift+Del" as the framework spells them.
String ShortCutToText(TShortCut shortCut);
TShortCut TextToShortCut(const String& text);  // 0 when not a shortcut
