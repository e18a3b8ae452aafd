#pragma once
// Used while Instantiate copies a subtree: maps each original node and component to its copy, so a
// copied component can point its references at the copy's own nodes instead of the template's.

#include <unordered_map>

#include "engine/Object.h"

namespace engine {

class CloneMap {
public:
    void Add(const Object* original, Object* copy) { _map[original] = copy; }

    // The copy of `original` when it lies inside the copied subtree, else `original` itself.
    template <class T>
    T* Map(T* original) const {
        if (!original) return nullptr;
        auto it = _map.find(original);
        return it == _map.end() ? original : static_cast<T*>(it->second);
    }
    template <class T>
    void Remap(T*& reference) const {
        reference = Map(reference);
    }
    template <class T>
    void Remap(Weak<T>& reference) const {
        reference = Weak<T>(Map(reference.Get()));
    }

private:
    std::unordered_map<const Object*, Object*> _map;
};

}  // namespace engine
