/*
 * Implements three widgets: a date and time picker, a tree view and a tool bar. In the tree, nodes
 * own their children, TTreeNodes adds and removes nodes through Attach and Delete and caches their
 * pre-order sequence, and the view holds the selection and fires the events. Delete calls
 * NodeRemoving on the view before unlinking and NodeRemoved afterwards, which the selection
 * handling relies on. The tool bar keeps raw pointers to its buttons in display order, and buttons
 * add and remove themselves through SetParent and their destructor.
 */
#include "vcl/ComCtrls.h"
#include "vcl/SnapshotText.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/Exceptions.h"

// ---- Date-time picker --------------------------------------------------------------------------------

TCommonCalendar::TCommonCalendar(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetColor(clWindow);
}

// A TDateTime counts days, with the time of day as the fraction, so the new date's whole part is
// joined to the old fraction: 45000.75 set over 44000.5 gives 45000.5. SetTime does the reverse.
void TCommonCalendar::SetDate(double v) {
    dateTime_ = DateOf(TDateTime(v)) + TimeOf(dateTime_).Value;
}

void TCommonCalendar::SetTime(double v) {
    dateTime_ = DateOf(dateTime_) + TimeOf(TDateTime(v)).Value;
}

TDateTimePicker::TDateTimePicker(TComponent* owner) : TCommonCalendar(owner) {
    SetBounds(0, 0, 186, 21);
    SetDateTime(Now());
}

// A custom format_ comes first; otherwise the kind decides, and dateFormat_ matters only when the
// kind is not dtkTime. In these formats nn means minutes, as mm is the month.
String TDateTimePicker::DisplayText() const {
    String format = format_;
    if (format.empty()) {
        if (kind_ == dtkTime)
            format = "hh:nn:ss";
        else
            format = dateFormat_ == dfLong ? "yyyy'年'm'月'd'日'" : ShortDateFormat;
    }
    // A lone quote (or any format the formatter refuses) shows an empty box.
    if (format == "'") return {};
    try {
        return FormatDateTime(format, DateTime());
    } catch (const std::exception&) {
        return {};
    }
}

void TDateTimePicker::Change() {
    if (onChange_) onChange_(this);
}

// The comparison must come before the assignment. A picker that was unchecked counts as changed
// even for the same date, because entering a value also checks it.
void TDateTimePicker::UserSetDateTime(TDateTime v) {
    bool same = v == DateTime() && Checked();
    SetDateTime(v);
    checked_ = true;
    if (!same) Change();
}

bool TDateTimePicker::SetCheckedByUser(bool checked) {
    if (!showCheckbox_) return false;
    if (checked != checked_) {
        checked_ = checked;
        Change();
    }
    return true;
}

void TDateTimePicker::KeyPress(Char& key) {
    TCommonCalendar::KeyPress(key);
    if (key == ' ' && showCheckbox_) {
        key = 0;
        SetCheckedByUser(!checked_);
    }
}

void TDateTimePicker::DescribeSnapshot(SnapshotMembers& out) const {
    out.Set("dateTime", FormatDateTime("yyyy-mm-dd hh:nn:ss", DateTime()));
    out.Set("checked", Checked());
    out.Set("displayText", DisplayText());
}

// ---- Tree nodes --------------------------------------------------------------------------------------

namespace {
// Counts from 1 across all trees in the process, so an id is not reused after its node is deleted,
// and 0 is not handed out.
std::uint64_t NextNodeId() {
    static std::uint64_t next = 0;
    return ++next;
}
int SubtreeSize(const TTreeNode* n) {
    int size = 1;
    for (int i = 0; i < n->Count(); ++i) size += SubtreeSize(n->Item(i));
    return size;
}
}  // namespace

TTreeNode::TTreeNode(TTreeNodes* owner) : id_(NextNodeId()), owner_(owner) {}

TTreeNode::~TTreeNode() = default;

TCustomTreeView* TTreeNode::TreeView() const {
    return owner_ ? owner_->Owner() : nullptr;
}

TTreeNode* TTreeNode::Item(int index) const {
    if (index < 0 || index >= Count()) throw EListError("树节点索引越界 (" + std::to_string(index) + ")");
    return children_[static_cast<std::size_t>(index)].get();
}

int TTreeNode::Level() const {
    int level = 0;
    for (const TTreeNode* p = parent_; p; p = p->parent_) ++level;
    return level;
}

// Flat builds the list if there is none yet; RefreshAbsoluteIndexes then renumbers the stale tail
// left by an insert or erase. Both are needed before absIndex_ can be read.
int TTreeNode::AbsoluteIndex() const {
    owner_->Flat();
    owner_->RefreshAbsoluteIndexes();
    return absIndex_;
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& list = owner_->SiblingsOf(parent_);
    std::size_t next = static_cast<std::size_t>(index_) + 1;
    return next < list.size() ? list[next].get() : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    const auto& list = owner_->SiblingsOf(parent_);
    return index_ > 0 ? list[static_cast<std::size_t>(index_) - 1].get() : nullptr;
}

// Walks in pre-order: the first child, else the next sibling, else the next sibling of the nearest
// ancestor that has one. It ignores expansion, unlike VisibleNodes, and gives null after the last
// node.
TTreeNode* TTreeNode::GetNext() const {
    if (!children_.empty()) return children_.front().get();
    for (const TTreeNode* n = this; n; n = n->parent_)
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}

// True for an ancestor at any depth and false for the node itself, so callers that mean the whole
// subtree test the node separately.
bool TTreeNode::HasAsParent(const TTreeNode* node) const {
    for (const TTreeNode* p = parent_; p; p = p->parent_)
        if (p == node) return true;
    return false;
}

void TTreeNode::SetExpanded(bool v) {
    if (v)
        Expand(false);
    else
        Collapse(false);
}

// The view may refuse through CanExpand, which leaves the node closed without an Expanded event.
// The recursion goes on either way, so descendants of a refused or already open node are still
// tried.
void TTreeNode::Expand(bool recurse) {
    TCustomTreeView* tree = TreeView();
    if (!expanded_ && HasChildren() && (!tree || tree->CanExpand(this))) {
        expanded_ = true;
        if (tree) tree->Expanded(this);
    }
    if (recurse)
        for (auto& c : children_) c->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    TCustomTreeView* tree = TreeView();
    if (expanded_ && (!tree || tree->CanCollapse(this))) {
        // Cleared before the selection moves. SetSelected makes its target visible by opening
        // ancestors only, so this node stays closed.
        expanded_ = false;
        // A selection hidden by the collapse moves to the collapsed node.
        if (tree && tree->selected_ && tree->selected_->HasAsParent(this)) tree->SetSelected(this);
        if (tree) tree->Collapsed(this);
    }
    if (recurse)
        for (auto& c : children_) c->Collapse(true);
}

// Collects the parents from the inside out and opens them from the root down. The node itself is
// not expanded, and it can stay hidden if the view's onExpanding_ handler refuses.
void TTreeNode::MakeVisible() {
    std::vector<TTreeNode*> chain;
    for (TTreeNode* p = parent_; p; p = p->parent_) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Expand(false);
}

bool TTreeNode::IsVisible() const {
    for (const TTreeNode* p = parent_; p; p = p->parent_)
        if (!p->expanded_) return false;
    return true;
}

bool TTreeNode::Selected() const {
    TCustomTreeView* tree = TreeView();
    return tree && tree->Selected() == this;
}

void TTreeNode::SetSelected(bool v) {
    TCustomTreeView* tree = TreeView();
    if (!tree) return;
    if (v)
        tree->SetSelected(this);
    else if (tree->Selected() == this)
        tree->SetSelected(nullptr);
}

void TTreeNode::Delete() {
    owner_->Delete(this);
}

void TTreeNode::DeleteChildren() {
    while (!children_.empty()) owner_->Delete(children_.back().get());
}

TTreeNodes::TTreeNodes(TCustomTreeView* owner) : owner_(owner) {}

TTreeNodes::~TTreeNodes() = default;

TTreeNode* TTreeNodes::Root(int index) const {
    if (index < 0 || index >= RootCount()) throw EListError("树节点索引越界 (" + std::to_string(index) + ")");
    return roots_[static_cast<std::size_t>(index)].get();
}

// Lists the nodes in tree order, so roots A and D with B and C under A give A 0, B 1, C 2, D 3.
// Once built, the list is adjusted by FlatInserted and FlatErased instead of being rebuilt for
// each change. Two parallel stacks hold the open sibling lists and the place in each, so a deep
// tree costs no recursion.
const std::vector<TTreeNode*>& TTreeNodes::Flat() const {
    if (flatValid_) return flat_;
    flat_.clear();
    flat_.reserve(static_cast<std::size_t>(count_));
    std::vector<const std::vector<std::unique_ptr<TTreeNode>>*> stackLists{&roots_};
    std::vector<std::size_t> stackPos{0};
    while (!stackLists.empty()) {
        auto& list = *stackLists.back();
        std::size_t& pos = stackPos.back();
        if (pos >= list.size()) {
            stackLists.pop_back();
            stackPos.pop_back();
            continue;
        }
        // The position advances before the child list is pushed, because that push may move the
        // storage of stackPos and leave pos dangling.
        TTreeNode* n = list[pos++].get();
        n->absIndex_ = static_cast<int>(flat_.size());
        flat_.push_back(n);
        if (!n->children_.empty()) {
            stackLists.push_back(&n->children_);
            stackPos.push_back(0);
        }
    }
    flatValid_ = true;
    absValidTo_ = flat_.size();
    return flat_;
}

// Entries below absValidTo_ have a correct absIndex_; those from it on may be off after a shift.
// An append at the very end leaves no stale tail, so a tree filled in order needs no renumbering.
void TTreeNodes::RefreshAbsoluteIndexes() const {
    for (; absValidTo_ < flat_.size(); ++absValidTo_)
        flat_[absValidTo_]->absIndex_ = static_cast<int>(absValidTo_);
}

void TTreeNodes::FlatInserted(TTreeNode* node) {
    if (!flatValid_) return;
    // The new node goes just before the node that follows it in tree order: its next sibling or the
    // next sibling of the nearest ancestor that has one.
    const TTreeNode* successor = nullptr;
    for (const TTreeNode* n = node; n && !successor; n = n->parent_) successor = n->GetNextSibling();
    // The refresh has to precede the read of successor->absIndex_. With the successor at 3, the
    // node goes in at 3 and absValidTo_ becomes 4, because the successor and all after it have
    // moved up by one.
    RefreshAbsoluteIndexes();
    std::size_t at = successor ? static_cast<std::size_t>(successor->absIndex_) : flat_.size();
    flat_.insert(flat_.begin() + static_cast<std::ptrdiff_t>(at), node);
    node->absIndex_ = static_cast<int>(at);
    absValidTo_ = at + 1;
}

// A subtree is one unbroken run in tree order, so erasing size entries from the node's index drops
// it whole: size 3 at index 2 removes entries 2 to 4 and marks the rest stale from 2.
void TTreeNodes::FlatErased(TTreeNode* node, int size) {
    if (!flatValid_) return;
    RefreshAbsoluteIndexes();
    auto from = flat_.begin() + node->absIndex_;
    flat_.erase(from, from + size);
    absValidTo_ = static_cast<std::size_t>(node->absIndex_);
}

TTreeNode* TTreeNodes::Item(int index) const {
    if (index < 0 || index >= count_) throw EListError("树节点索引越界 (" + std::to_string(index) + ")");
    return Flat()[static_cast<std::size_t>(index)];
}

TTreeNode* TTreeNodes::FindById(std::uint64_t id) const {
    for (TTreeNode* n : Flat())
        if (n->Id() == id) return n;
    return nullptr;
}

void TTreeNodes::Renumber(std::vector<std::unique_ptr<TTreeNode>>& list, int from) {
    for (std::size_t i = static_cast<std::size_t>(std::max(0, from)); i < list.size(); ++i)
        list[i]->index_ = static_cast<int>(i);
}

// The add and insert methods all end here. A node made by the view's factory must name this list
// as its owner, else it is refused before the tree changes. A position out of range is clamped to
// the ends.
TTreeNode* TTreeNodes::Attach(TTreeNode* parent, int position, const String& text, void* data) {
    if (parent && parent->owner_ != this) throw EInvalidOperation("树节点不属于这棵树");
    std::unique_ptr<TTreeNode> node = owner_ ? owner_->CreateNode() : std::make_unique<TTreeNode>(this);
    if (!node || node->owner_ != this) throw EInvalidOperation("节点类没有为这棵树创建节点");
    node->text_ = text;
    node->data_ = data;
    node->parent_ = parent;
    auto& list = SiblingsOf(parent);
    position = std::clamp(position, 0, static_cast<int>(list.size()));
    TTreeNode* raw = node.get();
    list.insert(list.begin() + position, std::move(node));
    // The sibling indexes must be right before FlatInserted runs, as it finds the node's successor
    // through them.
    Renumber(list, position);
    ++count_;
    FlatInserted(raw);
    return raw;
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const String& text, void* data) {
    TTreeNode* parent = sibling ? sibling->parent_ : nullptr;
    if (sibling && sibling->owner_ != this) throw EInvalidOperation("树节点不属于这棵树");
    return Attach(parent, static_cast<int>(SiblingsOf(parent).size()), text, data);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const String& text) {
    if (sibling && sibling->owner_ != this) throw EInvalidOperation("树节点不属于这棵树");
    return Attach(sibling ? sibling->parent_ : nullptr, 0, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const String& text, void* data) {
    if (parent && parent->owner_ != this) throw EInvalidOperation("树节点不属于这棵树");
    return Attach(parent, static_cast<int>(SiblingsOf(parent).size()), text, data);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const String& text) {
    return Attach(parent, 0, text, nullptr);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const String& text) {
    if (!sibling) return Attach(nullptr, RootCount(), text, nullptr);
    if (sibling->owner_ != this) throw EInvalidOperation("树节点不属于这棵树");
    return Attach(sibling->parent_, sibling->index_, text, nullptr);
}

void TTreeNodes::Delete(TTreeNode* node) {
    if (!node) return;
    if (node->owner_ != this) throw EInvalidOperation("树节点不属于这棵树");
    // Runs while the node is still linked, because the view looks to its siblings and parent to
    // take over the selection.
    if (owner_) owner_->NodeRemoving(node);
    auto& list = SiblingsOf(node->parent_);
    int index = node->index_;
    int size = SubtreeSize(node);
    count_ -= size;
    FlatErased(node, size);
    // Ownership moves to gone so that the sibling list is closed up and renumbered before the
    // subtree is destroyed.
    std::unique_ptr<TTreeNode> gone = std::move(list[static_cast<std::size_t>(index)]);
    list.erase(list.begin() + index);
    Renumber(list, index);
    gone.reset();
    // Only now does the view report a moved selection, so its handler sees the tree without the
    // node.
    if (owner_) owner_->NodeRemoved();
}

// The clearing_ flag keeps NodeRemoving from passing the selection from root to root while they
// go. It is reset on the error path too, or later deletions would leave nothing selected.
void TTreeNodes::Clear() {
    if (roots_.empty()) return;
    if (owner_) owner_->clearing_ = true;
    try {
        while (!roots_.empty()) Delete(roots_.back().get());
    } catch (...) {
        if (owner_) owner_->clearing_ = false;
        throw;
    }
    if (owner_) owner_->clearing_ = false;
}

void TTreeNodes::EndUpdate() {
    if (updateCount_ == 0) throw EListError("EndUpdate 没有对应的 BeginUpdate");
    --updateCount_;
}

// ---- TCustomTreeView ---------------------------------------------------------------------------------

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TTreeNodes>(this)) {
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomTreeView::~TCustomTreeView() {
    // Freeing the nodes is no user's deletion: no selection moves and no events fire.
    clearing_ = true;
    selected_ = nullptr;
    onDeletion_ = nullptr;
    items_.reset();
}

std::unique_ptr<TTreeNode> TCustomTreeView::CreateNode() {
    if (nodeFactory_) return nodeFactory_(items_.get());
    return std::make_unique<TTreeNode>(items_.get());
}

bool TCustomTreeView::CanChange(TTreeNode* node) {
    bool allow = true;
    if (onChanging_) onChanging_(this, node, allow);
    return allow;
}

void TCustomTreeView::Change(TTreeNode* node) {
    if (onChange_) onChange_(this, node);
}

bool TCustomTreeView::CanExpand(TTreeNode* node) {
    bool allow = true;
    if (onExpanding_) onExpanding_(this, node, allow);
    return allow;
}

void TCustomTreeView::Expanded(TTreeNode* node) {
    if (onExpanded_) onExpanded_(this, node);
}

bool TCustomTreeView::CanCollapse(TTreeNode* node) {
    bool allow = true;
    if (onCollapsing_) onCollapsing_(this, node, allow);
    return allow;
}

void TCustomTreeView::Collapsed(TTreeNode* node) {
    if (onCollapsed_) onCollapsed_(this, node);
}

// A refusal in CanChange leaves the old selection in place. The new node is stored before
// MakeVisible and Change, so handlers called from either find it selected.
void TCustomTreeView::SetSelected(TTreeNode* node) {
    if (node == selected_) return;
    if (node && node->owner_ != items_.get()) throw EInvalidOperation("树节点不属于这棵树");
    if (!CanChange(node)) return;
    selected_ = node;
    if (node) node->MakeVisible();
    Change(node);
}

void TCustomTreeView::NodeRemoving(TTreeNode* node) {
    if (onDeletion_) {
        // Children first, as the tree reports them.
        std::vector<TTreeNode*> order;
        // Collects the subtree in tree order and reports it backwards: for a node with children B
        // and D, and C under B, the calls go D, C, B and then the node. HasAsParent ends the walk
        // at the subtree's edge, where GetNext would go on into the rest of the tree.
        for (TTreeNode* n = node->GetFirstChild(); n && n->HasAsParent(node); n = n->GetNext())
            order.push_back(n);
        for (auto it = order.rbegin(); it != order.rend(); ++it) onDeletion_(this, *it);
        onDeletion_(this, node);
    }
    if (!selected_ || (selected_ != node && !selected_->HasAsParent(node))) return;
    // The selection cannot stay on a removed node; a deletion is not asked for permission.
    TTreeNode* next = nullptr;
    if (!clearing_) {
        // Next sibling, then previous, then parent; none of them lies in the subtree being
        // removed.
        next = node->GetNextSibling();
        if (!next) next = node->GetPrevSibling();
        if (!next) next = node->Parent();
    }
    selected_ = next;
    // The event waits for NodeRemoved. When nothing is left to select, no change is reported.
    pendingChange_ = next != nullptr;
}

void TCustomTreeView::NodeRemoved() {
    if (!pendingChange_) return;
    pendingChange_ = false;
    Change(selected_);
}

void TCustomTreeView::FullExpand() {
    for (int i = 0; i < items_->RootCount(); ++i) items_->Root(i)->Expand(true);
}

void TCustomTreeView::FullCollapse() {
    for (int i = 0; i < items_->RootCount(); ++i) items_->Root(i)->Collapse(true);
}

// Gives the tree order without the contents of closed nodes. After a node with no open children
// the loop climbs until it finds a next sibling, and it ends when it runs out of parents.
std::vector<TTreeNode*> TCustomTreeView::VisibleNodes() const {
    std::vector<TTreeNode*> out;
    TTreeNode* n = items_->GetFirstNode();
    while (n) {
        out.push_back(n);
        if (n->Expanded() && n->Count() > 0) {
            n = n->GetFirstChild();
            continue;
        }
        while (n && !n->GetNextSibling()) n = n->Parent();
        if (n) n = n->GetNextSibling();
    }
    return out;
}

// Each visible row is itemHeight_ tall: with 16, y = 40 falls in row 2. A negative y must be
// caught first, since the division rounds toward zero and would put -5 in row 0.
TTreeNode* TCustomTreeView::GetNodeAt(int, int y) const {
    if (y < 0) return nullptr;
    auto rows = VisibleNodes();
    std::size_t row = static_cast<std::size_t>(y / itemHeight_);
    return row < rows.size() ? rows[row] : nullptr;
}

void TCustomTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TWinControl::MouseDown(button, shift, x, y);
    if (shift & ssDouble) return;
    bool select = button == TMouseButton::mbLeft || (button == TMouseButton::mbRight && rightClickSelect_);
    if (!select) return;
    TTreeNode* node = GetNodeAt(x, y);
    if (!node) return;
    // The expand button is one indent step wide. At level 2 with showRoot_ and an indent of 19 it
    // covers x from 38 to 56; a root without showRoot_ gets -19, so its button ends left of x = 0.
    int buttonLeft = (node->Level() + (showRoot_ ? 1 : 0) - 1) * indent_;
    if (button == TMouseButton::mbLeft && showButtons_ && node->HasChildren() && x >= buttonLeft &&
        x < buttonLeft + indent_) {
        node->SetExpanded(!node->Expanded());
        return;
    }
    SetSelected(node);
}

void TCustomTreeView::DblClick() {
    TWinControl::DblClick();
    if (selected_ && selected_->HasChildren()) selected_->SetExpanded(!selected_->Expanded());
}

void TCustomTreeView::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    if (key == 0) return;
    auto rows = VisibleNodes();
    if (rows.empty()) return;
    auto at = std::find(rows.begin(), rows.end(), selected_);
    // A missing or hidden selection gives -1, so Down goes to row 0 and Up is held at row 0 as
    // well.
    long pos = at == rows.end() ? -1 : static_cast<long>(at - rows.begin());
    long last = static_cast<long>(rows.size()) - 1;
    switch (key) {
        case VK_DOWN:
            SetSelected(rows[static_cast<std::size_t>(std::min(pos + 1, last))]);
            break;
        case VK_UP:
            SetSelected(rows[static_cast<std::size_t>(std::max(pos - 1, 0L))]);
            break;
        case VK_HOME:
            SetSelected(rows.front());
            break;
        case VK_END:
            SetSelected(rows.back());
            break;
        case VK_RIGHT:
            if (!selected_) return;
            // Right opens a closed node first and enters it on the next press; Left mirrors this
            // by closing first and then going to the parent.
            if (selected_->HasChildren() && !selected_->Expanded())
                selected_->Expand(false);
            else if (selected_->Count() > 0)
                SetSelected(selected_->GetFirstChild());
            break;
        case VK_LEFT:
            if (!selected_) return;
            if (selected_->Expanded())
                selected_->Collapse(false);
            else if (selected_->Parent())
                SetSelected(selected_->Parent());
            break;
        default:
            return;
    }
    // Marks the key as used, even if the selection was already at the end. The paths that return
    // earlier leave it unused.
    key = 0;
}

// The free notification is what lets Notification drop the pointer when the list is destroyed, so
// it moves along with the pointer.
void TCustomTreeView::SetImages(TCustomImageList* v) {
    if (images_) images_->RemoveFreeNotification(this);
    images_ = v;
    if (v) v->FreeNotification(this);
}

void TCustomTreeView::SetStateImages(TCustomImageList* v) {
    if (stateImages_) stateImages_->RemoveFreeNotification(this);
    stateImages_ = v;
    if (v) v->FreeNotification(this);
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == images_) images_ = nullptr;
    if (component == stateImages_) stateImages_ = nullptr;
}

namespace {
nlohmann::json NodeJson(const TTreeNode* n, const TTreeNode* selected) {
    nlohmann::json j;
    j["id"] = n->Id();
    j["text"] = n->Text();
    j["imageIndex"] = n->ImageIndex();
    j["selectedIndex"] = n->SelectedIndex();
    if (n->StateIndex() >= 0) j["stateIndex"] = n->StateIndex();
    j["expanded"] = n->Expanded();
    j["hasChildren"] = n->HasChildren();
    j["selected"] = n == selected;
    nlohmann::json children = nlohmann::json::array();
    for (int i = 0; i < n->Count(); ++i) children.push_back(NodeJson(n->Item(i), selected));
    j["children"] = std::move(children);
    return j;
}
}  // namespace

void TCustomTreeView::DescribeSnapshot(SnapshotMembers& out) const {
    nlohmann::json nodes = nlohmann::json::array();
    for (int i = 0; i < items_->RootCount(); ++i) nodes.push_back(NodeJson(items_->Root(i), selected_));
    out.Set("nodes", nodes);
    out.Set("selectedId", selected_ ? nlohmann::json(selected_->Id()) : nlohmann::json());
}

// ---- Tool bar ----------------------------------------------------------------------------------------

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 23, 22);
}

// The menu and the bar both keep a link to this button, so both are told before it goes.
TToolButton::~TToolButton() {
    if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
    if (auto* bar = dynamic_cast<TToolBar*>(Parent())) bar->RemoveButton(this);
}

TToolBar* TToolButton::ToolBar() const {
    return dynamic_cast<TToolBar*>(Parent());
}

void TToolButton::SetStyle(TToolButtonStyle v) {
    if (v == style_) return;
    style_ = v;
    if ((v == tbsSeparator || v == tbsDivider) && !IsLoading()) SetWidth(8);
    if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetDown(bool v) {
    if (v == down_) return;
    down_ = v;
    if (v && grouped_) ReleaseGroup();
}

void TToolButton::ReleaseGroup() {
    TToolBar* bar = ToolBar();
    if (!bar) return;
    // A group is the run of adjacent grouped check buttons.
    auto& list = bar->buttons_;
    auto self = std::find(list.begin(), list.end(), this);
    if (self == list.end()) return;
    auto inGroup = [](TToolButton* b) { return b->grouped_ && b->style_ == tbsCheck; };
    // Walks both ways and stops at the first button that is not a grouped check button: in check,
    // check, separator, check, all grouped, pressing the second releases only the first.
    for (auto it = self; it != list.begin() && inGroup(*(it - 1));) (*--it)->down_ = false;
    for (auto it = self + 1; it != list.end() && inGroup(*it); ++it) (*it)->down_ = false;
}

void TToolButton::SetDropdownMenu(TPopupMenu* m) {
    if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
    dropdownMenu_ = m;
    if (m) m->FreeNotification(this);
    if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == dropdownMenu_) dropdownMenu_ = nullptr;
}

bool TToolButton::CheckMenuDropdown() {
    if (!dropdownMenu_) return false;
    TPoint at = ClientToScreen({0, Height()});
    dropdownMenu_->SetPopupComponent(this);
    dropdownMenu_->Popup(at.X, at.Y);
    return true;
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    menuShown_ = false;
    if (button != TMouseButton::mbLeft || (shift & ssDouble)) return;
    // The drop-down style opens its menu only from the arrow strip at the right edge, and a press
    // elsewhere clicks; other styles open a menu they have from the whole face.
    bool onArrow = style_ == tbsDropDown && x >= Width() - kDropDownArrowWidth;
    // The menu takes the press: no click follows it.
    if ((onArrow || (style_ != tbsDropDown && dropdownMenu_)) && CheckMenuDropdown()) menuShown_ = true;
}

void TToolButton::Click() {
    if (menuShown_) {
        menuShown_ = false;
        return;
    }
    if (style_ == tbsSeparator || style_ == tbsDivider) return;
    // The state changes before the base call, so click handlers see the new one. A grouped button
    // that is already down stays down unless allowAllUp_ is set, but it still clicks.
    if (style_ == tbsCheck) {
        if (!down_)
            SetDown(true);
        else if (!grouped_ || allowAllUp_)
            SetDown(false);
    }
    TGraphicControl::Click();
}

void TToolButton::ActionChanged(TCustomAction* action) {
    TGraphicControl::ActionChanged(action);
    imageIndex_ = action->ImageIndex();
    // Following the action's checked state is no click.
    if (style_ == tbsCheck || action->Checked()) {
        down_ = action->Checked();
        if (down_ && grouped_) ReleaseGroup();
    }
}

void TToolButton::SetParent(TWinControl* parent) {
    // The old bar must be read before the base call replaces the parent. Setting the same bar
    // again leaves its order alone.
    TToolBar* old = ToolBar();
    TGraphicControl::SetParent(parent);
    if (old == ToolBar()) return;
    if (old) old->RemoveButton(this);
    if (TToolBar* bar = ToolBar()) bar->AddButton(this);
}

void TToolButton::DescribeSnapshot(SnapshotMembers& out) const {
    // Indexed by style_, so the names must follow the order of TToolButtonStyle.
    static const char* const kStyles[] = {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator",
                                          "tbsDivider"};
    out.Set("style", kStyles[style_]);
    out.Set("down", down_);
    out.Set("imageIndex", imageIndex_);
    out.Set("hasDropdownMenu", dropdownMenu_ != nullptr);
}

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

int TToolBar::ButtonCount() const {
    return static_cast<int>(buttons_.size());
}

TToolButton* TToolBar::Buttons(int index) const {
    if (index < 0 || index >= ButtonCount())
        throw EListError("工具按钮索引越界 (" + std::to_string(index) + ")");
    return buttons_[static_cast<std::size_t>(index)];
}

void TToolBar::AddButton(TToolButton* b) {
    // A new button goes by its position: before the first button that starts at or after it, so that
    // one placed at 0 comes first and one placed past the end comes last.
    auto at = std::find_if(buttons_.begin(), buttons_.end(),
                           [b](TToolButton* o) { return o->Left() >= b->Left(); });
    // With buttons at 0, 23 and 46, a new one at 23 goes in before the second. ArrangeButtons then
    // gives out new positions from the order.
    buttons_.insert(at, b);
    ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* b) {
    auto it = std::find(buttons_.begin(), buttons_.end(), b);
    if (it == buttons_.end()) return;
    buttons_.erase(it);
    if (!IsDestroying()) ArrangeButtons();
}

void TToolBar::SetButtonWidth(int v) {
    buttonWidth_ = std::max(1, v);
    ArrangeButtons();
}

void TToolBar::SetButtonHeight(int v) {
    buttonHeight_ = std::max(1, v);
    ArrangeButtons();
}

void TToolBar::SetIndent(int v) {
    indent_ = std::max(0, v);
    ArrangeButtons();
}

void TToolBar::ArrangeButtons() {
    // The arranging_ flag stops re-entry, for instance through AlignControls. While loading, the
    // stored Left values must survive for Loaded to sort by.
    if (arranging_ || IsLoading() || IsDestroying()) return;
    arranging_ = true;
    int width = buttonWidth_;
    if (showCaptions_) {
        // A caption 30 wide needs 30 + 8 = 38, or 58 when list_ is set and the images are 16 wide,
        // as 16 + 4 is added. The widest caption sets the width for all buttons but separators and
        // dividers.
        int extra = list_ && images_ ? images_->Width() + 4 : 0;
        for (TToolButton* b : buttons_)
            if (b->Style() != tbsSeparator && b->Style() != tbsDivider)
                width = std::max(width, TextWidth(*Font(), b->Caption()) + 8 + extra);
    }
    int x = indent_;
    for (TToolButton* b : buttons_) {
        bool separator = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        int w = separator ? b->Width()
                          : width + (b->Style() == tbsDropDown ? TToolButton::kDropDownArrowWidth : 0);
        // A hidden button keeps its place in the order but takes no room.
        b->SetBounds(x, 0, w, buttonHeight_);
        if (b->Visible()) x += w;
    }
    if (autoSize_) SetHeight(buttonHeight_ + 2);
    arranging_ = false;
}

void TToolBar::Loaded() {
    TWinControl::Loaded();
    // Layout was held off during loading, so the order comes from the stored positions; the stable
    // sort keeps buttons with equal Left in the order they had.
    std::stable_sort(buttons_.begin(), buttons_.end(),
                     [](TToolButton* a, TToolButton* b) { return a->Left() < b->Left(); });
    ArrangeButtons();
}

void TToolBar::AlignControls(TRect& rect) {
    TWinControl::AlignControls(rect);
    ArrangeButtons();
}

namespace {
// Takes the slot by reference so that one routine serves all three image lists. It ends the watch
// on the old list before the pointer changes and starts one on the new list.
void Follow(TComponent* self, TCustomImageList*& slot, TCustomImageList* v) {
    if (slot) slot->RemoveFreeNotification(self);
    slot = v;
    if (v) v->FreeNotification(self);
}
}  // namespace

void TToolBar::SetImages(TCustomImageList* v) {
    Follow(this, images_, v);
}
void TToolBar::SetDisabledImages(TCustomImageList* v) {
    Follow(this, disabledImages_, v);
}
void TToolBar::SetHotImages(TCustomImageList* v) {
    Follow(this, hotImages_, v);
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == images_) images_ = nullptr;
    if (component == disabledImages_) disabledImages_ = nullptr;
    if (component == hotImages_) hotImages_ = nullptr;
}
