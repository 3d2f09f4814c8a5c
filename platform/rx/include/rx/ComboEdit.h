#pragma once
// TComboEdit: an edit with a button at its right edge. A click on the button or the click key runs
// OnButtonClick; with DirectInput off the text can only be changed by code (for example by the
// button's handler).
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

class TComboEdit : public TCustomEdit {
  public:
    explicit TComboEdit(TComponent* owner);

    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int v) { buttonWidth_ = v < 0 ? 0 : v; }
    const String& ButtonHint() const { return buttonHint_; }
    void SetButtonHint(const String& v) { buttonHint_ = v; }
    TPicture* Glyph() const { return glyph_.get(); }
    bool DirectInput() const { return directInput_; }
    void SetDirectInput(bool v) { directInput_ = v; }
    // Alt+Down unless set otherwise; 0 turns it off.
    TShortCut ClickKey() const { return clickKey_; }
    void SetClickKey(TShortCut v) { clickKey_ = v; }

    const TNotifyEvent& OnButtonClick() const { return onButtonClick_; }
    void SetOnButtonClick(TNotifyEvent e) { onButtonClick_ = std::move(e); }
    // As the user's click on the button: nothing while disabled.
    virtual void ButtonClick();
    // Whether a point of the control lies on the button.
    bool OnButton(int x, int y) const;

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(Word& key, TShiftState shift) override;
    bool InsertText(const String& text) override;
    bool PasteFromClipboard() override;
    bool CutToClipboard() override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  private:
    int buttonWidth_ = 21;
    String buttonHint_;
    std::unique_ptr<TPicture> glyph_;
    bool directInput_ = true;
    TShortCut clickKey_;
    bool buttonPressed_ = false;
    TNotifyEvent onButtonClick_;
};
