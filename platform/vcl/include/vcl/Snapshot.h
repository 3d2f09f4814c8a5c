#pragma once
// A read-only description of what is on the screen, for renderers and tests: the visible forms from
// back to front (modal ones on top) with their control trees. Taking one changes nothing.
#include <string>

#include <nlohmann/json.hpp>

#include "vcl/Forms.h"
#include "vcl/SnapshotText.h"

// {"forms": [...], "activeForm": id|null, "popup": {...}|null, "cursor": n}: its members, to which a
// caller may add its own before writing them.
void TakeSnapshot(SnapshotMembers& out);
// The same as JSON text and as a JSON value.
std::string TakeSnapshotText();
nlohmann::json TakeSnapshot();
// A form: its control's members with modal, active, activeControl and its menu.
std::string SnapshotFormText(const TCustomForm* form);
nlohmann::json SnapshotForm(const TCustomForm* form);
// id, class, its registered ancestors ("bases", nearest first), name, geometry (parent and form coordinates),
// visible, enabled, focused, tab order, caption, hint, font and colours, every published property of the
// control's class ("props"), the control's own additions, and its children in z-order.
nlohmann::json SnapshotControl(const TControl* control);
