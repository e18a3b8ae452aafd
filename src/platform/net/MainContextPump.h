#pragma once
// Runs what is waiting on the app's event context (network replies, results handed over from
// background threads) once per frame, on the main thread, without blocking.

namespace platform {

class MainContextPump {
public:
    virtual ~MainContextPump() = default;
    // Dispatches what is ready now and returns how many dispatches ran; never waits.
    virtual int Pump() = 0;
};

}  // namespace platform
