/*
 * Keeps the run-time descriptions of classes and reads or writes object properties by name through
 * them. Registration builds a tree linked by Parent, so a parent has to be registered before its
 * children. ClassInfoOf maps a live object to its description and caches the result by C++ type;
 * the property functions start there and then walk up the Parent chain. The library's own classes
 * are registered on first use, and names are compared without regard to case.
 */
#include "vcl/TypeInfo.h"

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "ClassList.h"
#include "base/StrUtils.h"

namespace {
// byName owns the descriptions; ordered and byType hold plain pointers to them. The pointers stay
// valid because each description has its own heap allocation and none is ever erased.
struct Registry {
    std::map<String, std::unique_ptr<TClassInfo>> byName;  // lower-case name
    std::vector<TClassInfo*> ordered;
    std::unordered_map<std::type_index, const TClassInfo*> byType;
};
Registry& Reg() {
    static Registry r;
    return r;
}
// Counts the class itself, so a class without a parent has depth 1.
int Depth(const TClassInfo* c) {
    int d = 0;
    for (; c; c = c->Parent) ++d;
    return d;
}
}  // namespace

namespace {
// Set while the library registers its own classes, so that RegisterClassInfo does not call
// EnsureClassesRegistered again from inside call_once, which would deadlock.
bool gRegisteringLibrary = false;
}

void EnsureClassesRegistered() {
    static std::once_flag once;
    std::call_once(once, [] {
        gRegisteringLibrary = true;
        RegisterLibraryClasses();
        gRegisteringLibrary = false;
    });
}

TClassInfo* RegisterClassInfo(const String& name, const String& parentName,
                              std::function<bool(const TObject*)> isInstance) {
    // Classes registered from outside build on the library's own.
    if (!gRegisteringLibrary) EnsureClassesRegistered();
    Registry& r = Reg();
    const String key = LowerCase(name);
    // Both checks come before anything is stored, so a refused registration leaves the registry as
    // it was.
    if (r.byName.count(key)) throw EComponentError("类 " + name + " 已经注册");
    const TClassInfo* parent = nullptr;
    if (!parentName.empty()) {
        auto it = r.byName.find(LowerCase(parentName));
        if (it == r.byName.end()) throw EClassNotFound("类 " + name + " 的父类 " + parentName + " 尚未注册");
        parent = it->second.get();
    }
    auto info = std::make_unique<TClassInfo>();
    info->Name = name;
    info->Parent = parent;
    info->IsInstance = std::move(isInstance);
    TClassInfo* raw = info.get();
    r.byName.emplace(key, std::move(info));
    r.ordered.push_back(raw);
    // The new class may be a closer match for a type already looked up, so cached answers are
    // dropped.
    r.byType.clear();
    return raw;
}

void detail::ThrowOutOfRange(std::int64_t value) {
    throw EPropertyError("数值 " + std::to_string(value) + " 超出属性的范围");
}

String ClassNameOf(const TObject* obj) {
    if (!obj) return {};
    String name = obj->ClassName();
    // Template arguments may hold "::" too: only the part before any '<' is qualified.
    std::size_t end = name.find('<');
    // For "ns::TList<std::string>" the search starts at the '<' and goes backwards, giving
    // "TList<std::string>". Without a '<', end is npos and the whole name is searched.
    std::size_t colon = name.rfind("::", end);
    return colon == String::npos ? name : name.substr(colon + 2);
}

// Unlike FindClass this does not trigger registration, so it can be called while the library
// classes are being registered.
const TClassInfo* detail::LookupClass(const String& name) {
    auto& m = Reg().byName;
    auto it = m.find(LowerCase(name));
    return it == m.end() ? nullptr : it->second.get();
}

const TClassInfo* FindClass(const String& name) {
    EnsureClassesRegistered();
    auto& m = Reg().byName;
    auto it = m.find(LowerCase(name));
    return it == m.end() ? nullptr : it->second.get();
}

const TClassInfo* ClassInfoOf(const TObject* obj) {
    if (!obj) return nullptr;
    EnsureClassesRegistered();
    Registry& r = Reg();
    std::type_index type(typeid(*obj));
    auto cached = r.byType.find(type);
    if (cached != r.byType.end()) return cached->second;
    const TClassInfo* best = nullptr;
    auto exact = r.byName.find(LowerCase(ClassNameOf(obj)));
    // Two classes in different namespaces can share a short name, so a match by name counts only
    // if the object really is an instance.
    if (exact != r.byName.end() && exact->second->IsInstance(obj)) {
        best = exact->second.get();
    } else {
        int bestDepth = -1;
        // No usable entry under its own name: the deepest registered class the object is an
        // instance of is taken. At equal depth the one registered first stays, as the comparison
        // is strict.
        for (const TClassInfo* c : r.ordered) {
            if (!c->IsInstance(obj)) continue;
            int d = Depth(c);
            if (d > bestDepth) best = c, bestDepth = d;
        }
    }
    // A null result is cached too; the next registration clears it.
    r.byType.emplace(type, best);
    return best;
}

const TPropInfo* TClassInfo::FindProp(const String& name) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TPropInfo& p : c->Props)
            if (SameText(p.Name, name)) return &p;
    return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::AllProps() const {
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = this; c; c = c->Parent) chain.push_back(c);
    std::vector<const TPropInfo*> out;
    std::unordered_set<String> seen;
    // Most derived first so that a redeclared property wins, then put in ancestor order.
    std::vector<std::vector<const TPropInfo*>> perClass(chain.size());
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (const TPropInfo& p : chain[i]->Props)
            if (seen.insert(LowerCase(p.Name)).second) perClass[i].push_back(&p);
    // A redeclared property stands at the place of the class that redeclares it, not of the
    // ancestor. If a base has Tag and Caption and the derived class has Caption and Font, the
    // result is Tag, Caption, Font, with the derived Caption.
    for (std::size_t i = chain.size(); i-- > 0;)
        out.insert(out.end(), perClass[i].begin(), perClass[i].end());
    return out;
}

bool TClassInfo::InheritsFrom(const TClassInfo* other) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (c == other) return true;
    return false;
}

bool TClassInfo::InheritsFrom(const String& className) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (SameText(c->Name, className)) return true;
    return false;
}

// The nearest class with a SetParentComponent decides alone: when it returns false, ancestors are
// not asked.
bool TClassInfo::PlaceChild(TComponent* child, TComponent* parent) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (c->SetParentComponent) return c->SetParentComponent(child, parent);
    return false;
}

const TPropInfo* FindPropInfo(const TObject* obj, const String& name) {
    const TClassInfo* info = ClassInfoOf(obj);
    return info ? info->FindProp(name) : nullptr;
}

bool IsPublishedProp(const TObject* obj, const String& name) {
    return FindPropInfo(obj, name) != nullptr;
}

namespace {
// A null object has no description, so it ends in the same exception, with an empty class name.
const TPropInfo& RequireProp(const TObject* obj, const String& name) {
    const TPropInfo* p = FindPropInfo(obj, name);
    if (!p) throw EPropertyError(ClassNameOf(obj) + " 没有属性 " + name);
    return *p;
}
}  // namespace

Variant GetPropValue(const TObject* obj, const String& name) {
    const TPropInfo& p = RequireProp(obj, name);
    // Object properties are refused here; they are read through GetObjectProp.
    if (!p.IsScalar() || !p.Get) throw EPropertyError("属性 " + name + " 不是简单值");
    return p.Get(obj);
}

void SetPropValue(TObject* obj, const String& name, const Variant& value) {
    const TPropInfo& p = RequireProp(obj, name);
    if (!p.IsScalar() || !p.Set) throw EPropertyError("属性 " + name + " 不可写");
    p.Set(obj, value);
}

TComponent* GetComponentProp(const TObject* obj, const String& name) {
    const TPropInfo& p = RequireProp(obj, name);
    if (p.Kind != TPropKind::Component) throw EPropertyError("属性 " + name + " 不是组件引用");
    return p.GetComponent(obj);
}

TObject* GetObjectProp(const TObject* obj, const String& name) {
    const TPropInfo& p = RequireProp(obj, name);
    if (!p.GetObject) throw EPropertyError("属性 " + name + " 不是对象");
    return p.GetObject(obj);
}

std::vector<const TPropInfo*> ComponentPropsOf(const TObject* obj) {
    std::vector<const TPropInfo*> out;
    if (const TClassInfo* info = ClassInfoOf(obj))
        for (const TPropInfo* p : info->AllProps())
            if (p->Kind == TPropKind::Component) out.push_back(p);
    return out;
}
