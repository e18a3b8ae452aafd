#pragma once
// A thread with its own GLib main context and loop, for one HTTP server. `setup` runs first on the
// new thread with the context pushed as the thread's default (so a SoupServer made there attaches
// its sockets to it); its result is handed back to Start. `teardown` runs on the same thread after
// the loop has stopped. Stop (or the destructor) quits the loop and joins the thread.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "service/Result.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace server {

using service::Result;

class ListenerThread {
public:
    using Setup = std::function<Result<void>()>;
    using Teardown = std::function<void()>;

    static Result<std::unique_ptr<ListenerThread>> Start(std::string name, Setup setup, Teardown teardown);

    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;
    ~ListenerThread();

    void Stop();

private:
    ListenerThread() = default;
    void Run(Setup setup, Teardown teardown, std::function<void(Result<void>)> started);

    std::thread _thread;
    // Owned by the thread while it runs; read by Stop to post the quit.
    GMainContext* _context = nullptr;
    GMainLoop* _loop = nullptr;
};

}  // namespace server
