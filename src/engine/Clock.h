#pragma once
// Sources of real (wall-clock) time. The app samples one Clock once per frame; SystemClock follows
// the machine's steady clock, ManualClock is stepped by tests and by headless automation runs.

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary fixed start; never decreases.
    virtual double Now() const = 0;
};

class SystemClock final : public Clock {
public:
    SystemClock();
    double Now() const override;

private:
    double _start;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0) : _now(start) {}
    double Now() const override { return _now; }
    // Moves time forward; negative steps are ignored because time never runs backwards.
    void Advance(double seconds) {
        if (seconds > 0) _now += seconds;
    }
    void Set(double now) {
        if (now > _now) _now = now;
    }

private:
    double _now;
};

}  // namespace engine
