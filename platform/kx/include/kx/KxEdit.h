#pragma once
// TKxEdit: an edit of a kind. The string kind takes any text; the number kinds refuse typed
// characters that cannot belong to a number of that kind. Without AllowEmpty an empty edit is not
// valid.
#include "base/Variant.h"
#include "vcl/StdCtrls.h"

enum TKxEditKind { ekString, ekInteger, ekFloat };

class TKxEdit : public TCustomEdit {
  public:
    explicit TKxEdit(TComponent* owner);

    TKxEditKind Kind() const { return kind_; }
    void SetKind(TKxEditKind v) { kind_ = v; }
    bool AllowEmpty() const { return allowEmpty_; }
    void SetAllowEmpty(bool v) { allowEmpty_ = v; }

    // The text as a value of the kind: Null for an empty text; a number kind whose text is no number
    // gives Null as well.
    Variant Value() const;
    // Whether the text is a value of the kind (an empty text only with AllowEmpty).
    bool IsValid() const;

    void KeyPress(Char& key) override;

  private:
    TKxEditKind kind_ = ekString;
    bool allowEmpty_ = true;
};
