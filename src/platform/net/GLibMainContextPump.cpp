/*
 * Holds one GLib main context from construction to destruction and runs its ready sources in
 * bounded, non-blocking passes, all on the acquiring thread.
 */
#include "platform/net/GLibMainContextPump.h"

#include <glib.h>

#include "engine/Log.h"

namespace platform {

GLibMainContextPump::GLibMainContextPump() : GLibMainContextPump(g_main_context_default()) {}

// The acquire reads _context, so that member must stay declared before _acquired.
GLibMainContextPump::GLibMainContextPump(GMainContext* context)
    : _context(g_main_context_ref(context)), _acquired(g_main_context_acquire(_context) != FALSE) {
    if (!_acquired) engine::Log::Error("Pump: the GLib main context is owned by another thread");
}

GLibMainContextPump::~GLibMainContextPump() {
    // Undoes only an acquire that succeeded, while our reference still keeps the context alive.
    if (_acquired) g_main_context_release(_context);
    g_main_context_unref(_context);
}

int GLibMainContextPump::Pump() {
    if (!_acquired) return 0;
    int dispatched = 0;
    while (dispatched < MaxDispatchesPerPump && g_main_context_pending(_context)) {
        g_main_context_iteration(_context, FALSE);
        // One iteration can dispatch several ready sources, so this counts iterations, not
        // callbacks.
        ++dispatched;
    }
    return dispatched;
}

}  // namespace platform
