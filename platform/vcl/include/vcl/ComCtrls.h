#pragma once
// Common controls: the date-time picker, the tree view with its nodes, and the tool bar with its
// buttons.
#include <functional>
#include <memory>
#include <vector>

#include "base/DateTime.h"
#include "vcl/Controls.h"
#include "vcl/ImgList.h"
#include "vcl/Menus.h"

// ---- Date-time picker --------------------------------------------------------------------------------

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateMode { dmComboBox, dmUpDown };
enum TDTDateFormat { dfShort, dfLong };
enum TDTCalAlignment { dtaLeft, dtaRight };

// The date value shared by the pickers and calendars.
class TCommonCalendar : public TWinControl {
  public:
    explicit TCommonCalendar(TComponent* owner);

    TDateTime DateTime() const { return dateTime_; }
    void SetDateTime(TDateTime v) { dateTime_ = v; }
    // The day alone (setting it keeps the time of day) and the time of day alone.
    double Date() const { return DateOf(dateTime_).Value; }
    void SetDate(double v);
    double Time() const { return TimeOf(dateTime_).Value; }
    void SetTime(double v);
    double MinDate() const { return minDate_; }
    void SetMinDate(double v) { minDate_ = v; }
    double MaxDate() const { return maxDate_; }
    void SetMaxDate(double v) { maxDate_ = v; }

  private:
    TDateTime dateTime_;
    double minDate_ = 0;
    double maxDate_ = 0;
};

// Programmatic changes fire nothing; the user's (date or check box) fire OnChange.
class TDateTimePicker : public TCommonCalendar {
  public:
    explicit TDateTimePicker(TComponent* owner);

    bool ShowCheckbox() const { return showCheckbox_; }
    void SetShowCheckbox(bool v) { showCheckbox_ = v; }
    // Without a check box the picker always counts as checked.
    bool Checked() const { return checked_ || !showCheckbox_; }
    void SetChecked(bool v) { checked_ = v; }
    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind v) { kind_ = v; }
    TDTDateMode DateMode() const { return dateMode_; }
    void SetDateMode(TDTDateMode v) { dateMode_ = v; }
    TDTDateFormat DateFormat() const { return dateFormat_; }
    void SetDateFormat(TDTDateFormat v) { dateFormat_ = v; }
    TDTCalAlignment CalAlignment() const { return calAlignment_; }
    void SetCalAlignment(TDTCalAlignment v) { calAlignment_ = v; }
    bool ParseInput() const { return parseInput_; }
    void SetParseInput(bool v) { parseInput_ = v; }
    // A display format ("yyyy-mm-dd"); empty means the format of Kind and DateFormat. A format of a
    // single quote shows an empty box.
    const String& Format() const { return format_; }
    void SetFormat(const String& v) { format_ = v; }
    // The text the box shows.
    String DisplayText() const;

    // The user's pick of a date: it checks the box.
    void UserSetDateTime(TDateTime v);
    bool SetCheckedByUser(bool checked) override;
    bool FocusOnClick() const override { return true; }
    unsigned DlgCode() const override { return dlgcWantArrows; }
    // Space toggles the check box.
    void KeyPress(Char& key) override;

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent e) { onChange_ = std::move(e); }
    const TNotifyEvent& OnCloseUp() const { return onCloseUp_; }
    void SetOnCloseUp(TNotifyEvent e) { onCloseUp_ = std::move(e); }
    const TNotifyEvent& OnDropDown() const { return onDropDown_; }
    void SetOnDropDown(TNotifyEvent e) { onDropDown_ = std::move(e); }

    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    virtual void Change();

  private:
    bool showCheckbox_ = false;
    bool checked_ = true;
    TDateTimeKind kind_ = dtkDate;
    TDTDateMode dateMode_ = dmComboBox;
    TDTDateFormat dateFormat_ = dfShort;
    TDTCalAlignment calAlignment_ = dtaLeft;
    bool parseInput_ = false;
    String format_;
    TNotifyEvent onChange_, onCloseUp_, onDropDown_;
};

// ---- Tree view ---------------------------------------------------------------------------------------

class TTreeNodes;
class TCustomTreeView;

class TTreeNode {
  public:
    explicit TTreeNode(TTreeNodes* owner);
    virtual ~TTreeNode();
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    // A number that stays with the node for its life: snapshots and the shell name nodes by it.
    std::uint64_t Id() const { return id_; }
    TTreeNodes* Owner() const { return owner_; }
    TCustomTreeView* TreeView() const;

    const String& Text() const { return text_; }
    void SetText(const String& v) { text_ = v; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) { imageIndex_ = v; }
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int v) { selectedIndex_ = v; }
    int StateIndex() const { return stateIndex_; }
    void SetStateIndex(int v) { stateIndex_ = v; }
    void* Data() const { return data_; }
    void SetData(void* v) { data_ = v; }

    TTreeNode* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeNode* Item(int index) const;  // EListError out of bounds
    bool HasChildren() const { return !children_.empty() || hasChildren_; }
    void SetHasChildren(bool v) { hasChildren_ = v; }
    // Position among the parent's children (or among the roots).
    int Index() const { return index_; }
    int Level() const;
    // Position in the whole tree, parents before their children.
    int AbsoluteIndex() const;
    TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
    TTreeNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back().get(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next node in tree order (first child, next sibling, or an ancestor's next sibling).
    TTreeNode* GetNext() const;
    bool HasAsParent(const TTreeNode* node) const;  // node is an ancestor of this one

    bool Expanded() const { return expanded_; }
    // Expanding and collapsing ask OnExpanding / OnCollapsing of the tree, which may refuse.
    void SetExpanded(bool v);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    // Expands every ancestor.
    void MakeVisible();
    // Visible when every ancestor is expanded.
    bool IsVisible() const;
    bool Selected() const;
    // Selecting asks OnChanging (which may refuse) and then fires OnChange.
    void SetSelected(bool v);

    // Removes the node and its children from the tree and frees them.
    void Delete();
    void DeleteChildren();

  private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    std::uint64_t id_;
    mutable int absIndex_ = 0;
    TTreeNodes* owner_;
    TTreeNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> children_;
    int index_ = 0;
    String text_;
    int imageIndex_ = -1;
    int selectedIndex_ = -1;
    int stateIndex_ = -1;
    void* data_ = nullptr;
    bool hasChildren_ = false;
    bool expanded_ = false;
};

enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

class TTreeNodes : public TObject {
  public:
    explicit TTreeNodes(TCustomTreeView* owner);
    ~TTreeNodes() override;

    TCustomTreeView* Owner() const { return owner_; }
    // Every node of the tree.
    int Count() const { return count_; }
    // By absolute index (parents before children); EListError out of bounds.
    TTreeNode* Item(int index) const;
    TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front().get(); }
    int RootCount() const { return static_cast<int>(roots_.size()); }
    TTreeNode* Root(int index) const;

    // Adding beside sibling puts the node at the end of sibling's level (the roots for nullptr).
    TTreeNode* Add(TTreeNode* sibling, const String& text) { return AddObject(sibling, text, nullptr); }
    TTreeNode* AddObject(TTreeNode* sibling, const String& text, void* data);
    TTreeNode* AddFirst(TTreeNode* sibling, const String& text);
    TTreeNode* AddChild(TTreeNode* parent, const String& text) {
        return AddChildObject(parent, text, nullptr);
    }
    TTreeNode* AddChildObject(TTreeNode* parent, const String& text, void* data);
    TTreeNode* AddChildFirst(TTreeNode* parent, const String& text);
    // Before sibling (at the end of the roots for nullptr).
    TTreeNode* Insert(TTreeNode* sibling, const String& text);
    void Delete(TTreeNode* node);
    void Clear();

    // Changes between BeginUpdate and EndUpdate are gathered; EListError for an unmatched EndUpdate.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // The stored node data of resources, kept as it is.
    void SetData(std::vector<std::uint8_t> bytes) { data_ = std::move(bytes); }
    const std::vector<std::uint8_t>& StoredData() const { return data_; }

    TTreeNode* FindById(std::uint64_t id) const;

  private:
    friend class TTreeNode;
    TTreeNode* Attach(TTreeNode* parent, int position, const String& text, void* data);
    std::vector<std::unique_ptr<TTreeNode>>& SiblingsOf(TTreeNode* parent) {
        return parent ? parent->children_ : roots_;
    }
    void Renumber(std::vector<std::unique_ptr<TTreeNode>>& list, int from);
    // The nodes in tree order, kept up to date by insertions and deletions once built; the absolute
    // indexes stored in the nodes are refreshed lazily from absValidTo_ on.
    const std::vector<TTreeNode*>& Flat() const;
    void RefreshAbsoluteIndexes() const;
    void FlatInserted(TTreeNode* node);
    void FlatErased(TTreeNode* node, int size);

    TCustomTreeView* owner_;
    std::vector<std::unique_ptr<TTreeNode>> roots_;
    int count_ = 0;
    int updateCount_ = 0;
    mutable std::vector<TTreeNode*> flat_;
    mutable bool flatValid_ = false;
    mutable std::size_t absValidTo_ = 0;
    std::vector<std::uint8_t> data_;
};

using TTVChangedEvent = TMethod<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = TMethod<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVCollapsingEvent = TMethod<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandingEvent = TMethod<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVExpandedEvent = TMethod<void(TObject* Sender, TTreeNode* Node)>;

class TCustomTreeView : public TWinControl {
  public:
    explicit TCustomTreeView(TComponent* owner);
    ~TCustomTreeView() override;

    TTreeNodes* Items() const { return items_.get(); }
    // The class of the nodes this tree creates.
    using TNodeFactory = std::function<std::unique_ptr<TTreeNode>(TTreeNodes*)>;
    void SetNodeFactory(TNodeFactory f) { nodeFactory_ = std::move(f); }
    template <class N>
    void SetNodeClass() {
        nodeFactory_ = [](TTreeNodes* owner) { return std::make_unique<N>(owner); };
    }

    TTreeNode* Selected() const { return selected_; }
    // Asks OnChanging, which may refuse; then fires OnChange. Also for programmatic selection.
    void SetSelected(TTreeNode* node);
    void FullExpand();
    void FullCollapse();
    // The visible node in row y (rows of ItemHeight from the top), or nullptr.
    TTreeNode* GetNodeAt(int x, int y) const;

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    bool ShowRoot() const { return showRoot_; }
    void SetShowRoot(bool v) { showRoot_ = v; }
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool v) { showLines_ = v; }
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool v) { showButtons_ = v; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v) { hideSelection_ = v; }
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool v) { rowSelect_ = v; }
    bool AutoExpand() const { return autoExpand_; }
    void SetAutoExpand(bool v) { autoExpand_ = v; }
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool v) { hotTrack_ = v; }
    bool RightClickSelect() const { return rightClickSelect_; }
    void SetRightClickSelect(bool v) { rightClickSelect_ = v; }
    int Indent() const { return indent_; }
    void SetIndent(int v) { indent_ = v < 0 ? 0 : v; }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int v) { itemHeight_ = v < 1 ? 1 : v; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* v);
    TCustomImageList* StateImages() const { return stateImages_; }
    void SetStateImages(TCustomImageList* v);

    const TTVChangedEvent& OnChange() const { return onChange_; }
    void SetOnChange(TTVChangedEvent e) { onChange_ = std::move(e); }
    const TTVChangingEvent& OnChanging() const { return onChanging_; }
    void SetOnChanging(TTVChangingEvent e) { onChanging_ = std::move(e); }
    const TTVCollapsingEvent& OnCollapsing() const { return onCollapsing_; }
    void SetOnCollapsing(TTVCollapsingEvent e) { onCollapsing_ = std::move(e); }
    const TTVExpandedEvent& OnCollapsed() const { return onCollapsed_; }
    void SetOnCollapsed(TTVExpandedEvent e) { onCollapsed_ = std::move(e); }
    const TTVExpandingEvent& OnExpanding() const { return onExpanding_; }
    void SetOnExpanding(TTVExpandingEvent e) { onExpanding_ = std::move(e); }
    const TTVExpandedEvent& OnExpanded() const { return onExpanded_; }
    void SetOnExpanded(TTVExpandedEvent e) { onExpanded_ = std::move(e); }
    const TTVExpandedEvent& OnDeletion() const { return onDeletion_; }
    void SetOnDeletion(TTVExpandedEvent e) { onDeletion_ = std::move(e); }

    bool FocusOnClick() const override { return true; }
    unsigned DlgCode() const override { return dlgcWantArrows; }
    // A press selects the node under it; on a node's button it expands or collapses the node.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;
    // Up and Down move among visible nodes; Right expands or enters, Left collapses or leaves.
    void KeyDown(Word& key, TShiftState shift) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    friend class TTreeNode;
    friend class TTreeNodes;
    virtual std::unique_ptr<TTreeNode> CreateNode();
    virtual bool CanChange(TTreeNode* node);
    virtual void Change(TTreeNode* node);
    virtual bool CanExpand(TTreeNode* node);
    virtual void Expanded(TTreeNode* node);
    virtual bool CanCollapse(TTreeNode* node);
    virtual void Collapsed(TTreeNode* node);
    void Notification(TComponent* component, TOperation operation) override;

  private:
    // Before node (and its subtree) leaves the tree: the selection moves off it.
    void NodeRemoving(TTreeNode* node);
    // After the removal: OnChange for the node the selection moved to.
    void NodeRemoved();
    std::vector<TTreeNode*> VisibleNodes() const;

    std::unique_ptr<TTreeNodes> items_;
    TNodeFactory nodeFactory_;
    TTreeNode* selected_ = nullptr;
    bool clearing_ = false;
    bool pendingChange_ = false;
    bool readOnly_ = false;
    bool showRoot_ = true;
    bool showLines_ = true;
    bool showButtons_ = true;
    bool hideSelection_ = true;
    bool rowSelect_ = false;
    bool autoExpand_ = false;
    bool hotTrack_ = false;
    bool rightClickSelect_ = false;
    int indent_ = 19;
    int itemHeight_ = 16;
    TCustomImageList* images_ = nullptr;
    TCustomImageList* stateImages_ = nullptr;
    TTVChangedEvent onChange_;
    TTVChangingEvent onChanging_;
    TTVCollapsingEvent onCollapsing_;
    TTVExpandingEvent onExpanding_;
    TTVExpandedEvent onExpanded_, onCollapsed_, onDeletion_;
};

class TTreeView : public TCustomTreeView {
  public:
    using TCustomTreeView::TCustomTreeView;
};

// ---- Tool bar ----------------------------------------------------------------------------------------

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolBar;

class TToolButton : public TGraphicControl {
  public:
    explicit TToolButton(TComponent* owner);
    ~TToolButton() override;

    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) { imageIndex_ = v; }
    // Down state of a check button (and of a grouped one: one of its group at a time).
    bool Down() const { return down_; }
    void SetDown(bool v);
    bool Grouped() const { return grouped_; }
    void SetGrouped(bool v) { grouped_ = v; }
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v) { allowAllUp_ = v; }
    bool Indeterminate() const { return indeterminate_; }
    void SetIndeterminate(bool v) { indeterminate_ = v; }
    bool Marked() const { return marked_; }
    void SetMarked(bool v) { marked_ = v; }
    bool Wrap() const { return wrap_; }
    void SetWrap(bool v) { wrap_ = v; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }
    // Shown under the button: by its arrow for tbsDropDown, by the whole button otherwise.
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(TPopupMenu* m);

    TToolBar* ToolBar() const;
    // Opens the drop-down menu under the button; false without one.
    bool CheckMenuDropdown();

    // A check button toggles before the click event.
    void Click() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void ActionChanged(TCustomAction* action) override;
    void SetParent(TWinControl* parent) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

    static constexpr int kDropDownArrowWidth = 14;

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    void ReleaseGroup();

    TToolButtonStyle style_ = tbsButton;
    int imageIndex_ = -1;
    bool down_ = false;
    bool grouped_ = false;
    bool allowAllUp_ = false;
    bool indeterminate_ = false;
    bool marked_ = false;
    bool wrap_ = false;
    bool autoSize_ = false;
    TPopupMenu* dropdownMenu_ = nullptr;
    bool menuShown_ = false;
};

// Lays its tool buttons out from the left in their order, ButtonWidth x ButtonHeight each (a
// separator keeps its width, a drop-down button adds its arrow).
class TToolBar : public TWinControl {
  public:
    explicit TToolBar(TComponent* owner);

    int ButtonCount() const;
    TToolButton* Buttons(int index) const;  // EListError out of bounds
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int v);
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int v);
    bool Flat() const { return flat_; }
    void SetFlat(bool v) { flat_ = v; }
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool v) { showCaptions_ = v; }
    bool List() const { return list_; }
    void SetList(bool v) { list_ = v; }
    bool Wrapable() const { return wrapable_; }
    void SetWrapable(bool v) { wrapable_ = v; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }
    int Indent() const { return indent_; }
    void SetIndent(int v);
    unsigned EdgeBorders() const { return edgeBorders_; }
    void SetEdgeBorders(unsigned v) { edgeBorders_ = v; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* v);
    TCustomImageList* DisabledImages() const { return disabledImages_; }
    void SetDisabledImages(TCustomImageList* v);
    TCustomImageList* HotImages() const { return hotImages_; }
    void SetHotImages(TCustomImageList* v);

    // Places the buttons again (after one was added, removed or resized).
    void ArrangeButtons();

  protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;
    void AlignControls(TRect& rect) override;

  private:
    friend class TToolButton;
    void AddButton(TToolButton* b);
    void RemoveButton(TToolButton* b);
    std::vector<TToolButton*> buttons_;
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
    bool flat_ = false;
    bool showCaptions_ = false;
    bool list_ = false;
    bool wrapable_ = true;
    bool transparent_ = false;
    bool autoSize_ = false;
    int indent_ = 0;
    unsigned edgeBorders_ = 2;  // ebTop
    bool arranging_ = false;
    TCustomImageList* images_ = nullptr;
    TCustomImageList* disabledImages_ = nullptr;
    TCustomImageList* hotImages_ = nullptr;
};
