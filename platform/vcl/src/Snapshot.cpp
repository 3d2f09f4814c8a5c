#include "vcl/Snapshot.h"

#include <unordered_set>

#include "base/StrUtils.h"
#include "vcl/ActnList.h"
#include "vcl/Menus.h"
#include "vcl/TypeInfo.h"

using nlohmann::json;

namespace {
// Written as their own members of the control object, not again under "props".
const std::unordered_set<String> kCommon = {"left",    "top",     "width",    "height", "visible",
                                            "enabled", "caption", "text",     "hint",   "showhint",
                                            "font",    "color",   "taborder", "tabstop"};

json ScalarValue(const TPropInfo& p, const TObject* obj) {
    Variant v = p.Get(obj);
    switch (p.Kind) {
        case TPropKind::Boolean:
            return v.AsBoolean();
        case TPropKind::Integer:
            return v.AsInt64();
        case TPropKind::Float:
            return v.AsDouble();
        case TPropKind::String:
            return v.AsString();
        case TPropKind::Enum: {
            int i = v.AsInteger();
            if (p.Names && i >= 0 && i < static_cast<int>(p.Names->size()))
                return (*p.Names)[static_cast<std::size_t>(i)];
            return i;
        }
        case TPropKind::Set: {
            json arr = json::array();
            auto mask = static_cast<unsigned long long>(v.AsInt64());
            if (p.Names)
                for (std::size_t i = 0; i < p.Names->size() && i < 64; ++i)
                    if (mask & (1ULL << i)) arr.push_back((*p.Names)[i]);
            return arr;
        }
        default:
            return nullptr;
    }
}

json PropsOf(const TObject* obj, bool skipCommon, int depth);

json PropValue(const TPropInfo& p, const TObject* obj, int depth) {
    if (p.Ignore) return nullptr;
    if (p.IsScalar()) return p.Get ? ScalarValue(p, obj) : json(nullptr);
    switch (p.Kind) {
        case TPropKind::Component: {
            TComponent* c = p.GetComponent(obj);
            return c ? json(c->Name()) : json(nullptr);
        }
        case TPropKind::StringList: {
            auto* list = static_cast<const TStringList*>(p.GetObject(obj));
            return list ? json(list->Items()) : json(nullptr);
        }
        case TPropKind::Object: {
            const TObject* o = p.GetObject(obj);
            if (auto* font = dynamic_cast<const TFont*>(o)) return SnapshotFont(*font);
            if (auto* pic = dynamic_cast<const TPicture*>(o))
                return json{{"empty", pic->Empty()},
                            {"width", pic->Width()},
                            {"height", pic->Height()},
                            {"resource", pic->ResourceName()}};
            return o && depth < 4 ? PropsOf(o, false, depth + 1) : json(nullptr);
        }
        case TPropKind::Collection: {
            json arr = json::array();
            int n = p.ItemCount(obj);
            for (int i = 0; i < n && depth < 4; ++i) arr.push_back(PropsOf(p.Item(obj, i), false, depth + 1));
            return arr;
        }
        default:
            return nullptr;
    }
}

json PropsOf(const TObject* obj, bool skipCommon, int depth) {
    json out = json::object();
    const TClassInfo* info = ClassInfoOf(obj);
    if (!info) return out;
    for (const TPropInfo* p : info->AllProps()) {
        if (p->Kind == TPropKind::Event || p->Kind == TPropKind::Binary || p->Ignore) continue;
        if (skipCommon && kCommon.count(LowerCase(p->Name))) continue;
        out[p->Name] = PropValue(*p, obj, depth);
    }
    return out;
}
}  // namespace

json SnapshotFont(const TFont& f) {
    return json{{"name", f.Name()},
                {"height", f.Height()},
                {"color", ColorToHtml(f.Color())},
                {"bold", (f.Style() & fsBold) != 0},
                {"italic", (f.Style() & fsItalic) != 0},
                {"underline", (f.Style() & fsUnderline) != 0},
                {"strikeOut", (f.Style() & fsStrikeOut) != 0}};
}

json SnapshotMenu(const TMenuItem* root) {
    json items = json::array();
    if (!root) return items;
    for (const TMenuItem* item : root->ItemList()) {
        json j{{"name", item->Name()},
               {"caption", item->Caption()},
               {"line", item->IsLine()},
               {"enabled", item->Enabled()},
               {"visible", item->Visible()},
               {"checked", item->Checked()},
               {"default", item->Default()},
               {"imageIndex", item->ImageIndex()},
               {"shortCut", ShortCutToText(item->ShortCut())},
               {"hint", item->Hint()}};
        j["items"] = SnapshotMenu(item);
        items.push_back(std::move(j));
    }
    return items;
}

json SnapshotControl(const TControl* c) {
    TPoint at = c->ClientToForm({0, 0});
    json j{{"id", c->Id()},
           {"class", ClassNameOf(c)},
           {"name", c->Name()},
           {"left", c->Left()},
           {"top", c->Top()},
           {"width", c->Width()},
           {"height", c->Height()},
           {"x", at.X},
           {"y", at.Y},
           {"visible", c->Visible()},
           {"enabled", c->Enabled()},
           {"caption", c->Caption()},
           {"hint", c->Hint()},
           {"showHint", c->ShowHint()},
           {"font", SnapshotFont(*c->Font())},
           {"color", ColorToHtml(c->Color())}};
    // The registered ancestry, nearest first, so that a renderer draws a class it does not know like
    // the nearest one it does.
    json bases = json::array();
    if (const TClassInfo* info = ClassInfoOf(c))
        for (const TClassInfo* p = info->Parent; p; p = p->Parent) bases.push_back(p->Name);
    j["bases"] = std::move(bases);
    if (auto* a = dynamic_cast<const TCustomAction*>(c->Action())) j["action"] = a->Name();
    if (const TPropInfo* ro = FindPropInfo(c, "ReadOnly"); ro && ro->Get)
        j["readOnly"] = ro->Get(c).AsBoolean();
    if (auto* w = dynamic_cast<const TWinControl*>(c)) {
        j["focused"] = w->Focused();
        j["tabOrder"] = w->TabOrder();
        j["tabStop"] = w->TabStop();
    } else {
        j["focused"] = false;
    }
    j["props"] = PropsOf(c, true, 0);
    c->DescribeSnapshot(j);
    json children = json::array();
    if (auto* w = dynamic_cast<const TWinControl*>(c))
        for (const TControl* child : w->ControlList()) children.push_back(SnapshotControl(child));
    j["children"] = std::move(children);
    return j;
}

json SnapshotForm(const TCustomForm* f) {
    json j = SnapshotControl(f);
    j["modal"] = f->Modal();
    j["active"] = f->Active();
    j["activeControl"] = f->ActiveControl() ? json(f->ActiveControl()->Id()) : json(nullptr);
    j["menu"] = f->Menu() ? SnapshotMenu(f->Menu()->Items()) : json::array();
    return j;
}

json TakeSnapshot() {
    json forms = json::array();
    for (const TCustomForm* f : Screen->ZOrder()) forms.push_back(SnapshotForm(f));
    json j{{"forms", std::move(forms)}, {"cursor", Screen->Cursor()}};
    TCustomForm* active = Screen->ActiveForm();
    j["activeForm"] = active ? json(active->Id()) : json(nullptr);
    if (TPopupMenu* p = TPopupMenu::Current()) {
        j["popup"] = json{
            {"name", p->Name()}, {"x", p->PopupX()}, {"y", p->PopupY()}, {"items", SnapshotMenu(p->Items())}};
    } else {
        j["popup"] = nullptr;
    }
    return j;
}
