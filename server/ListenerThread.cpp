/*
 * Runs a GLib main loop on a thread of its own and ties its life to one object. Start makes the
 * context and loop, launches the thread and blocks until setup has reported through a promise, so
 * a caller gets either a running listener or the error. Stop queues a quit on that context and
 * joins, and the destructor frees the loop and context only afterwards.
 */
#include "server/ListenerThread.h"

#include <glib.h>
#include <pthread.h>

#include <future>

namespace server {

Result<std::unique_ptr<ListenerThread>> ListenerThread::Start(std::string name, Setup setup, Teardown teardown) {
    std::unique_ptr<ListenerThread> listener(new ListenerThread());
    listener->_context = g_main_context_new();
    listener->_loop = g_main_loop_new(listener->_context, FALSE);
    std::promise<Result<void>> started;
    auto ready = started.get_future();
    ListenerThread* self = listener.get();
    listener->_thread = std::thread([self, name, setup = std::move(setup), teardown = std::move(teardown),
                                     &started]() mutable {
        // Linux takes at most 15 bytes plus the terminator and rejects a longer name outright,
        // hence the cut.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        self->Run(std::move(setup), std::move(teardown), [&started](Result<void> result) {
            started.set_value(std::move(result));
        });
    });
    Result<void> result = ready.get();
    if (!result.Ok()) {
        // Run still calls teardown after a failed setup, so this join also waits for that.
        listener->_thread.join();
        return service::Fail(result.Error());
    }
    return listener;
}

void ListenerThread::Run(Setup setup, Teardown teardown, std::function<void(Result<void>)> started) {
    g_main_context_push_thread_default(_context);
    Result<void> result = setup();
    const bool ok = result.Ok();
    // After this call `started` (and the promise it refers to) may be gone.
    started(std::move(result));
    if (ok) g_main_loop_run(_loop);
    // Reached after a failed setup too, so teardown must cope with whatever setup left half made.
    teardown();
    // Let sources that the teardown closed finish their last callbacks.
    while (g_main_context_pending(_context)) g_main_context_iteration(_context, FALSE);
    g_main_context_pop_thread_default(_context);
}

void ListenerThread::Stop() {
    // Makes a second Stop, such as the destructor's after an explicit one, do nothing.
    if (!_thread.joinable()) return;
    // An idle source is dispatched by the loop's own thread, whoever owns the context now.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        _loop, nullptr);
    // A quit queued before the loop has begun to run stays pending and is dispatched once it does;
    // a direct g_main_loop_quit at that moment would be lost.
    g_source_attach(quit, _context);
    // The context holds its own reference from the attach until the callback removes the source.
    g_source_unref(quit);
    _thread.join();
}

ListenerThread::~ListenerThread() {
    Stop();
    if (_thread.joinable()) _thread.join();
    if (_loop) g_main_loop_unref(_loop);
    if (_context) g_main_context_unref(_context);
}

}  // namespace server
