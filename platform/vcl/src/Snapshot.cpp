/*
 * Writes the state of the screen, a form or a control as JSON text, straight from the live
 * objects. Each control's members are gathered in a SnapshotMembers, which sorts them by key when
 * written; children are written by deferred callbacks, so the control tree is walked during that
 * final write. Published properties come from registered type information, and what depends only
 * on the class is cached per thread. The functions returning JSON values parse the same text, so
 * both forms agree.
 */
#include "vcl/Snapshot.h"

#include <algorithm>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "base/StrUtils.h"
#include "vcl/ActnList.h"
#include "vcl/Menus.h"
#include "vcl/TypeInfo.h"

namespace jt = json_text;

namespace {
// Written as their own members of the control object, not again under "props".
const std::unordered_set<String> kCommon = {"left",    "top",     "width",    "height", "visible",
                                            "enabled", "caption", "text",     "hint",   "showhint",
                                            "font",    "color",   "taborder", "tabstop"};

// What a snapshot writes of a class that stays the same from one snapshot to the next, worked out
// once per class (per thread; again should the class's registration grow).
struct ClassParts {
    std::size_t registered = 0;  // the properties registered along the chain when these were made
    bool made = false;
    // The published properties written under "props", ordered by name, each name once.
    std::vector<const TPropInfo*> props, propsWithCommon;
    // Null when the class has no such property; ControlMembers then leaves out the "readOnly"
    // member.
    const TPropInfo* readOnly = nullptr;
    std::string bases;  // the registered ancestry, nearest first, as JSON
};

// Serves as a cheap stamp for the cache in PartsOf: when a class or one of its ancestors gains a
// property, the sum changes and the cached parts are rebuilt. This relies on registration only
// ever adding properties.
std::size_t Registered(const TClassInfo* info) {
    std::size_t n = 0;
    for (const TClassInfo* c = info; c; c = c->Parent) n += c->Props.size();
    return n;
}

std::vector<const TPropInfo*> Written(const TClassInfo* info, bool skipCommon) {
    std::vector<const TPropInfo*> out;
    for (const TPropInfo* p : info->AllProps()) {
        if (p->Kind == TPropKind::Event || p->Kind == TPropKind::Binary || p->Ignore) continue;
        // The names in kCommon are lower case, so the property name is lowered before the lookup.
        if (skipCommon && kCommon.count(LowerCase(p->Name))) continue;
        out.push_back(p);
    }
    // In the members' order; of equal names the last, as assigning to a JSON object keeps.
    std::stable_sort(out.begin(), out.end(),
                     [](const TPropInfo* a, const TPropInfo* b) { return a->Name < b->Name; });
    // Equal names are neighbours after the sort, and an entry is kept only if the next one has a
    // different name. For Color, Hint, Hint, Width, the second Hint survives.
    std::vector<const TPropInfo*> once;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i + 1 == out.size() || out[i + 1]->Name != out[i]->Name) once.push_back(out[i]);
    return once;
}

// The returned reference stays usable while other classes are added, because an unordered_map does
// not move its elements when it grows. WriteProps depends on that: it iterates over one class's
// list while nested objects call PartsOf for theirs. Being thread-local, the cache needs no lock.
const ClassParts& PartsOf(const TClassInfo* info) {
    thread_local std::unordered_map<const TClassInfo*, ClassParts> cache;
    ClassParts& parts = cache[info];
    const std::size_t registered = Registered(info);
    // The made flag is needed besides the count: a class with no properties has a count of 0,
    // equal to that of a fresh entry, and would otherwise never be filled in.
    if (parts.made && parts.registered == registered) return parts;
    parts.made = true;
    parts.registered = registered;
    parts.props = Written(info, true);
    parts.propsWithCommon = Written(info, false);
    parts.readOnly = info->FindProp("ReadOnly");
    // Starts over from "[", since a rebuild finds the old text here. The list begins at the
    // parent, as the class itself is written under "class"; a class without a parent gives "[]".
    parts.bases = "[";
    for (const TClassInfo* p = info->Parent; p; p = p->Parent) {
        if (p != info->Parent) parts.bases += ',';
        jt::Quoted(parts.bases, p->Name);
    }
    parts.bases += ']';
    return parts;
}

// Keyed by the dynamic type, so the name is worked out once per type and thread. typeid looks at
// the object itself, so obj must not be null. try_emplace tells in a single lookup whether the
// name still has to be filled in.
const String& ClassNameCached(const TObject* obj) {
    thread_local std::unordered_map<std::type_index, String> names;
    auto [it, added] = names.try_emplace(std::type_index(typeid(*obj)));
    if (added) it->second = ClassNameOf(obj);
    return it->second;
}

// Members are written by hand in alphabetical order, because this text bypasses the sorting that
// SnapshotMembers does. Keep that order when adding one.
void WriteFont(std::string& out, const TFont& f) {
    out += "{\"bold\":";
    jt::Bool(out, (f.Style() & fsBold) != 0);
    out += ",\"color\":";
    jt::Quoted(out, ColorToHtml(f.Color()));
    out += ",\"height\":";
    jt::Int(out, f.Height());
    out += ",\"italic\":";
    jt::Bool(out, (f.Style() & fsItalic) != 0);
    out += ",\"name\":";
    jt::Quoted(out, f.Name());
    out += ",\"strikeOut\":";
    jt::Bool(out, (f.Style() & fsStrikeOut) != 0);
    out += ",\"underline\":";
    jt::Bool(out, (f.Style() & fsUnderline) != 0);
    out += '}';
}

void WritePicture(std::string& out, const TPicture& pic) {
    out += "{\"empty\":";
    jt::Bool(out, pic.Empty());
    out += ",\"height\":";
    jt::Int(out, pic.Height());
    out += ",\"resource\":";
    jt::Quoted(out, pic.ResourceName());
    out += ",\"width\":";
    jt::Int(out, pic.Width());
    out += '}';
}

// The caller must have checked that p.Get is set.
void WriteScalar(std::string& out, const TPropInfo& p, const TObject* obj) {
    Variant v = p.Get(obj);
    switch (p.Kind) {
        case TPropKind::Boolean:
            return jt::Bool(out, v.AsBoolean());
        case TPropKind::Integer:
            return jt::Int(out, v.AsInt64());
        case TPropKind::Float:
            return jt::Double(out, v.AsDouble());
        case TPropKind::String:
            return jt::Quoted(out, v.AsString());
        case TPropKind::Enum: {
            int i = v.AsInteger();
            // A value outside the registered names is written as its number, so it is not lost:
            // with two names, 1 gives the second name and 5 gives 5.
            if (p.Names && i >= 0 && i < static_cast<int>(p.Names->size()))
                return jt::Quoted(out, (*p.Names)[static_cast<std::size_t>(i)]);
            return jt::Int(out, i);
        }
        case TPropKind::Set: {
            out += '[';
            bool first = true;
            // Bit i stands for the i-th name, so with names a, b, c a mask of 5 gives ["a","c"].
            // The loop stops at 64 because shifting a 64-bit value any further is undefined. Bits
            // without a name are not written.
            auto mask = static_cast<unsigned long long>(v.AsInt64());
            if (p.Names)
                for (std::size_t i = 0; i < p.Names->size() && i < 64; ++i)
                    if (mask & (1ULL << i)) {
                        if (!first) out += ',';
                        first = false;
                        jt::Quoted(out, (*p.Names)[i]);
                    }
            out += ']';
            return;
        }
        default:
            return jt::Null(out);
    }
}

// Declared ahead because WritePropValue and WriteProps call each other for nested objects.
void WriteProps(std::string& out, const TObject* obj, bool skipCommon, int depth);

// Depth counts the nesting of objects below the one the snapshot started from, and the limit on it
// ends the recursion even if objects refer back to each other.
void WritePropValue(std::string& out, const TPropInfo& p, const TObject* obj, int depth) {
    if (p.IsScalar()) return p.Get ? WriteScalar(out, p, obj) : jt::Null(out);
    switch (p.Kind) {
        // A reference to another component is written as its name only. Following it would repeat
        // that component's contents and could run in circles.
        case TPropKind::Component: {
            TComponent* c = p.GetComponent(obj);
            return c ? jt::Quoted(out, c->Name()) : jt::Null(out);
        }
        case TPropKind::StringList: {
            auto* list = static_cast<const TStringList*>(p.GetObject(obj));
            if (!list) return jt::Null(out);
            out += '[';
            for (std::size_t i = 0; i < list->Items().size(); ++i) {
                if (i) out += ',';
                jt::Quoted(out, list->Items()[i]);
            }
            out += ']';
            return;
        }
        // Fonts and pictures have writers of their own. A null object fails both casts and ends as
        // null, as does any other object once depth has reached 4.
        case TPropKind::Object: {
            const TObject* o = p.GetObject(obj);
            if (auto* font = dynamic_cast<const TFont*>(o)) return WriteFont(out, *font);
            if (auto* pic = dynamic_cast<const TPicture*>(o)) return WritePicture(out, *pic);
            return o && depth < 4 ? WriteProps(out, o, false, depth + 1) : jt::Null(out);
        }
        case TPropKind::Collection: {
            out += '[';
            int n = p.ItemCount(obj);
            // At the depth limit the loop does not start, so the collection is written as an empty
            // array, not as null.
            for (int i = 0; i < n && depth < 4; ++i) {
                if (i) out += ',';
                WriteProps(out, p.Item(obj, i), false, depth + 1);
            }
            out += ']';
            return;
        }
        default:
            return jt::Null(out);
    }
}

void WriteProps(std::string& out, const TObject* obj, bool skipCommon, int depth) {
    const TClassInfo* info = ClassInfoOf(obj);
    // A class without registered information still yields an object, so the surrounding JSON stays
    // valid.
    if (!info) {
        out += "{}";
        return;
    }
    const ClassParts& parts = PartsOf(info);
    out += '{';
    bool first = true;
    // The common names are left out only for the control itself, which writes them as direct
    // members. Nested objects keep them, since nothing else would show them.
    for (const TPropInfo* p : skipCommon ? parts.props : parts.propsWithCommon) {
        jt::Key(out, p->Name, first);
        WritePropValue(out, *p, obj, depth);
    }
    out += '}';
}

// The items under root: caption, name, enabled, visible, checked, default, shortcut, image, sub-items.
void WriteMenu(std::string& out, const TMenuItem* root) {
    // The brackets are written even for a null root, so a form without a menu gets an empty array.
    out += '[';
    if (root)
        for (std::size_t i = 0; i < root->ItemList().size(); ++i) {
            const TMenuItem* item = root->ItemList()[i];
            if (i) out += ',';
            out += "{\"caption\":";
            jt::Quoted(out, item->Caption());
            out += ",\"checked\":";
            jt::Bool(out, item->Checked());
            out += ",\"default\":";
            jt::Bool(out, item->Default());
            out += ",\"enabled\":";
            jt::Bool(out, item->Enabled());
            out += ",\"hint\":";
            jt::Quoted(out, item->Hint());
            out += ",\"imageIndex\":";
            jt::Int(out, item->ImageIndex());
            out += ",\"items\":";
            // Recurses into the sub-items; a leaf gets an empty array here.
            WriteMenu(out, item);
            out += ",\"line\":";
            jt::Bool(out, item->IsLine());
            out += ",\"name\":";
            jt::Quoted(out, item->Name());
            out += ",\"shortCut\":";
            jt::Quoted(out, ShortCutToText(item->ShortCut()));
            out += ",\"visible\":";
            jt::Bool(out, item->Visible());
            out += '}';
        }
    out += ']';
}

void WriteControl(std::string& out, const TControl* c);

// Only a TWinControl can hold children, so other controls get an empty array. Together with
// WriteControl this walks the tree, each child being written completely before the next.
void WriteChildren(std::string& out, const TControl* c) {
    out += '[';
    if (auto* w = dynamic_cast<const TWinControl*>(c)) {
        bool first = true;
        for (const TControl* child : w->ControlList()) {
            if (!first) out += ',';
            first = false;
            WriteControl(out, child);
        }
    }
    out += ']';
}

// Set in the members' order, so that only the control's own additions need sorting in.
void ControlMembers(const TControl* c, SnapshotMembers& m) {
    const TClassInfo* info = ClassInfoOf(c);
    const ClassParts* parts = info ? &PartsOf(info) : nullptr;
    auto* w = dynamic_cast<const TWinControl*>(c);
    // Present only when the control has an action that is a TCustomAction.
    if (auto* a = dynamic_cast<const TCustomAction*>(c->Action())) m.Set("action", a->Name());
    // The registered ancestry, nearest first, so that a renderer draws a class it does not know like
    // the nearest one it does.
    m.Raw("bases") += parts ? std::string_view(parts->bases) : std::string_view("[]");
    m.Set("caption", c->Caption());
    m.Set("class", ClassNameCached(c));
    m.Set("color", ColorToHtml(c->Color()));
    m.Set("enabled", c->Enabled());
    m.Set("focused", w ? w->Focused() : false);
    WriteFont(m.Raw("font"), *c->Font());
    m.Set("height", c->Height());
    m.Set("hint", c->Hint());
    m.Set("id", c->Id());
    m.Set("left", c->Left());
    m.Set("name", c->Name());
    // Passes true because the common properties are set as direct members here and would otherwise
    // appear twice.
    WriteProps(m.Raw("props"), c, true, 0);
    if (parts && parts->readOnly && parts->readOnly->Get)
        m.Set("readOnly", parts->readOnly->Get(c).AsBoolean());
    m.Set("showHint", c->ShowHint());
    // Tab members exist only for windowed controls; others omit the keys.
    if (w) {
        m.Set("tabOrder", w->TabOrder());
        m.Set("tabStop", w->TabStop());
    }
    m.Set("top", c->Top());
    m.Set("visible", c->Visible());
    m.Set("width", c->Width());
    // Left and top are relative to the parent, while x and y give the control's origin within the
    // form. A button at top 8 in a panel that starts at 359 gets y = 367.
    TPoint at = c->ClientToForm({0, 0});
    m.Set("x", at.X);
    m.Set("y", at.Y);
    // Comes after the general members, so a control can replace one of them by setting the same
    // key again: the last value set for a key is the one written.
    c->DescribeSnapshot(m);
    // Deferred so that the children's text goes directly into the final output instead of being
    // copied through the buffer of every level above. The control must therefore still exist when
    // m is written.
    m.Later("children", [c](std::string& out) { WriteChildren(out, c); });
}

void WriteControl(std::string& out, const TControl* c) {
    SnapshotMembers m;
    ControlMembers(c, m);
    m.Write(out);
}

// A form is written as a control with a few more members. They are set after the sorted ones and
// moved into place when m is written.
void FormMembers(const TCustomForm* f, SnapshotMembers& m) {
    ControlMembers(f, m);
    m.Set("modal", f->Modal());
    m.Set("active", f->Active());
    if (f->ActiveControl())
        m.Set("activeControl", f->ActiveControl()->Id());
    else
        m.Set("activeControl", nullptr);
    WriteMenu(m.Raw("menu"), f->Menu() ? f->Menu()->Items() : nullptr);
}
}  // namespace

// The forms are read only when out is written, whereas the cursor, active form and popup are read
// here. Write it before the screen changes, or the two halves will describe different moments.
void TakeSnapshot(SnapshotMembers& out) {
    out.Later("forms", [](std::string& text) {
        text += '[';
        bool first = true;
        for (const TCustomForm* f : Screen->ZOrder()) {
            if (!first) text += ',';
            first = false;
            SnapshotMembers m;
            FormMembers(f, m);
            m.Write(text);
        }
        text += ']';
    });
    out.Set("cursor", Screen->Cursor());
    if (TCustomForm* active = Screen->ActiveForm())
        out.Set("activeForm", active->Id());
    else
        out.Set("activeForm", nullptr);
    // This refers to the buffer that holds the member values, so no other member may be started
    // until the popup's text is complete.
    std::string& popup = out.Raw("popup");
    if (TPopupMenu* p = TPopupMenu::Current()) {
        popup += "{\"items\":";
        WriteMenu(popup, p->Items());
        popup += ",\"name\":";
        jt::Quoted(popup, p->Name());
        popup += ",\"x\":";
        jt::Int(popup, p->PopupX());
        popup += ",\"y\":";
        jt::Int(popup, p->PopupY());
        // The point on the control it opened for, which the page may draw elsewhere than the screens
        // place it (a tool button flowing on its bar).
        if (auto* c = dynamic_cast<TControl*>(p->PopupComponent()); c && c->Showing()) {
            // Both points are in screen coordinates, so the difference is the offset from the
            // control's corner: a popup at x = 130 over a control starting at 100 gives controlX
            // 30.
            const TPoint origin = c->ClientToScreen({0, 0});
            popup += ",\"control\":";
            jt::Int(popup, static_cast<std::int64_t>(c->Id()));
            popup += ",\"controlX\":";
            jt::Int(popup, p->PopupX() - origin.X);
            popup += ",\"controlY\":";
            jt::Int(popup, p->PopupY() - origin.Y);
        }
        popup += '}';
    } else {
        jt::Null(popup);
    }
}

// Gathers and writes in one call, so the deferred forms are read at once.
std::string TakeSnapshotText() {
    SnapshotMembers m;
    TakeSnapshot(m);
    return m.Text();
}

// Costs a parse on top of the writing; callers that need only the text can use TakeSnapshotText.
nlohmann::json TakeSnapshot() {
    return nlohmann::json::parse(TakeSnapshotText());
}

std::string SnapshotFormText(const TCustomForm* form) {
    SnapshotMembers m;
    FormMembers(form, m);
    return m.Text();
}

nlohmann::json SnapshotForm(const TCustomForm* form) {
    return nlohmann::json::parse(SnapshotFormText(form));
}

// Includes everything below the control, since WriteControl writes its children as well.
nlohmann::json SnapshotControl(const TControl* control) {
    std::string text;
    WriteControl(text, control);
    return nlohmann::json::parse(text);
}
