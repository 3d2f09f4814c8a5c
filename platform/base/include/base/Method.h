#pragma once
// Events as assignable method pointers with identity: an object and a piece of code. Two values are
// equal when they call the same member of the same object, so code can tell whether a handler is its own.
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/Exceptions.h"

template <class Sig>
class TMethod;

template <class R, class... A>
class TMethod<R(A...)> {
  public:
    using Thunk = R (*)(void*, A...);

    TMethod() = default;
    TMethod(std::nullptr_t) {}

    // Binds member M of obj: TMethod<void(TObject*)>::Of<&TFrm::BtnClick>(this).
    template <auto M, class C>
    static TMethod Of(C* obj) {
        TMethod m;
        m.data_ = static_cast<void*>(obj);
        m.code_ = &CallMember<M, C>;
        return m;
    }
    // A free-standing handler (tests, glue code). Its identity is this stored callable.
    static TMethod From(std::function<R(A...)> fn) {
        TMethod m;
        m.fn_ = std::make_shared<std::function<R(A...)>>(std::move(fn));
        m.data_ = m.fn_.get();
        m.code_ = &CallFunction;
        return m;
    }
    // The two pointer-sized halves, as they cross a library boundary.
    static TMethod FromRaw(Thunk code, void* data) {
        TMethod m;
        m.code_ = code;
        m.data_ = data;
        return m;
    }
    Thunk Code() const { return code_; }
    void* Data() const { return data_; }

    explicit operator bool() const { return code_ != nullptr; }
    R operator()(A... args) const {
        if (!code_) throw Exception("调用了未指定的事件处理程序");
        return code_(data_, std::forward<A>(args)...);
    }
    friend bool operator==(const TMethod& a, const TMethod& b) {
        return a.code_ == b.code_ && a.data_ == b.data_;
    }
    friend bool operator==(const TMethod& a, std::nullptr_t) { return !a.code_; }

  private:
    template <auto M, class C>
    static R CallMember(void* data, A... args) {
        return (static_cast<C*>(data)->*M)(std::forward<A>(args)...);
    }
    static R CallFunction(void* data, A... args) {
        return (*static_cast<std::function<R(A...)>*>(data))(std::forward<A>(args)...);
    }

    Thunk code_ = nullptr;
    void* data_ = nullptr;
    std::shared_ptr<std::function<R(A...)>> fn_;
};

namespace detail {
template <class T>
struct MemberSignature;
template <class C, class R, class... A>
struct MemberSignature<R (C::*)(A...)> {
    using Class = C;
    using Sig = R(A...);
};
template <class C, class R, class... A>
struct MemberSignature<R (C::*)(A...) const> {
    using Class = const C;
    using Sig = R(A...);
};
}  // namespace detail

// MakeMethod<&TFrm::BtnClick>(this): the signature is taken from the member.
template <auto M, class T>
auto MakeMethod(T* obj) {
    using Traits = detail::MemberSignature<decltype(M)>;
    using C = std::remove_const_t<typename Traits::Class>;
    return TMethod<typename Traits::Sig>::template Of<M, C>(static_cast<C*>(obj));
}
