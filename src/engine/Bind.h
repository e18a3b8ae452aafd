#pragma once
// Binds a member function to an engine object for a callback that may outlive it: the callable
// holds a Weak handle and does nothing (or gives back the result type's default) once the object
// is gone, so screens write Bind(this, &Controller::Method) instead of capturing a Weak self by
// hand in every lambda. Leading arguments given to Bind are stored and passed first.

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/Assert.h"
#include "engine/Weak.h"

namespace engine {

namespace detail {

template <class T, class Method, class... Bound>
class BoundMember {
public:
    BoundMember(T* object, Method method, Bound... bound)
        : _object(object), _method(method), _bound(std::move(bound)...) {}

    template <class... Args>
    auto operator()(Args&&... args) const -> std::invoke_result_t<Method, T*, const Bound&..., Args...> {
        using Result = std::invoke_result_t<Method, T*, const Bound&..., Args...>;
        T* object = _object.Get();
        if (!object) {
            if constexpr (std::is_void_v<Result>) return;
            else return Result{};
        }
        return std::apply(
            [&](const Bound&... b) -> Result { return std::invoke(_method, object, b..., std::forward<Args>(args)...); },
            _bound);
    }

private:
    Weak<T> _object;
    Method _method;
    std::tuple<Bound...> _bound;
};

}  // namespace detail

// The object must be a live engine object (a node or component); the callable may be copied
// into std::function or an engine event's listener list.
template <class T, class Method, class... Bound>
    requires std::is_member_function_pointer_v<Method>
auto Bind(T* object, Method method, Bound&&... bound) {
    ENGINE_ASSERT(object != nullptr, "Bind needs the object the method is called on: pass `this`");
    return detail::BoundMember<T, Method, std::decay_t<Bound>...>(object, method, std::forward<Bound>(bound)...);
}

}  // namespace engine
