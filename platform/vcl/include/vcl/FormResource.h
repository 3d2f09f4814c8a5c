#pragma once
// Form resources in the framework's classic text form, and the roots they load into.
//
//   object FrmX: TFrmX            (or: inherited FrmX: TFrmX, inline Frame1: TFrame1)
//     Caption = 'Title'#13#10'more' + 'continued'
//     Font.Style = [fsBold]
//     Items.Strings = ('a' 'b')
//     Columns = <item FieldName = 'x' end>
//     Picture.Data = {0A54...}
//     OnClick = BtnClick
//     object Panel1: TPanel ... end
//   end
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "base/Classes.h"
#include "base/Exceptions.h"
#include "base/Method.h"
#include "vcl/TypeInfo.h"

class EFormResourceError : public Exception {
    using Exception::Exception;
};

// ---- The parsed form -------------------------------------------------------------------------------

struct TResItem;
struct TResValue {
    enum class Kind { Integer, Float, String, Ident, Set, List, Collection, Binary };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    double number = 0;
    String text;                      // String, Ident
    std::vector<String> set;          // Set
    std::vector<TResValue> list;      // List
    std::vector<TResItem> items;      // Collection
    std::vector<std::uint8_t> bytes;  // Binary
    int line = 0;
};
struct TResProperty {
    String name;  // may be dotted: Font.Style
    TResValue value;
    int line = 0;
};
struct TResItem {
    std::vector<TResProperty> props;
};
struct TResObject {
    enum class Kind { Object, Inherited, Inline };
    Kind kind = Kind::Object;
    String name;
    String className;
    int position = -1;  // "object N1: TMenuItem [5]": the place among its parent's items
    std::vector<TResProperty> props;
    std::vector<TResObject> children;
    int line = 0;
};

// EFormResourceError with the line for any syntax error; nesting deeper than 200 levels is refused.
TResObject ParseFormResource(std::string_view text);

// ---- Roots: forms and frames -----------------------------------------------------------------------

// What a form or frame class declares in its constructor: the resources of its class chain, the
// handlers by name and the published members bound by name after loading.
class TResourceRoot {
  public:
    virtual ~TResourceRoot() = default;

    // Registers member M as the handler named name: Handler<&TFrmX::BtnOKClick>("BtnOKClick"). A
    // derived class registering a name again replaces the base's handler, as the derived form's own
    // published method hides the base's.
    template <auto M>
    void Handler(const String& name) {
        using Traits = detail::MemberSignature<decltype(M)>;
        using C = std::remove_const_t<typename Traits::Class>;
        C* self = dynamic_cast<C*>(this);
        if (!self) throw EComponentError("处理程序 " + name + " 不属于这个类");
        handlers_[Key(name)] = TMethod<typename Traits::Sig>::template Of<M, C>(self);
    }
    // A handler of any signature (glue code, tests).
    void SetHandler(const String& name, std::any method) { handlers_[Key(name)] = std::move(method); }
    const std::any* FindHandler(const String& name) const;

    // The resource of one class of the chain, named after the class; the base's is loaded first.
    void UseResource(const String& className) { resources_.push_back(className); }
    const std::vector<String>& Resources() const { return resources_; }

    // Binds member to the owned component of that name after loading; a missing component or one of
    // another class is an error naming it.
    template <class T>
    void Publish(T*& member, const String& name) {
        binders_.push_back([&member, name](TComponent* root) {
            TComponent* c = root->FindComponent(name);
            if (!c) throw EComponentError(ClassNameOf(root) + " 中找不到组件 " + name);
            T* t = dynamic_cast<T*>(c);
            if (!t) throw EComponentError("组件 " + name + " 的类是 " + ClassNameOf(c) + "，不是所需的类");
            member = t;
        });
    }

    // Called once everything is loaded and bound (forms fire OnCreate).
    virtual void AfterConstruction() {}
    // Loading or binding failed: the half-made root is being freed, and its handlers must not run.
    bool ConstructionFailed() const { return constructionFailed_; }

  private:
    friend void InitializeResourceRoot(TComponent* component);
    static String Key(const String& name);

    std::map<String, std::any> handlers_;
    std::vector<String> resources_;
    std::vector<std::function<void(TComponent*)>> binders_;
    bool constructionFailed_ = false;
};

// ---- Resources and the loader ----------------------------------------------------------------------

// The resource texts of the module, registered at start-up from data embedded at build time.
void RegisterFormResource(const String& className, String text);
// Registers text under the class its first object line names ("object FrmX: TFrmX"), or under fallback
// when that line cannot be read (loading it then reports the error).
void RegisterFormResourceText(const String& fallback, String text);
const String* FindFormResource(const String& className);
std::vector<String> FormResourceNames();

// Applies a resource to root: creates the components of its object blocks through the class registry
// (owned by root), finds those of inherited blocks, sets published properties, resolves component
// references and binds events to root's handlers. A failure names the line, component, class,
// property or handler; the components created by this call are freed again.
// declaredClass: the class of root's chain the resource belongs to (a base form's resource names the
// base class, not root's own).
void LoadFormResource(TComponent* root, std::string_view text, const String& declaredClass = {});
// The registered resource of className; EFormResourceError when there is none.
void LoadFormResourceOf(TComponent* root, const String& className);
