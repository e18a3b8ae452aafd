// The automation driver's input steps against a real app: what the engine sees of a pinch, a drag,
// a long press, a back key and waits on the app clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/AutomationDriver.h"
#include "engine/App.h"
#include "engine/Behaviour.h"
#include "engine/Canvas.h"
#include "engine/Clock.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Text.h"
#include "platform/desktop/SdlClipboard.h"
#include "render/InputRouter.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"

namespace {

// Switches its node's "Late" child on after `Frames` frames.
class LateSwitch : public engine::Behaviour {
public:
    void Update() override {
        if (++seen == Frames) GetNode().Find("Late")->SetActive(true);
    }
    int Frames = 30;
    int seen = 0;
};

// Watches the pointers every frame.
class PointerRecorder : public engine::Behaviour {
public:
    void Update() override {
        const auto& touches = GetApp()->Events().Touches();
        const int count = static_cast<int>(touches.size());
        maxTouches = std::max(maxTouches, count);
        if (count > 0) ++pressedFrames;
        if (count == 1) {
            if (pressedFrames == 1) firstPosition = touches[0].Position;
            lastPosition = touches[0].Position;
        }
        if (count == 2) {
            const float d = engine::Vec2::Distance(touches[0].Position, touches[1].Position);
            if (firstSpread < 0) firstSpread = d;
            lastSpread = d;
        }
    }
    int maxTouches = 0;
    int pressedFrames = 0;
    engine::Vec2 firstPosition;
    engine::Vec2 lastPosition;
    float firstSpread = -1;
    float lastSpread = -1;
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto text = render::TextRenderer::Create();
        ASSERT_TRUE(text.Ok()) << text.Error();
        renderer = std::make_unique<render::Renderer>(target, std::move(text.Value()));
        app.SetDisplaySize(300, 300);
        app.SetRenderCallback([this] { renderer->DrawFrame(app); });
        app.Scenes().Register("S", [this](engine::Scene& scene) {
            engine::Node& canvas = scene.CreateRoot("Canvas");
            canvas.AddComponent<engine::Canvas>();
            engine::Node& area = canvas.AddChild("Area");
            area.SetAnchor({0, 0});
            area.SetPivot({0, 0});
            area.SetPosition({50, 50});
            area.SetSize({200, 200});
            area.AddComponent<engine::Image>();
            recorder = &area.AddComponent<PointerRecorder>();
            area.AddChild("Late").SetActive(false);
            area.AddComponent<LateSwitch>();
        });
        ASSERT_TRUE(static_cast<bool>(app.Scenes().LoadScene("S")));
        Frame();
        Frame();
    }
    void Frame() {
        clock.Advance(1.0 / 60);
        app.RunFrame();
    }
    struct Ending {
        app::AutomationDriver::State State;
        std::string Failure;
        int Frames = 0;
    };
    // Runs a script until it finishes or fails.
    Ending Drive(const std::string& text) {
        auto script = app::AutomationScript::Parse(text);
        EXPECT_TRUE(script.Ok()) << script.Error();
        app::AutomationDriver driver(std::move(script.Value()), app, input, *renderer, {});
        int frames = 0;
        while (driver.BeforeFrame() == app::AutomationDriver::State::Running && frames < 10000) {
            Frame();
            ++frames;
        }
        return {driver.Current(), driver.Failure(), frames};
    }
    // Runs a script to its end; returns the number of frames it took.
    int RunScript(const std::string& text) {
        const Ending ending = Drive(text);
        EXPECT_EQ(ending.State, app::AutomationDriver::State::Finished) << ending.Failure;
        return ending.Frames;
    }

    engine::ManualClock clock;
    engine::App app{clock};
    render::OffscreenTarget target{300, 300};
    std::unique_ptr<render::Renderer> renderer;
    platform::MemoryClipboard clipboard;
    render::InputRouter input{app, &clipboard};
    PointerRecorder* recorder = nullptr;
};

TEST_F(DriverTest, PinchSpreadsTwoFingersByTheFactor) {
    RunScript("pinch S/Canvas/Area 2\n");
    EXPECT_EQ(recorder->maxTouches, 2);
    ASSERT_GT(recorder->firstSpread, 0);
    EXPECT_NEAR(recorder->lastSpread / recorder->firstSpread, 2.0, 0.05);
    EXPECT_EQ(app.Events().TouchCount(), 0);  // both fingers lifted
}

TEST_F(DriverTest, DragMovesFromTheCentreOverItsDuration) {
    RunScript("drag S/Canvas/Area 60 -20 0.5\n");
    EXPECT_EQ(recorder->maxTouches, 1);
    EXPECT_NEAR(recorder->firstPosition.x, 150, 1);
    EXPECT_NEAR(recorder->firstPosition.y, 150, 1);
    EXPECT_NEAR(recorder->lastPosition.x, 210, 1);
    EXPECT_NEAR(recorder->lastPosition.y, 130, 1);
    EXPECT_NEAR(recorder->pressedFrames, 30, 2);  // half a second at 60 frames a second
}

TEST_F(DriverTest, ATapLandsOnTheCentreOrAtItsOffsetInUnits) {
    RunScript("tap S/Canvas/Area\n");
    EXPECT_NEAR(recorder->firstPosition.x, 150, 1);
    EXPECT_NEAR(recorder->firstPosition.y, 150, 1);
    recorder->pressedFrames = 0;
    RunScript("tap S/Canvas/Area 40 -30\n");
    EXPECT_NEAR(recorder->firstPosition.x, 190, 1);
    EXPECT_NEAR(recorder->firstPosition.y, 120, 1);
    EXPECT_EQ(app.Events().TouchCount(), 0);
}

TEST_F(DriverTest, LongPressHoldsForItsSecondsOfAppTime) {
    RunScript("longpress S/Canvas/Area 1\n");
    EXPECT_NEAR(recorder->pressedFrames, 60, 2);
    EXPECT_EQ(app.Events().TouchCount(), 0);
}

TEST_F(DriverTest, SurvivingNodesAreFoundUnderTheirOwnScene) {
    engine::Node& click = app.Scenes().Survivors().CreateRoot("click");
    click.AddComponent<engine::Text>("ok");
    RunScript("expect-text DontDestroyOnLoad/click ok\nexpect-active DontDestroyOnLoad/click true\n");
}

TEST_F(DriverTest, WaitsFollowTheAppClockAndBackIsOneKey) {
    app.Time().SetTimeScale(0.5f);
    const int frames = RunScript("wait 0.5\n");
    EXPECT_NEAR(frames, 60, 2);  // half a second of app time at half speed
    app.Time().SetTimeScale(1);
    int backs = 0;
    app.Events().OnBack.AddListener([&] { ++backs; });
    EXPECT_EQ(RunScript("key back\nframes 5\n"), 6);  // one frame for the key, five more
    EXPECT_EQ(backs, 1);
}

TEST_F(DriverTest, WithinWaitsForAnExpectationUpToItsGraceAndThenFails) {
    // "Late" comes on after half a second (30 frames): a grace of 2 s sees it, at once after.
    const int frames = RunScript("within 2 expect-active S/Canvas/Area/Late true\n");
    EXPECT_NEAR(frames, 30, 3);
    // One that never comes true fails when its grace is over, naming what it found.
    const Ending ending = Drive("within 0.5 expect-text S/Canvas/Area/Late never\n");
    EXPECT_EQ(ending.State, app::AutomationDriver::State::Failed);
    EXPECT_NEAR(ending.Frames, 30, 3);
    EXPECT_NE(ending.Failure.find("within 0.5 expect-text"), std::string::npos) << ending.Failure;
}

}  // namespace
