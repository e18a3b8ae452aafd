#pragma once
// Identity and liveness for engine objects (nodes and components), and Weak<T>, the checkable
// handle everyone but the owner keeps: it turns null as soon as the object is destroyed.

#include <cstdint>
#include <memory>

namespace engine {

class Object {
public:
    Object();
    // A copy is a new object: fresh id, fresh liveness.
    Object(const Object&);
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    std::uint64_t InstanceId() const { return _id; }
    // False from the moment destruction begins.
    bool IsAlive() const { return _life != nullptr; }

protected:
    // Makes every Weak handle to this object null; called at the start of destruction so that
    // handles already read null while children and components are being torn down.
    void Expire() { _life.reset(); }

private:
    template <class T>
    friend class Weak;
    std::shared_ptr<int> _life;
    std::uint64_t _id;
};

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
