#pragma once
// The root of the platform's classes: a class name for messages, resources and snapshots, and the
// notify event that most handlers share.
#include "base/Method.h"
#include "base/Text.h"

class TObject {
  public:
    virtual ~TObject() = default;
    // The C++ class name ("TStringList", "TForm"), as written in form resources.
    virtual String ClassName() const;
};

using TNotifyEvent = TMethod<void(TObject* Sender)>;
