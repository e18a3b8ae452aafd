// The first-run tip and the greeting of a new account, the start page's sample cards and level
// switch, and the orientation rule.

#include <gtest/gtest.h>

#include <vector>

#include "ShellTestSupport.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "platform/bridges/OrientationManager.h"
#include "shell/IndexPageData.h"
#include "shell/UICongtroller.h"

namespace shell::testing {
namespace {

using platform::ScreenOrientation;
using platform::ScreenRotation;

// Drives the shell through its scenes by loading one, clicking nodes by path and running frames,
// then checks which scenes are loaded, which cards are active and what the orientation is. Later
// tests also read the sample records directly and work the orientation rule without any clicks.
// Choices pass between scenes through the static members of service::Store, so a test sets these
// before a click or reads them after one. A new Launch separates the stages that must not share a
// running app. Scene changes caused by a click are checked after two frames.
class AlertAndStartPageTest : public ShellTest {
protected:
    // Looks the component up on each call, so no reference is kept across a Launch or a scene
    // change.
    UICongtroller& StartPage() { return In("Index", "Canvas")->Get<UICongtroller>(); }
    // Titles and levels of the shown level cards.
    std::vector<std::string> ShownLevelCards() {
        std::vector<std::string> out;
        // Keeps the container's child order and skips inactive cards, so the result shows both
        // which cards the level switch left visible and their sequence.
        for (const auto& child : In("Index", "Canvas/Page/CategoryContainer")->Children()) {
            if (!child->ActiveSelf()) continue;
            out.push_back(child->Find("Title")->Get<engine::Text>().Content());
        }
        return out;
    }
};

TEST_F(AlertAndStartPageTest, ClosingTheFirstRunTipKeepsItAwayOnTheNextLaunchStartingItDoesNot) {
    App().LoadScene("Index", engine::LoadSceneMode::Single);
    App().Frames(2);
    ASSERT_TRUE(IsLoaded("Alert"));
    // The start button opens practice and leaves the tip pending.
    Click("Alert", "Canvas/Card/StartBtn");
    App().Frames(2);
    EXPECT_TRUE(IsLoaded("DelayCamera"));
    EXPECT_FALSE(IsLoaded("Alert"));
    // The start button of the tip leaves Portrait in place, while the greeting's start button ends
    // in AutoRotation for the same scene.
    EXPECT_EQ(ScreenRotation::Current(), ScreenOrientation::Portrait);

    // The tip has to come back after this launch, which shows that the start button stored no
    // dismissal.
    Launch();
    App().LoadScene("Index", engine::LoadSceneMode::Single);
    App().Frames(2);
    ASSERT_TRUE(IsLoaded("Alert"));
    Click("Alert", "Canvas/Card/CloseBtn");
    App().Frames(2);
    EXPECT_FALSE(IsLoaded("Alert"));
    EXPECT_FALSE(IsLoaded("DelayCamera"));

    Launch();
    // Read before Index loads, so the value can only come from what the close button left behind
    // for the next launch.
    EXPECT_FALSE(service::Store::GetAppData()->NeedShowTip);
    App().LoadScene("Index", engine::LoadSceneMode::Single);
    App().Frames(2);
    EXPECT_TRUE(IsLoaded("Index"));
    EXPECT_FALSE(IsLoaded("Alert"));
}

// Each row of the table gets its own launch, so a scene opened by one case cannot satisfy the
// checks of the next.
TEST_F(AlertAndStartPageTest, TheGreetingStartsThePracticeThatWasAskedForOrOnlyCloses) {
    struct Case {
        service::RedirectFrom from;
        bool videoSelected;
        const char* opened;  // null: nothing opens
    };
    const Case cases[] = {
        {service::RedirectFrom::ClassDetail, true, "DelayCamera"},
        {service::RedirectFrom::ClassDetail, false, "DelayCameraAudio"},
        {service::RedirectFrom::Unknown, true, nullptr},
    };
    for (const Case& c : cases) {
        Launch();
        service::Store::RedirectFrom = c.from;
        // For a ClassDetail request the selected video decides the practice scene: a video leads
        // to DelayCamera, null to DelayCameraAudio. For Unknown it makes no difference, as the
        // third row selects a video and still expects nothing to open.
        service::Store::SelecetedVideo = c.videoSelected ? std::make_shared<service::Video>() : nullptr;
        App().LoadScene("NewUserAlert");
        Click("NewUserAlert", "Canvas/Card/StartBtn");
        App().Frames(2);
        EXPECT_FALSE(IsLoaded("NewUserAlert"));
        // The null test must come first, because building a std::string from a null pointer is
        // undefined. With opened null, this line and the next both expect false.
        EXPECT_EQ(IsLoaded("DelayCamera"), c.opened && std::string(c.opened) == "DelayCamera");
        EXPECT_EQ(IsLoaded("DelayCameraAudio"), c.opened && std::string(c.opened) == "DelayCameraAudio");
        EXPECT_EQ(ScreenRotation::Current(), c.opened ? ScreenOrientation::AutoRotation : ScreenOrientation::Portrait);
    }
    Launch();
    App().LoadScene("NewUserAlert");
    Click("NewUserAlert", "Canvas/Card/CloseBtn");
    App().Frames(2);
    EXPECT_FALSE(IsLoaded("NewUserAlert"));
    // The greeting was loaded without a start page, so a count of 0 proves that closing it opened
    // nothing in its place.
    EXPECT_EQ(App().Scenes().SceneCount(), 0);
}

TEST_F(AlertAndStartPageTest, TheLevelSwitchShowsTwoCardsPerLevel) {
    App().LoadScene("Index", engine::LoadSceneMode::Single);
    using V = std::vector<std::string>;
    // No tab has been clicked yet, so this pins the beginner level as the initial choice.
    EXPECT_EQ(ShownLevelCards(), (V{"全身徒手Tabata", "徒手燃脂Tabata"}));
    Click("Index", "Canvas/Page/LevelTab/Buttons/Medium");
    EXPECT_EQ(ShownLevelCards(), (V{"中级快速燃脂", "有氧 HIIT 训练 "}));
    Click("Index", "Canvas/Page/LevelTab/Buttons/Advance");
    const auto& cards = StartPage().VideoCards();
    // Stops the test here on a wrong count, because the checks below index up to cards[5].
    ASSERT_EQ(cards.size(), 6u);
    // The advanced cards are the separate copies of C and E, not the beginner and medium ones.
    EXPECT_EQ(ShownLevelCards(), (V{"徒手燃脂Tabata", "有氧 HIIT 训练 "}));
    // Titles cannot tell the copies apart: cards 1 and 4 share one title, as do cards 3 and 5.
    // Checking the nodes by index shows which of each pair is visible.
    EXPECT_FALSE(cards[1].second->ActiveSelf());
    EXPECT_FALSE(cards[3].second->ActiveSelf());
    EXPECT_TRUE(cards[4].second->ActiveSelf());
    EXPECT_TRUE(cards[5].second->ActiveSelf());

    engine::Node* advance = In("Index", "Canvas/Page/LevelTab/Buttons/Advance");
    engine::Node* beginner = In("Index", "Canvas/Page/LevelTab/Buttons/Beginner");
    // The selected tab has black text on an opaque image, and the others have white text on a
    // fully transparent one. Both sides are checked because a switch must also reset the tab it
    // leaves.
    EXPECT_EQ(advance->Find("Text")->Get<engine::Text>().GetColor(), engine::Color(0, 0, 0, 1));
    EXPECT_EQ(beginner->Find("Text")->Get<engine::Text>().GetColor(), engine::Color(1, 1, 1, 1));
    EXPECT_EQ(advance->Get<engine::Image>().Alpha(), 1.0f);
    EXPECT_EQ(beginner->Get<engine::Image>().Alpha(), 0.0f);
    Click("Index", "Canvas/Page/LevelTab/Buttons/Beginner");
    EXPECT_EQ(ShownLevelCards(), (V{"全身徒手Tabata", "徒手燃脂Tabata"}));
}

TEST_F(AlertAndStartPageTest, TheRowOfFurtherCardsKeepsItsPlaceholderLastAndCardsOpenTheirDetailPage) {
    App().LoadScene("Index", engine::LoadSceneMode::Single);
    engine::Node* row = In("Index", "Canvas/Page/CardRow/CardContainer");
    std::vector<std::string> titles;
    for (const auto& child : row->Children()) {
        // The placeholder has no Title child, so Find gives null and the node's own name is
        // recorded. That lets one list check the card titles and the placeholder's last position
        // together.
        engine::Node* title = child->Find("Title");
        titles.push_back(title ? title->Get<engine::Text>().Content() : child->Name());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"全身徒手Tabata", "徒手燃脂Tabata", "中级快速燃脂", "有氧 HIIT 训练 ",
                                                "Placeholder"}));
    EXPECT_EQ(row->Child(0)->Find("Description/Text")->Get<engine::Text>().Content(), "4分钟极速燃脂");

    // Removes the first-run tip that comes up with Index, leaving the start page by itself for the
    // click.
    App().UnloadScene("Alert");
    Click("Index", "Canvas/Page/PlanCard");
    App().Frames(2);
    ASSERT_TRUE(IsLoaded("ClassDetails"));
    ASSERT_TRUE(service::Store::SelecetedVideo);
    EXPECT_EQ(service::Store::SelecetedVideo->Title, "全身徒手健身");
    // Clicking the plan card puts the detail page on top of Index, whereas GoToDetailPage below
    // replaces it and leaves a single scene.
    EXPECT_TRUE(IsLoaded("Index"));

    StartPage().GoToDetailPage();
    App().Frames(2);
    EXPECT_EQ(App().Scenes().SceneCount(), 1);
    EXPECT_TRUE(IsLoaded("ClassDetails"));
}

// Passing the host explicitly makes the expected addresses independent of the app settings. The
// last check covers the call without an argument, which takes the host from those settings.
TEST_F(AlertAndStartPageTest, SampleDataHasTheFiveSamplesOnTheSampleFileHost) {
    const IndexPageData data = IndexPageData::Get("https://files.example/video-game/files/");
    EXPECT_EQ(data.Plan.Title, "全身徒手健身");
    EXPECT_EQ(data.Plan.ShortDescription, "5分钟快速燃脂");
    EXPECT_EQ(data.Plan.ImageUrl, "https://files.example/video-game/files/5minFatBurn.jpeg");
    EXPECT_EQ(data.Plan.Url, "https://files.example/video-game/files/5minFatBurn.mp4");
    EXPECT_FALSE(data.Plan.Id.has_value());
    ASSERT_EQ(data.CategoryVideos.size(), 6u);
    // Entries 4 and 5 are the advanced copies, the pair that AdvanceVideos returns.
    EXPECT_EQ(data.CategoryVideos[4].Url, "https://files.example/video-game/files/5minTebata3.mp4");
    EXPECT_EQ(data.CategoryVideos[5].Url, "https://files.example/video-game/files/12minKickingCalories.mp4");
    EXPECT_EQ(data.CategoryVideos[2].ShortDescription, "10分钟快速燃脂");
    EXPECT_EQ(data.BeginnerVideos().size(), 2u);
    EXPECT_EQ(data.MediumVideos().size(), 2u);
    ASSERT_EQ(data.AdvanceVideos().size(), 2u);
    EXPECT_EQ(data.AdvanceVideos()[1].Title, "有氧 HIIT 训练 ");
    ASSERT_EQ(data.Othres.size(), 4u);
    for (const auto& video : data.Othres) EXPECT_EQ(video.Difficulty, service::Difficulty::Beginner);
    EXPECT_EQ(data.Othres[0].ImageUrl, "https://files.example/video-game/files/5minFullbodtTabata.jpeg");
    for (const auto& video : data.CategoryVideos) EXPECT_TRUE(video.Description && video.Description->size() > 40);
    // Fresh records every time: changing one leaves the next Get untouched.
    IndexPageData changed = IndexPageData::Get();
    changed.Plan.Title = "x";
    EXPECT_EQ(IndexPageData::Get().Plan.Title, "全身徒手健身");
    EXPECT_EQ(IndexPageData::Get().Plan.ImageUrl, service::Store::AppSettings().SampleFilesUrl() + "5minFatBurn.jpeg");
}

TEST_F(AlertAndStartPageTest, TheOrientationRuleFreesOnlyDelayCameraWhileAManagerExists) {
    // Without a manager only openers change the orientation.
    App().LoadScene("DelayCamera");
    App().LoadScene("Login");
    EXPECT_EQ(ScreenRotation::Current(), ScreenOrientation::Portrait);
    // Sets free rotation by hand so the next load can show that, with no manager, a scene change
    // does not put Portrait back.
    ScreenRotation::AllowFreeRotation();
    App().LoadScene("Feedback");
    EXPECT_EQ(ScreenRotation::Current(), ScreenOrientation::AutoRotation);

    platform::OrientationManager::CreateInstance();
    EXPECT_EQ(ScreenRotation::Current(), ScreenOrientation::Portrait);  // applied to the screen in front
    // A second call returns the existing instance, so creating the manager repeatedly is harmless
    // to its identity.
    EXPECT_EQ(&platform::OrientationManager::CreateInstance(), platform::OrientationManager::Instance());
    App().Frames(1);
    App().LoadScene("DelayCamera");
    EXPECT_EQ(ScreenRotation::Current(), ScreenOrientation::AutoRotation);
    EXPECT_EQ(App()->Orientation(), engine::OrientationPolicy::AutoRotation);
    App().LoadScene("Login");
    EXPECT_EQ(ScreenRotation::Current(), ScreenOrientation::Portrait);
    // Free rotation is requested first, so Portrait afterwards must come from the manager
    // overruling it. The audio practice scene is not exempt from the rule.
    ScreenRotation::AllowFreeRotation();
    App().LoadScene("DelayCameraAudio");
    EXPECT_EQ(ScreenRotation::Current(), ScreenOrientation::Portrait);
    EXPECT_EQ(App()->Orientation(), engine::OrientationPolicy::Portrait);
}

}  // namespace
}  // namespace shell::testing
