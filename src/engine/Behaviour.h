#pragma once
// Base of controllers and other components with a lifecycle: Awake when the component first
// becomes active in a loaded scene, OnEnable/OnDisable as it is switched on and off, Start before
// its first Update, Update once per frame while active, OnDestroy when it is destroyed (only if it
// was awakened). Frame tasks started through a behaviour belong to its node.

#include "engine/Component.h"
#include "engine/FrameTime.h"
#include "engine/Task.h"

namespace engine {

class Behaviour : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::Behaviour;
    using KindFamily = Behaviour;
    Behaviour() { AddKind(KindBit); }
    Behaviour(const Behaviour& other);
    ~Behaviour() override;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    bool IsAwake() const { return _awake; }
    bool IsStarted() const { return _started; }

    // Starts a task owned by this behaviour's node.
    [[nodiscard]] TaskHandle StartTask(Task task);
    void RunTask(Task task);
    // The app's time for this frame; asserts when the node is not in a loaded scene.
    const FrameTime& Time() const;

protected:
    void OnEnabledChanged() override;

private:
    friend class Node;
    friend class App;
    // Runs Awake / OnEnable / OnDisable as the live-and-enabled state demands.
    void RefreshLifecycle();
    void RunDestroy();
    void CallStart();
    void CallUpdate();
    bool IsUpdating() const { return _enabledCalled && !_destroyed; }
    bool _awake = false;
    bool _started = false;
    bool _enabledCalled = false;  // OnEnable called without a matching OnDisable
    bool _destroyed = false;
    int _registryIndex = -1;      // slot in the app's update list
    App* _registeredWith = nullptr;
};

}  // namespace engine
