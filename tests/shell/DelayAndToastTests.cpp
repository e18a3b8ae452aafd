// The app-wide runner's delayed callbacks and the toast overlay.

#include <gtest/gtest.h>

#include <vector>

#include "ShellTestSupport.h"
#include "engine/Log.h"
#include "engine/Text.h"
#include "shell/AndroidPlugin.h"
#include "shell/FrameTaskManager.h"
#include "shell/Toast.h"
#include "shell/ToastOverlay.h"

namespace shell::testing {
namespace {

// Checks the runner's delayed callbacks and the toast queue against a headless app whose time the
// tests step themselves. The launch in the base fixture installs the runner and the "Toast" root
// before a test body starts, so neither depends on a screen being loaded. Timing tests compare
// clock readings or count calls on both sides of a deadline. One test launches again and another
// drops the app, to see what is left without the usual runner or overlay.
class DelayAndToastTest : public ShellTest {
protected:
    std::string ToastText() {
        engine::Node* toast = App().Find("Toast");
        EXPECT_NE(toast, nullptr);
        // The search also has to reach an inactive bubble: once the last toast is gone the result
        // is "" and not "<no text>".
        auto* text = toast ? toast->GetComponentInChildren<engine::Text>(true) : nullptr;
        return text ? text->Content() : "<no text>";
    }
    // Runs until the toast text changes from `current`; returns how long that took.
    double TimeUntilToastChanges(const std::string& current) {
        const double start = App().Clock().Now();
        // The caller must pass the text now on display, since with any other text the condition
        // already holds and the time comes out near zero. The limit of 20 turns a toast that never
        // changes into a failure.
        EXPECT_TRUE(App().RunUntil([&] { return ToastText() != current; }, 20));
        return App().Clock().Now() - start;
    }
};

TEST_F(DelayAndToastTest, ADelayedCallbackFiresOnceAfterTheAskingScreenWasClosed) {
    App().LoadScene("ClassDetails");
    int calls = 0;
    // Asked from the screen, which then closes.
    FrameTaskManager::Instance().DelayExectutor(1.0f, [&] { ++calls; });
    App().UnloadScene("ClassDetails");
    ASSERT_FALSE(IsLoaded("ClassDetails"));
    // 0.9 of the 1.0 second has passed here, then 1.1, then 3.1: not early, once when due, and not
    // again.
    App().RunFor(0.9);
    EXPECT_EQ(calls, 0);
    App().RunFor(0.2);
    EXPECT_EQ(calls, 1);
    App().RunFor(2);
    EXPECT_EQ(calls, 1);
}

TEST_F(DelayAndToastTest, DelaysRunOnRealTimeWhileTheAppClockIsPausedAndSurviveASingleLoad) {
    int calls = 0;
    FrameTaskManager::Instance().DelayExectutor(0.5f, [&] { ++calls; });
    App().Time().SetTimeScale(0);
    App().LoadScene("Index", engine::LoadSceneMode::Single);
    App().RunFor(0.6);
    EXPECT_EQ(calls, 1);
}

TEST_F(DelayAndToastTest, ThereIsOneRunnerAndASecondOneRemovesItself) {
    FrameTaskManager& first = FrameTaskManager::Instance();
    EXPECT_EQ(&FrameTaskManager::Instance(), &first);
    // The extra runner sits among the survivors, so no screen unload can account for its removal.
    engine::Node& extra = App().Scenes().Survivors().CreateRoot("Extra");
    extra.AddComponent<FrameTaskManager>();
    App().Frames(2);
    EXPECT_EQ(App().Find("Extra"), nullptr);
    EXPECT_EQ(&FrameTaskManager::Instance(), &first);
}

TEST_F(DelayAndToastTest, ARunnerPlacedInAScreenOutlivesItOrGivesWayToTheExistingOne) {
    App().Scenes().Register("WithRunner", [](engine::Scene& scene) {
        scene.CreateRoot("Canvas");
        scene.CreateRoot("Runner").AddComponent<FrameTaskManager>();
    });
    ASSERT_EQ(FrameTaskManager::Existing(), &FrameTaskManager::Instance());
    FrameTaskManager* first = FrameTaskManager::Existing();
    App().LoadScene("WithRunner");
    App().Frames(2);
    EXPECT_EQ(FrameTaskManager::Existing(), first);
    EXPECT_EQ(App().Find("Runner"), nullptr);

    // The new app has a new scene list, so the screen has to be registered again below.
    Launch();
    // Without the app objects' runner, the screen's runner becomes the instance and survives.
    App().Find("FrameTaskManager")->DestroyImmediate();
    // Existing() reports null here instead of creating a runner, which leaves the place free for
    // the screen's own.
    ASSERT_EQ(FrameTaskManager::Existing(), nullptr);
    App().Scenes().Register("WithRunner", [](engine::Scene& scene) {
        scene.CreateRoot("Canvas");
        scene.CreateRoot("Runner").AddComponent<FrameTaskManager>();
    });
    App().LoadScene("WithRunner");
    ASSERT_NE(FrameTaskManager::Existing(), nullptr);
    int calls = 0;
    FrameTaskManager::Instance().DelayExectutor(0.5f, [&] { ++calls; });
    App().UnloadScene("WithRunner");
    App().RunFor(0.6);
    EXPECT_EQ(calls, 1);
    // The runner's whole node has moved to the survivors, which is why the unload did not cancel
    // the delay.
    EXPECT_EQ(App().Scenes().Survivors().FindRoot("Runner"), &FrameTaskManager::Existing()->GetNode());
}

TEST_F(DelayAndToastTest, TwoToastsInARowAreBothShownEachForItsWholeDuration) {
    App().LoadScene("Layout");
    EXPECT_EQ(ToastText(), "");
    Toast::Message("已收藏");
    // Sent before any frame has run, so this message has to wait behind the first instead of
    // replacing it.
    Toast::Message("网络错误");
    EXPECT_EQ(ToastText(), "已收藏");
    const double first = TimeUntilToastChanges("已收藏");
    EXPECT_EQ(ToastText(), "网络错误");
    EXPECT_NEAR(first, ToastOverlay::LongSeconds, 0.05);
    const double second = TimeUntilToastChanges("网络错误");
    EXPECT_NEAR(second, ToastOverlay::LongSeconds, 0.05);
    EXPECT_EQ(ToastText(), "");
    EXPECT_FALSE(App().Find("Toast/Bubble")->ActiveSelf());
}

TEST_F(DelayAndToastTest, TheShortToastLastsAboutTwoSecondsAndTheOverlayDrawsAboveScreens) {
    AndroidPlugin::ShowToast("视频存储成功！");
    EXPECT_EQ(ToastText(), "视频存储成功！");
    EXPECT_NEAR(TimeUntilToastChanges("视频存储成功！"), ToastOverlay::ShortSeconds, 0.05);
    App().LoadScene("ClassDetails");
    EXPECT_GT(App().Find("Toast")->Get<engine::Canvas>().DrawOrder(), DrawOrderOf("ClassDetails"));
}

TEST_F(DelayAndToastTest, AToastWithoutAnAppIsLogged) {
    // Destroying the app takes the overlay with it; TearDown's second reset of the empty pointer
    // does nothing.
    _app.reset();
    std::vector<std::string> lines;
    engine::Log::SetSink([&](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Error) lines.emplace_back(line);
    });
    Toast::Message("保存失败");
    // The sink is taken out before the first ASSERT, which may return early, because it refers to
    // the local vector.
    engine::Log::SetSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(":保存失败"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace shell::testing
