#pragma once
// Listeners per pointer event kind on one node, for nodes that need a reaction without a control
// of their own (a timeline's press and release, a divider's drag). It wants only the kinds that
// have listeners, so a trigger for taps does not take drags away from a scroll list above it.

#include <array>
#include <functional>

#include "engine/Component.h"
#include "engine/Event.h"

namespace engine {

class EventTrigger : public Component {
public:
    using Callback = std::function<void(PointerEvent&)>;

    ListenerId AddListener(PointerEventKind kind, Callback callback);
    bool RemoveListener(PointerEventKind kind, ListenerId id);
    void RemoveAllListeners();
    std::size_t ListenerCount(PointerEventKind kind) const;

    PointerEventMask PointerEvents() const override;
    void OnPointerEvent(PointerEvent& event) override;
    std::string TypeName() const override { return "EventTrigger"; }

private:
    std::array<Event<PointerEvent&>, PointerEventKindCount> _entries;
};

}  // namespace engine
