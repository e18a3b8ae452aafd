/*
 * Keeps one listener list per pointer event kind, indexed by the enum's value. The wanted-kinds
 * mask is rebuilt from these lists on each query, so it follows listeners as they come and go.
 */
#include "engine/EventTrigger.h"

namespace engine {

ListenerId EventTrigger::AddListener(PointerEventKind kind, Callback callback) {
    return _entries[static_cast<std::size_t>(kind)].AddListener(std::move(callback));
}

// The id is looked up only in this kind's list, so pass the kind it was added under.
bool EventTrigger::RemoveListener(PointerEventKind kind, ListenerId id) {
    return _entries[static_cast<std::size_t>(kind)].RemoveListener(id);
}

void EventTrigger::RemoveAllListeners() {
    for (auto& entry : _entries) entry.RemoveAllListeners();
}

std::size_t EventTrigger::ListenerCount(PointerEventKind kind) const {
    return _entries[static_cast<std::size_t>(kind)].ListenerCount();
}

PointerEventMask EventTrigger::PointerEvents() const {
    PointerEventMask mask = 0;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].ListenerCount() > 0) mask |= MaskOf(static_cast<PointerEventKind>(i));
    }
    return mask;
}

void EventTrigger::OnPointerEvent(PointerEvent& event) { _entries[static_cast<std::size_t>(event.Kind)].Invoke(event); }

}  // namespace engine
