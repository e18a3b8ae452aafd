#pragma once
// Identity and liveness for engine objects (nodes and components). Weak<T> (included with this
// header) is the checkable handle everyone but the owner keeps.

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

}  // namespace engine

#include "engine/Weak.h"
