#pragma once
// What the host knows about its logged-in operator and its own data, for the framework functions and
// the host libraries loaded at run time.
#include <cstdint>
#include <vector>

#include "base/DateTime.h"
#include "base/Text.h"
#include "vcl/Controls.h"

class IHostSession {
  public:
    virtual ~IHostSession() = default;
    // The operator's rights on the function of a form (1 edit, 2 delete, 4 verify).
    virtual int FormGrant(HWND form) = 0;
    virtual int UserID() = 0;
    // A host dictionary as (key, label) pairs; false with error set when it cannot be read.
    struct Entry {
        String Key;
        String Label;
    };
    virtual bool Dictionary(const String& name, std::vector<Entry>& entries, String& error) = 0;
    virtual TDateTime DatabaseDate() = 0;
    // Shows the history of a setting (kind 1 unit NAV formula setting, 2 specific setting) in a window
    // of the host: who made, verified or withdrew each change, when, and the fields it changed. False
    // when the host has no such window.
    virtual bool ShowHistory(int kind, std::int64_t id) {
        (void)kind, (void)id;
        return false;
    }
};

// Not owned; nullptr when no operator is logged in.
IHostSession* HostSession();
void SetHostSession(IHostSession* session);
