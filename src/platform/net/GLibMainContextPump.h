#pragma once
// The frame loop's pump of the GLib main context that libsoup and the GStreamer glue use. The main
// thread acquires the context once and keeps it, so g_main_context_invoke from other threads queues
// the call for the next pump instead of running it on the calling thread.
//
// Implements: platform::MainContextPump on GLib. Not: blocking waits, a loop of its own.

#include "platform/net/MainContextPump.h"

typedef struct _GMainContext GMainContext;

namespace platform {

class GLibMainContextPump final : public MainContextPump {
public:
    // Iterations per Pump: enough to drain a busy frame, bounded so a source that is always ready
    // cannot stall the frame loop.
    static constexpr int MaxDispatchesPerPump = 1000;

    // Pumps the global default context (where libsoup sessions made on the main thread attach).
    // Must be made on the main thread.
    GLibMainContextPump();
    // Pumps `context` (a reference is taken).
    explicit GLibMainContextPump(GMainContext* context);
    ~GLibMainContextPump() override;
    GLibMainContextPump(const GLibMainContextPump&) = delete;
    GLibMainContextPump& operator=(const GLibMainContextPump&) = delete;

    int Pump() override;
    GMainContext* Context() const { return _context; }
    // False when another thread already owns the context (then nothing is dispatched).
    bool Acquired() const { return _acquired; }

private:
    GMainContext* _context;
    bool _acquired;
};

}  // namespace platform
