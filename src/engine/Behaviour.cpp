/*
 * Keeps a behaviour's callbacks in step with its node's state. RefreshLifecycle compares that
 * state with the _awake and _enabledCalled flags and runs just the callbacks that close the gap,
 * so calling it again without a change does nothing. Awakening also enters the behaviour in the
 * app's update list.
 */
#include "engine/Behaviour.h"

#include <exception>

#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {
namespace {

// Lifecycle callbacks are user code: a throwing one is logged and the app goes on.
template <class F>
void Guarded(const Behaviour& behaviour, const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log::Error(std::string(what) + " of " + behaviour.TypeName() + " on '" +
                   (behaviour.HasNode() ? behaviour.GetNode().Path() : std::string("?")) + "' failed: " + e.what());
    } catch (...) {
        Log::Error(std::string(what) + " of " + behaviour.TypeName() + " failed with an unknown exception");
    }
}

}  // namespace

// Only the base is copied: the copy starts unawakened and unregistered, and goes through its own
// lifecycle.
Behaviour::Behaviour(const Behaviour& other) : Component(other) {}

Behaviour::~Behaviour() {
    if (_registryIndex >= 0 && _registeredWith) _registeredWith->UnregisterBehaviour(*this);
}

TaskHandle Behaviour::StartTask(Task task) { return GetNode().StartTask(std::move(task)); }

void Behaviour::RunTask(Task task) { GetNode().RunTask(std::move(task)); }

const FrameTime& Behaviour::Time() const {
    App* app = GetApp();
    ENGINE_ASSERT(app, "Behaviour::Time(): the node is not in a scene of an app; attach it to a loaded scene first");
    return app->Time();
}

void Behaviour::OnEnabledChanged() { RefreshLifecycle(); }

void Behaviour::RefreshLifecycle() {
    if (_destroyed || !HasNode()) return;
    Node& node = GetNode();
    const bool live = node.IsLive() && node.ActiveInHierarchy() && !node.IsDestroyPending();
    Weak<Behaviour> self(this);
    if (!live) {
        if (_enabledCalled) {
            // Cleared before the callback, so a refresh triggered from inside OnDisable does not
            // call it twice.
            _enabledCalled = false;
            Guarded(*this, "OnDisable", [&] { OnDisable(); });
        }
        return;
    }
    if (!_awake) {
        _awake = true;
        if (App* app = node.GetApp()) {
            _registeredWith = app;
            app->RegisterBehaviour(*this);
        }
        Guarded(*this, "Awake", [&] { Awake(); });
        // Awake may destroy this very object, so the weak handle is checked before any member is
        // read.
        if (!self || _destroyed) return;
    }
    // Read afresh, since Awake may have disabled the component or deactivated its node.
    const bool enabled = Enabled() && node.ActiveInHierarchy() && node.IsLive();
    if (enabled && !_enabledCalled) {
        _enabledCalled = true;
        Guarded(*this, "OnEnable", [&] { OnEnable(); });
    } else if (!enabled && _enabledCalled) {
        _enabledCalled = false;
        Guarded(*this, "OnDisable", [&] { OnDisable(); });
    }
}

void Behaviour::RunDestroy() {
    if (_destroyed) return;
    // Set first, so a refresh caused by the callbacks below returns at once.
    _destroyed = true;
    if (_enabledCalled) {
        _enabledCalled = false;
        Guarded(*this, "OnDisable", [&] { OnDisable(); });
    }
    if (_awake) Guarded(*this, "OnDestroy", [&] { OnDestroy(); });
    // Unregistering resets the index to -1, which keeps the destructor from doing it again.
    if (_registryIndex >= 0 && _registeredWith) _registeredWith->UnregisterBehaviour(*this);
}

void Behaviour::CallStart() {
    _started = true;
    Guarded(*this, "Start", [&] { Start(); });
}

void Behaviour::CallUpdate() {
    Guarded(*this, "Update", [&] { Update(); });
}

}  // namespace engine
