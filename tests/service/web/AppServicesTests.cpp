// The one install point of the app's services: installs nest and end in reverse order, and the
// code below the screens that reads them (the request helper's client, the app-wide task runner,
// the response cache's toasts) follows whatever is installed, with its old defaults without one.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Task.h"
#include "engine/TestApp.h"
#include "engine/Wait.h"
#include "platform/http/HttpTestSupport.h"
#include "platform/http/SoupHttp.h"
#include "service/AppServices.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/CacheStore.h"
#include "service/web/WebRequestHelper.h"

namespace service {
namespace {

// Counts the frames it has run until it is stopped with the node that owns it.
engine::Task CountFrames(std::shared_ptr<int> frames) {
    for (;;) {
        ++*frames;
        co_await engine::Wait::NextFrame();
    }
}

TEST(AppServicesTest, InstallsNestAndTheOuterOneComesBack) {
    auto made = platform::SoupHttp::Create({});
    ASSERT_TRUE(made) << made.Error();
    AppServices outer;
    outer.Http = made.Value().get();
    AppServices inner;
    EXPECT_EQ(AppServices::Current(), nullptr);
    {
        const ScopedAppServices installedOuter(outer);
        EXPECT_EQ(AppServices::Current(), &outer);
        EXPECT_EQ(WebRequestHelper::GetHttp(), made.Value().get());
        {
            const ScopedAppServices installedInner(inner);
            EXPECT_EQ(AppServices::Current(), &inner);
            EXPECT_EQ(WebRequestHelper::GetHttp(), nullptr) << "the inner services have no client";
        }
        EXPECT_EQ(AppServices::Current(), &outer);
        // Filled in after installing (as the app does with its screen recorder), it is read as it is now.
        outer.Http = nullptr;
        EXPECT_EQ(WebRequestHelper::GetHttp(), nullptr);
    }
    EXPECT_EQ(AppServices::Current(), nullptr);
}

TEST(AppServicesTest, InstallsThatEndOutOfOrderStopWithHowToFixThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            AppServices first;
            AppServices second;
            auto outer = std::make_unique<ScopedAppServices>(first);
            const ScopedAppServices inner(second);
            outer.reset();
        },
        "reverse order");
}

TEST(AppServicesTest, TheAppWideRunnerIsTheInstalledOneElseASurvivorsNode) {
    engine::TestApp app;
    app.Scenes().Register("Screen", [](engine::Scene& scene) { scene.CreateRoot("Canvas"); });
    app.LoadScene("Screen");

    // Without services the task lives on a survivors' node: unloading every screen keeps it going.
    auto survivorFrames = std::make_shared<int>(0);
    AppTaskRunner::Run(CountFrames(survivorFrames));
    app.RunFor(0.1);
    const int before = *survivorFrames;
    EXPECT_GT(before, 0);
    app.UnloadScene("Screen");
    app.RunFor(0.1);
    EXPECT_GT(*survivorFrames, before);

    // With services installed their runner gets the task and decides where it runs.
    std::vector<engine::Task> handed;
    AppServices services;
    services.RunTask = [&](engine::Task task) { handed.push_back(std::move(task)); };
    {
        const ScopedAppServices installed(services);
        auto frames = std::make_shared<int>(0);
        AppTaskRunner::Run(CountFrames(frames));
        ASSERT_EQ(handed.size(), 1u);
        app.RunFor(0.1);
        EXPECT_EQ(*frames, 0) << "the runner kept the task; nothing else started it";
        engine::Node& owner = app.Scenes().Survivors().CreateRoot("Owner");
        owner.RunTask(std::move(handed[0]));
        app.RunFor(0.1);
        EXPECT_GT(*frames, 0);
        owner.Destroy();
    }
}

TEST(AppServicesTest, CacheToastsGoToTheInstalledSinkElseToTheLog) {
    // The log line leaves out the signed-in user's token, so the Store must know its folder.
    testing_http::TempDirectory dir;
    auto settings = Settings::Defaults();
    ASSERT_TRUE(settings.Set("data_dir", dir.Path() + "/data").Ok());
    Store::Configure(std::move(settings));
    std::vector<std::string> logged;
    engine::Log::SetSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Error) logged.emplace_back(text);
    });
    std::vector<std::string> toasts;
    AppServices services;
    services.Toast = [&](const std::string& text) { toasts.push_back(text); };
    {
        const ScopedAppServices installed(services);
        CacheStore::ShowToast("offline");
    }
    CacheStore::ShowToast("still offline");
    engine::Log::SetSink(nullptr);
    EXPECT_EQ(toasts, std::vector<std::string>{"offline"});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("still offline"), std::string::npos);
}

}  // namespace
}  // namespace service
