#pragma once
// InOut<T>: a by-reference parameter of the host interface.  Bound to the
// caller's variable it writes back into it; built from a value (or left to
// its default) it works on its own copy, as VB does when a literal is passed
// ByRef.
#include <utility>

namespace kv::com {

template <class T>
class InOut {
public:
    InOut() : p_(&own_) {}
    InOut(T& ref) : p_(&ref) {}                       // NOLINT: implicit by design
    InOut(T&& value) : own_(std::move(value)), p_(&own_) {}  // NOLINT
    InOut(const InOut&) = delete;
    InOut& operator=(const InOut&) = delete;

    T& get() const { return *p_; }
    T& operator*() const { return *p_; }
    T* operator->() const { return p_; }
    operator T&() const { return *p_; }  // NOLINT
    InOut& operator=(const T& v) { *p_ = v; return *this; }

private:
    T own_{};
    T* p_;
};

}  // namespace kv::com
