/*
 * Checks a pump that dispatches a GLib main context from the calling thread, a bounded amount at a
 * time. Each test makes its own context, keeps the pump in an inner scope so that it is destroyed
 * before the last unref, and attaches sources or calls to see what pumping runs and on which
 * thread.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <thread>

#include "platform/net/GLibMainContextPump.h"

namespace {

TEST(GLibMainContextPump, RunsReadySourcesWithoutBlocking) {
    GMainContext* context = g_main_context_new();
    {
        platform::GLibMainContextPump pump(context);
        ASSERT_TRUE(pump.Acquired());
        EXPECT_EQ(pump.Pump(), 0);  // nothing pending: returns at once

        int calls = 0;
        GSource* idle = g_idle_source_new();
        g_source_set_callback(idle, [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_REMOVE;
        }, &calls, nullptr);
        g_source_attach(idle, context);
        // The context took its own reference at the attach, so dropping ours leaves the source
        // alive until its callback returns G_SOURCE_REMOVE.
        g_source_unref(idle);
        // A timeout far in the future must not make Pump wait for it.
        GSource* later = g_timeout_source_new_seconds(60);
        g_source_set_callback(later, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(later, context);
        const gint64 before = g_get_monotonic_time();
        EXPECT_GE(pump.Pump(), 1);
        // Monotonic time is in microseconds, so the limit is half a second, far below the
        // 60-second timeout.
        EXPECT_LT(g_get_monotonic_time() - before, 500000);
        EXPECT_EQ(calls, 1);
        g_source_destroy(later);
        g_source_unref(later);
    }
    g_main_context_unref(context);
}

TEST(GLibMainContextPump, CallsFromOtherThreadsRunOnThePumpingThread) {
    GMainContext* context = g_main_context_new();
    {
        platform::GLibMainContextPump pump(context);
        struct Shared {
            std::atomic<bool> ran{false};
            std::thread::id ranOn;
        } shared;
        std::thread worker([&] {
            g_main_context_invoke(context, [](gpointer data) -> gboolean {
                auto* s = static_cast<Shared*>(data);
                s->ranOn = std::this_thread::get_id();
                s->ran = true;
                return G_SOURCE_REMOVE;
            }, &shared);
        });
        // Once the worker is joined its invoke has returned, so a flag that is still false means
        // the call was queued.
        worker.join();
        // Because the pump owns the context, the call waited for it instead of running on the worker.
        EXPECT_FALSE(shared.ran);
        for (int i = 0; i < 100 && !shared.ran; ++i) pump.Pump();
        EXPECT_TRUE(shared.ran);
        EXPECT_EQ(shared.ranOn, std::this_thread::get_id());
    }
    g_main_context_unref(context);
}

TEST(GLibMainContextPump, ASourceThatIsAlwaysReadyCannotStallTheFrame) {
    GMainContext* context = g_main_context_new();
    {
        platform::GLibMainContextPump pump(context);
        GSource* busy = g_idle_source_new();
        g_source_set_callback(busy, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(busy, context);
        // The callback returns G_SOURCE_CONTINUE, so the source is ready again after every
        // dispatch and only the cap ends the call.
        EXPECT_EQ(pump.Pump(), platform::GLibMainContextPump::MaxDispatchesPerPump);
        g_source_destroy(busy);
        g_source_unref(busy);
    }
    g_main_context_unref(context);
}

}  // namespace
