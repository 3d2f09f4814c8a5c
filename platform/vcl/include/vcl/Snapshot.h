#pragma once
// A read-only description of what is on the screen, for renderers and tests: the visible forms from
// back to front (modal ones on top) with their control trees. Taking one changes nothing.
#include <nlohmann/json.hpp>

#include "vcl/Forms.h"

class TMenuItem;

// {"forms": [...], "activeForm": id|null, "popup": {...}|null, "cursor": n}
nlohmann::json TakeSnapshot();
nlohmann::json SnapshotForm(const TCustomForm* form);
// id, class, its registered ancestors ("bases", nearest first), name, geometry (parent and form coordinates), visible, enabled, focused, tab order,
// caption, hint, font and colours, every published property of the control's class ("props"), the
// control's own additions, and its children in z-order.
nlohmann::json SnapshotControl(const TControl* control);
// The items under root: caption, name, enabled, visible, checked, default, shortcut, image, sub-items.
nlohmann::json SnapshotMenu(const TMenuItem* root);
// A font as {"name","height","color","bold","italic","underline","strikeOut"}.
nlohmann::json SnapshotFont(const TFont& font);
