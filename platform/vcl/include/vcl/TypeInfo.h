#pragma once
// Published properties and events, described once per class, and the class registry by name. The form
// resource loader, the "has a published X" checks, the lookup of a frame's published actions and the
// renderer's snapshot all read these descriptions.
#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include "base/Classes.h"
#include "base/Exceptions.h"
#include "base/Method.h"
#include "base/StringList.h"
#include "base/Variant.h"

using TIdentTable = std::vector<std::pair<const char*, int>>;

enum class TPropKind {
    Integer,     // Variant int (Int64 for wide ones); may accept identifiers from Idents
    Boolean,     // Variant bool
    Float,       // Variant double
    String,      // Variant text
    Enum,        // Variant int: the ordinal; Names spells the values
    Set,         // Variant int64: a bit mask, bit i for Names[i]
    Component,   // a reference to another component, set by name in resources
    StringList,  // a TStringList owned by the object (Object() returns it)
    Object,      // an owned object with properties of its own (Font, Picture)
    Collection,  // an owned list of items created through AddItem
    Event,       // a method pointer bound to a named handler
    Binary,      // raw bytes (picture data)
};

class TClassInfo;

struct TPropInfo {
    String Name;
    TPropKind Kind = TPropKind::Integer;
    const std::vector<String>* Names = nullptr;  // Enum and Set
    const TIdentTable* Idents = nullptr;         // Integer: named constants (clRed, crHourGlass, mrOk)
    const TClassInfo* ItemClass = nullptr;       // Object, Collection items
    bool ReadOnly = false;                       // no setter
    bool Ignore = false;                         // stored by resources, without effect

    std::function<Variant(const TObject*)> Get;  // scalar kinds
    std::function<void(TObject*, const Variant&)> Set;
    std::function<TComponent*(const TObject*)> GetComponent;
    // Returns false when the component is of a class the property does not take.
    std::function<bool(TObject*, TComponent*)> SetComponent;
    std::function<TObject*(const TObject*)> GetObject;  // Object, StringList, Collection
    // Returns false when the handler's signature is not the event's.
    std::function<bool(TObject*, const std::any& method)> SetEvent;
    std::function<bool(const TObject*)> HasEvent;
    std::function<void(TObject*, std::vector<std::uint8_t>)> SetBinary;
    std::function<void(TObject*)> ClearItems;           // Collection
    std::function<TObject*(TObject*)> AddItem;          // Collection
    std::function<int(const TObject*)> ItemCount;       // Collection
    std::function<TObject*(const TObject*, int)> Item;  // Collection

    bool IsScalar() const {
        return Kind == TPropKind::Integer || Kind == TPropKind::Boolean || Kind == TPropKind::Float ||
               Kind == TPropKind::String || Kind == TPropKind::Enum || Kind == TPropKind::Set;
    }
};

class TClassInfo {
  public:
    String Name;
    const TClassInfo* Parent = nullptr;
    std::function<bool(const TObject*)> IsInstance;
    // Creates an instance owned by owner, fully initialised (a form or frame with its resource loaded);
    // empty for classes that resources cannot create.
    std::function<TComponent*(TComponent* owner)> Create;
    // Places a component read inside another one's block (a control into its parent, a menu item
    // into its menu, an action into its list); false when parent cannot hold it. Inherited when empty.
    std::function<bool(TComponent* child, TComponent* parent)> SetParentComponent;
    std::vector<TPropInfo> Props;

    // Own properties first, then the ancestors'; names compare without regard to case.
    const TPropInfo* FindProp(const String& name) const;
    // Ancestors' properties first, each name once.
    std::vector<const TPropInfo*> AllProps() const;
    bool InheritsFrom(const TClassInfo* other) const;
    bool InheritsFrom(const String& className) const;
    bool PlaceChild(TComponent* child, TComponent* parent) const;
};

// The class name as form resources and messages write it: without namespace qualification.
String ClassNameOf(const TObject* obj);

// The registry. Classes register once (RegisterClass); lookups by name ignore case.
const TClassInfo* FindClass(const String& name);
// The most derived registered class of obj (nullptr when none applies). Cached per C++ type.
const TClassInfo* ClassInfoOf(const TObject* obj);
const TPropInfo* FindPropInfo(const TObject* obj, const String& name);
bool IsPublishedProp(const TObject* obj, const String& name);
// Convenience accessors through the descriptions; EPropertyError when the property is absent or of
// another kind.
Variant GetPropValue(const TObject* obj, const String& name);
void SetPropValue(TObject* obj, const String& name, const Variant& value);
TComponent* GetComponentProp(const TObject* obj, const String& name);
TObject* GetObjectProp(const TObject* obj, const String& name);
// Every published property of class T that refers to a component (for example a frame's actions).
std::vector<const TPropInfo*> ComponentPropsOf(const TObject* obj);

class EPropertyError : public Exception {
    using Exception::Exception;
};
class EClassNotFound : public Exception {
    using Exception::Exception;
};

// Runs every registration function once (the standard classes of this library).
void EnsureClassesRegistered();

namespace detail {
// FindClass without triggering the registration (for use while registering).
const TClassInfo* LookupClass(const String& name);
template <class T>
struct RemoveCvRef {
    using type = std::remove_cv_t<std::remove_reference_t<T>>;
};
// An integer that must fit the property's type; EPropertyError otherwise.
[[noreturn]] void ThrowOutOfRange(std::int64_t value);
template <class V>
V CheckedInt(std::int64_t value) {
    if constexpr (std::is_unsigned_v<V>) {
        if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<V>::max())
            ThrowOutOfRange(value);
    } else {
        if (value < std::numeric_limits<V>::min() || value > std::numeric_limits<V>::max())
            ThrowOutOfRange(value);
    }
    return static_cast<V>(value);
}
template <class F>
struct GetterTraits;
template <class C, class R>
struct GetterTraits<R (C::*)() const> {
    using Value = typename RemoveCvRef<R>::type;
};
template <class F>
struct SetterTraits;
template <class C, class A>
struct SetterTraits<void (C::*)(A)> {
    using Value = typename RemoveCvRef<A>::type;
};
}  // namespace detail

// Describes class C, derived from the class registered as parentName (empty for a root):
//   RegisterClass<TPanel>("TCustomPanel").Creatable().Prop<&TPanel::Caption, &TPanel::SetCaption>("Caption");
template <class C>
class TClassBuilder {
  public:
    explicit TClassBuilder(TClassInfo* info) : info_(info) {}

    // Resources may create it: with a (TComponent* owner) constructor, through the factory.
    TClassBuilder& Creatable();
    TClassBuilder& CreateWith(std::function<TComponent*(TComponent*)> create) {
        info_->Create = std::move(create);
        return *this;
    }
    TClassBuilder& ParentWith(std::function<bool(C* child, TComponent* parent)> place) {
        info_->SetParentComponent = [place](TComponent* child, TComponent* parent) {
            return place(static_cast<C*>(child), parent);
        };
        return *this;
    }

    // Integer, Boolean, Float, String by the getter's type; Setter may be nullptr (read-only).
    template <auto Getter, auto Setter = nullptr>
    TClassBuilder& Prop(const char* name, const TIdentTable* idents = nullptr) {
        using V = typename detail::GetterTraits<decltype(Getter)>::Value;
        TPropInfo p;
        p.Name = name;
        p.Idents = idents;
        if constexpr (std::is_same_v<V, bool>) {
            p.Kind = TPropKind::Boolean;
        } else if constexpr (std::is_integral_v<V>) {
            p.Kind = TPropKind::Integer;
        } else if constexpr (std::is_floating_point_v<V>) {
            p.Kind = TPropKind::Float;
        } else {
            static_assert(std::is_same_v<V, String>, "unsupported property type");
            p.Kind = TPropKind::String;
        }
        p.Get = [](const TObject* o) -> Variant {
            const C* c = static_cast<const C*>(o);
            if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>)
                return Variant(static_cast<long long>((c->*Getter)()));
            else
                return Variant((c->*Getter)());
        };
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
            p.Set = [](TObject* o, const Variant& v) {
                C* c = static_cast<C*>(o);
                if constexpr (std::is_same_v<V, bool>)
                    (c->*Setter)(v.AsBoolean());
                else if constexpr (std::is_integral_v<V>)
                    (c->*Setter)(detail::CheckedInt<V>(v.AsInt64()));
                else if constexpr (std::is_floating_point_v<V>)
                    (c->*Setter)(static_cast<V>(v.AsDouble()));
                else
                    (c->*Setter)(v.AsString());
            };
        } else {
            p.ReadOnly = true;
        }
        info_->Props.push_back(std::move(p));
        return *this;
    }

    template <auto Getter, auto Setter>
    TClassBuilder& Enum(const char* name, const std::vector<String>* names) {
        using V = typename detail::GetterTraits<decltype(Getter)>::Value;
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Enum;
        p.Names = names;
        p.Get = [](const TObject* o) -> Variant {
            return Variant(static_cast<int>((static_cast<const C*>(o)->*Getter)()));
        };
        p.Set = [](TObject* o, const Variant& v) {
            (static_cast<C*>(o)->*Setter)(static_cast<V>(v.AsInteger()));
        };
        info_->Props.push_back(std::move(p));
        return *this;
    }

    template <auto Getter, auto Setter>
    TClassBuilder& Set(const char* name, const std::vector<String>* names) {
        using V = typename detail::GetterTraits<decltype(Getter)>::Value;
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Set;
        p.Names = names;
        p.Get = [](const TObject* o) -> Variant {
            return Variant(static_cast<long long>((static_cast<const C*>(o)->*Getter)()));
        };
        p.Set = [](TObject* o, const Variant& v) {
            (static_cast<C*>(o)->*Setter)(static_cast<V>(v.AsInt64()));
        };
        info_->Props.push_back(std::move(p));
        return *this;
    }

    // A reference to a component of class T (T* Getter() const; void Setter(T*)); without a setter it is
    // read-only (a frame publishing one of its actions).
    template <auto Getter, auto Setter = nullptr>
    TClassBuilder& Ref(const char* name) {
        using P = typename detail::GetterTraits<decltype(Getter)>::Value;
        using T = std::remove_pointer_t<P>;
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Component;
        p.GetComponent = [](const TObject* o) -> TComponent* {
            return (static_cast<const C*>(o)->*Getter)();
        };
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
            p.SetComponent = [](TObject* o, TComponent* value) {
                T* t = nullptr;
                if (value) {
                    t = dynamic_cast<T*>(value);
                    if (!t) return false;
                }
                (static_cast<C*>(o)->*Setter)(t);
                return true;
            };
        } else {
            p.ReadOnly = true;
            p.SetComponent = [](TObject*, TComponent*) { return false; };
        }
        info_->Props.push_back(std::move(p));
        return *this;
    }

    // An event (const E& Getter() const; void Setter(E)), E a TMethod.
    template <auto Getter, auto Setter>
    TClassBuilder& Event(const char* name) {
        using E = typename detail::GetterTraits<decltype(Getter)>::Value;
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Event;
        p.SetEvent = [](TObject* o, const std::any& handler) {
            const E* m = std::any_cast<E>(&handler);
            if (!m) return false;
            (static_cast<C*>(o)->*Setter)(*m);
            return true;
        };
        p.HasEvent = [](const TObject* o) {
            return static_cast<bool>((static_cast<const C*>(o)->*Getter)());
        };
        info_->Props.push_back(std::move(p));
        return *this;
    }

    // An owned object with its own description (TFont* Getter() const).
    template <auto Getter>
    TClassBuilder& Object(const char* name, const String& itemClass) {
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Object;
        p.ItemClass = detail::LookupClass(itemClass);
        p.GetObject = [](const TObject* o) -> TObject* { return (static_cast<const C*>(o)->*Getter)(); };
        info_->Props.push_back(std::move(p));
        return *this;
    }

    // An owned string list (TStringList* Getter() const).
    template <auto Getter>
    TClassBuilder& Strings(const char* name) {
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::StringList;
        p.GetObject = [](const TObject* o) -> TObject* { return (static_cast<const C*>(o)->*Getter)(); };
        info_->Props.push_back(std::move(p));
        return *this;
    }

    // Raw bytes (void Setter(std::vector<std::uint8_t>)).
    template <auto Setter>
    TClassBuilder& Binary(const char* name) {
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Binary;
        p.SetBinary = [](TObject* o, std::vector<std::uint8_t> bytes) {
            (static_cast<C*>(o)->*Setter)(std::move(bytes));
        };
        info_->Props.push_back(std::move(p));
        return *this;
    }

    // A collection of items of a described class.
    TClassBuilder& Collection(const char* name, const String& itemClass, std::function<void(C*)> clear,
                              std::function<TObject*(C*)> add, std::function<int(const C*)> count,
                              std::function<TObject*(const C*, int)> item) {
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Collection;
        p.ItemClass = detail::LookupClass(itemClass);
        p.ClearItems = [clear](TObject* o) { clear(static_cast<C*>(o)); };
        p.AddItem = [add](TObject* o) { return add(static_cast<C*>(o)); };
        p.ItemCount = [count](const TObject* o) { return count(static_cast<const C*>(o)); };
        p.Item = [item](const TObject* o, int i) { return item(static_cast<const C*>(o), i); };
        info_->Props.push_back(std::move(p));
        return *this;
    }

    // A stored value without effect here (for example PixelsPerInch), so resources keep loading.
    TClassBuilder& Ignored(const char* name, TPropKind kind);

    TClassInfo* Info() const { return info_; }

  private:
    TClassInfo* info_;
};

TClassInfo* RegisterClassInfo(const String& name, const String& parentName,
                              std::function<bool(const TObject*)> isInstance);

template <class C>
TClassBuilder<C> RegisterClass(const String& name, const String& parentName = {}) {
    TClassInfo* info = RegisterClassInfo(
        name, parentName, [](const TObject* o) { return dynamic_cast<const C*>(o) != nullptr; });
    return TClassBuilder<C>(info);
}

// Constructs T and, when it is a form or frame, loads its resources and binds its members; on failure the
// half-made component is freed and the error passes on. Use it (not new) for forms and frames.
template <class T, class... A>
T* NewComponent(A&&... args);

template <class C>
TClassBuilder<C>& TClassBuilder<C>::Creatable() {
    info_->Create = [](TComponent* owner) -> TComponent* { return NewComponent<C>(owner); };
    return *this;
}

template <class C>
TClassBuilder<C>& TClassBuilder<C>::Ignored(const char* name, TPropKind kind) {
    TPropInfo p;
    p.Name = name;
    p.Kind = kind;
    p.Ignore = true;
    p.Get = [](const TObject*) { return Variant(); };
    p.Set = [](TObject*, const Variant&) {};
    p.SetBinary = [](TObject*, std::vector<std::uint8_t>) {};
    info_->Props.push_back(std::move(p));
    return *this;
}

// Forms and frames: their resources are loaded after the constructor has run (so that the handlers and
// members that every class of the chain registers are all known), then AfterConstruction runs.
class TResourceRoot;
void InitializeResourceRoot(TComponent* component);

template <class T, class... A>
T* NewComponent(A&&... args) {
    T* obj = new T(std::forward<A>(args)...);
    try {
        InitializeResourceRoot(obj);
    } catch (...) {
        TComponent::Free(obj);
        throw;
    }
    return obj;
}
