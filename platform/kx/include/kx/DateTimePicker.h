#pragma once
// The host's date controls. Their value is a variant: Null, or the date as the host's date text
// (the time text when the picker shows a time), which is what parameter documents take.
#include "base/Variant.h"
#include "vcl/ComCtrls.h"

class TkxfDateTimePicker : public TDateTimePicker {
  public:
    explicit TkxfDateTimePicker(TComponent* owner);

    // Null while the check box is shown and unchecked, or after a Null was set (then, without a
    // check box, the box shows nothing until a date is set or picked).
    Variant Value() const;
    // Null and Empty clear it; anything else is read as a date (texts as the host writes them,
    // numbers as day counts), the time of day dropped for a date picker. EConvertError for a text that
    // is no date, leaving the picker as it was. Fires no event.
    void SetValue(const Variant& value);
    bool IsNull() const;

    // The user cannot change the date or the check box.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);

    bool SetCheckedByUser(bool checked) override;
    void KeyPress(Char& key) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    void Change() override;

  private:
    void ShowNull(bool null);

    bool null_ = false;
    String savedFormat_;
    bool readOnly_ = false;
    TDateTime roDate_;
    bool roChecked_ = true;
};

class TkxfMonthCalendar : public TCommonCalendar {
  public:
    explicit TkxfMonthCalendar(TComponent* owner);

    // The date as the host's date text.
    Variant Value() const;
    // As the date picker's, without a Null state: Null and Empty leave the date as it is.
    void SetValue(const Variant& value);

    // The user's pick of a day: fires OnChange when it differs.
    void UserSetDate(TDateTime date);
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent e) { onChange_ = std::move(e); }
    bool FocusOnClick() const override { return true; }
    void DescribeSnapshot(SnapshotMembers& out) const override;

  private:
    TNotifyEvent onChange_;
};
