/*
 * Implements two button types: one that takes its caption, flags and result from a kind, and one
 * that can stay down as part of a group. SetKind copies the kind's defaults into ordinary button
 * properties, so a click needs no table; only the close kind is handled in Click itself. Group
 * state is the down_ flag of each speed button, and code that raises the flag calls ReleaseOthers
 * to clear the siblings under the same parent.
 */
#include "vcl/Buttons.h"
#include "vcl/SnapshotText.h"

#include <nlohmann/json.hpp>

namespace {
struct KindDefaults {
    const char* caption;
    TModalResult result;
};
// Indexes the table by enum value, so its rows must stay in the order of TBitBtnKind and a new
// kind needs a row.
const KindDefaults& DefaultsOf(TBitBtnKind kind) {
    static const KindDefaults table[] = {
        {"", mrNone},          {"确定", mrOk},         {"取消", mrCancel},   {"帮助(&H)", mrNone},
        {"是(&Y)", mrYes},     {"否(&N)", mrNo},       {"关闭(&C)", mrNone}, {"中止", mrAbort},
        {"重试(&R)", mrRetry}, {"忽略(&I)", mrIgnore}, {"全部(&A)", mrAll},
    };
    return table[kind];
}
}  // namespace

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), glyph_(std::make_unique<TPicture>()) {}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetKind(TBitBtnKind v) {
    if (v == kind_) return;
    kind_ = v;
    if (v == bkCustom) return;
    // Both flags are assigned for each kind, so going from bkOK to bkCancel drops Default as it
    // sets Cancel.
    SetDefault(v == bkOK || v == bkYes);
    SetCancel(v == bkCancel || v == bkNo);
    if (!IsLoading() || Caption().empty()) SetCaption(DefaultsOf(v).caption);
    SetModalResult(DefaultsOf(v).result);
}

void TBitBtn::Click() {
    // A close button only closes its form; without a form it clicks as any button.
    if (kind_ == bkClose)
        if (TCustomForm* f = ParentForm()) {
            f->Close();
            return;
        }
    TButton::Click();
}

void TBitBtn::DescribeSnapshot(SnapshotMembers& out) const {
    out.Set(
        "glyph",
        nlohmann::json{{"empty", glyph_->Empty()}, {"width", glyph_->Width()}, {"height", glyph_->Height()}});
}

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), glyph_(std::make_unique<TPicture>()) {
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetGroupIndex(int v) {
    groupIndex_ = v;
    if (v == 0) down_ = false;
    if (down_) ReleaseOthers();
}

void TSpeedButton::SetDown(bool v) {
    if (groupIndex_ == 0) v = false;
    if (v == down_) return;
    // The last down button of a group stays down unless the group allows all up.
    if (!v && !allowAllUp_ && !IsLoading()) return;
    down_ = v;
    if (v) ReleaseOthers();
}

// Writes down_ directly, since SetDown(false) would refuse to raise a button whose allowAllUp_ is
// off.
void TSpeedButton::ReleaseOthers() {
    if (!Parent()) return;
    for (TControl* c : Parent()->ControlList())
        if (auto* b = dynamic_cast<TSpeedButton*>(c); b && b != this && b->groupIndex_ == groupIndex_)
            b->down_ = false;
}

void TSpeedButton::Click() {
    if (groupIndex_ != 0) {
        if (!down_)
            SetDown(true);
        else if (allowAllUp_)
            SetDown(false);
    }
    TGraphicControl::Click();
}

void TSpeedButton::ActionChanged(TCustomAction* action) {
    TGraphicControl::ActionChanged(action);
    if (groupIndex_ == 0) return;
    down_ = action->Checked();
    if (down_) ReleaseOthers();
}
