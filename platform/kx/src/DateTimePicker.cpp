/*
 * Date controls whose value is a Variant holding date text, with Null for an empty picker. In the
 * picker, SetValue and the user's own picks both end in ShowNull, which keeps null_ and blanks or
 * restores the display format. SetValue and SetReadOnly also record the date and tick that Change
 * puts back when the user edits a read-only picker. The month calendar has no null state and works
 * in whole days.
 */
#include "kx/DateTimePicker.h"
#include "vcl/SnapshotText.h"

#include <nlohmann/json.hpp>

#include "kx/ComboBoxValue.h"
#include "kx/DateTexts.h"

namespace {

TDateTime ReadDate(const Variant& value, bool dateOnly) {
    TDateTime d = kxVarToDateTime(value);
    return dateOnly ? DateOf(d) : d;
}

}  // namespace

TkxfDateTimePicker::TkxfDateTimePicker(TComponent* owner) : TDateTimePicker(owner) {
    RegisterKxControlClasses();
    SetKind(dtkDate);
    SetDateFormat(dfShort);
    SetDateMode(dmComboBox);
    SetParseInput(false);
}

bool TkxfDateTimePicker::IsNull() const {
    // With a checkbox an unticked box means null even while null_ is still false, so both are
    // checked.
    return null_ || (ShowCheckbox() && !Checked());
}

Variant TkxfDateTimePicker::Value() const {
    if (IsNull()) return Variant::Null();
    return Variant(Kind() == dtkTime ? kxTimeToStr(DateTime()) : kxDateToStr(DateTime()));
}

void TkxfDateTimePicker::ShowNull(bool null) {
    // A second null in a row must stop here, or the blank format would be saved over savedFormat_
    // and the real one lost.
    if (null == null_) return;
    null_ = null;
    if (ShowCheckbox()) return;  // the unchecked box shows the empty state itself
    if (null) {
        savedFormat_ = Format();
        SetFormat("'");
    } else {
        SetFormat(savedFormat_);
    }
}

void TkxfDateTimePicker::SetValue(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) {
        if (ShowCheckbox()) SetChecked(false);
        ShowNull(true);
    } else {
        // ReadDate runs before anything is assigned, so a value that fails to convert throws with
        // the picker unchanged.
        SetDateTime(ReadDate(value, Kind() == dtkDate));
        SetChecked(true);
        ShowNull(false);
    }
    // Code may set a value while the picker is read-only, so the state that Change restores has to
    // move along with it.
    roDate_ = DateTime();
    roChecked_ = Checked();
}

void TkxfDateTimePicker::SetReadOnly(bool v) {
    readOnly_ = v;
    roDate_ = DateTime();
    roChecked_ = Checked();
}

bool TkxfDateTimePicker::SetCheckedByUser(bool checked) {
    return !readOnly_ && TDateTimePicker::SetCheckedByUser(checked);
}

void TkxfDateTimePicker::KeyPress(Char& key) {
    if (readOnly_) {
        // Skips the picker's own key handling but keeps the handling common to windowed controls.
        TWinControl::KeyPress(key);
        return;
    }
    TDateTimePicker::KeyPress(key);
}

void TkxfDateTimePicker::Change() {
    if (readOnly_) {
        // The user's pick reaches the picker before it tells anyone: undo it.
        SetDateTime(roDate_);
        SetChecked(roChecked_);
        return;
    }
    // A pick or a ticked box gives the picker a value again.
    ShowNull(false);
    TDateTimePicker::Change();
}

void TkxfDateTimePicker::DescribeSnapshot(SnapshotMembers& out) const {
    TDateTimePicker::DescribeSnapshot(out);
    out.Set("value", IsNull() ? nlohmann::json(nullptr) : nlohmann::json(Value().AsString()));
    out.Set("readOnly", readOnly_);
}

TkxfMonthCalendar::TkxfMonthCalendar(TComponent* owner) : TCommonCalendar(owner) {
    RegisterKxControlClasses();
    SetTabStop(true);
}

Variant TkxfMonthCalendar::Value() const {
    return Variant(kxDateToStr(DateTime()));
}

void TkxfMonthCalendar::SetValue(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) return;
    SetDateTime(ReadDate(value, true));
}

void TkxfMonthCalendar::UserSetDate(TDateTime date) {
    date = DateOf(date);
    // Days are compared without their time, so picking the current day again raises no OnChange.
    if (date == DateOf(DateTime())) return;
    SetDateTime(date);
    if (onChange_) onChange_(this);
}

void TkxfMonthCalendar::DescribeSnapshot(SnapshotMembers& out) const {
    TCommonCalendar::DescribeSnapshot(out);
    out.Set("value", Value().AsString());
}
