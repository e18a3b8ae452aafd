#pragma once
// The checkable handle to a node or component that everyone but its owner keeps: it turns null as
// soon as the object is destroyed.

#include <cstddef>
#include <memory>

#include "engine/Object.h"

namespace engine {

template <class T>
class Weak {
public:
    Weak() = default;
    Weak(std::nullptr_t) {}
    Weak(T* object) : _object(object) {
        if (object) _life = static_cast<const Object*>(object)->_life;
    }
    Weak(T& object) : Weak(&object) {}
    template <class U>
    Weak(const Weak<U>& other) : Weak(other.Get()) {}

    // The object, or null once it has been destroyed.
    T* Get() const { return _life.expired() ? nullptr : _object; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() {
        _object = nullptr;
        _life.reset();
    }
    bool operator==(const Weak& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }

private:
    T* _object = nullptr;
    std::weak_ptr<int> _life;
};

}  // namespace engine
