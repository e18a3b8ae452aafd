// The base screen and the tab switch: start on "Home" with the loading overlay on the first visit
// only, tabs that stay loaded and keep their state, the refresh of the tab in front, tab looks,
// the front rule for screens and the sign-in screen, the close button.

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "engine/AudioPlayer.h"
#include "engine/Text.h"
#include "shell/LayoutController.h"

namespace shell::testing {
namespace {

// Drives the base screen "Layout" through taps, direct scene loads and the back key, and checks
// which screens are loaded, which one is in front and what the tab bar shows. Tab tests call
// StartApp first, because SwitchTo taps buttons and reads the loading panel inside "Layout".
// MySceneManager::LastScene is the signal that a switch has finished, so the helpers run frames
// until it names the expected screen. That value and the refresh callbacks are static and outlive
// a single app, so the base fixture resets them between tests.
class NavigationTest : public ShellTest {
protected:
    // Loads "Layout" and runs until the first tab switch finished, noting whether the loading
    // overlay was seen while "Home" was not yet loaded.
    void StartApp() {
        App().LoadScene("Layout");
        _overlaySeen = false;
        const bool started = App().RunUntil([&] {
            engine::Node* panel = In("Layout", "Canvas/LoadingPanel");
            // The sighting is latched while frames run, because the panel is hidden again by the
            // time LastScene becomes "Home".
            if (panel && panel->ActiveSelf() && !IsLoaded("Home")) _overlaySeen = true;
            return MySceneManager::LastScene == "Home";
        });
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(started);
    }
    // Taps a tab and runs until the switch completed; returns whether the overlay showed.
    bool SwitchTo(const std::string& tab, const std::string& screen) {
        // Tab and screen names can differ: "Category" opens "Search", "Workout" opens
        // "SelectVideo" and "MessageIcon" opens "Message".
        Click("Layout", "Canvas/TabBar/Tabs/" + tab);
        bool overlay = false;
        const bool done = App().RunUntil([&] {
            if (In("Layout", "Canvas/LoadingPanel")->ActiveSelf()) overlay = true;
            // When the tab in front is tapped again this is true from the start, so the wait alone
            // proves nothing; the extra frame below gives the tap time to take effect.
            return MySceneManager::LastScene == screen;
        });
        EXPECT_TRUE(done) << "switch to " << screen;
        App().Frame();
        return overlay;
    }
    bool _overlaySeen = false;
};

TEST_F(NavigationTest, StartsOnHomeWithTheLoadingOverlayOnlyOnTheFirstVisitOfATab) {
    EXPECT_EQ(MySceneManager::LastScene, "");
    StartApp();
    EXPECT_TRUE(_overlaySeen);
    EXPECT_TRUE(IsLoaded("Home"));
    EXPECT_FALSE(In("Layout", "Canvas/LoadingPanel")->ActiveSelf());
    EXPECT_EQ(MySceneManager::LoadingPanel.Get(), In("Layout", "Canvas/LoadingPanel"));

    // During a first load the tab in front stays the one recorded.
    Click("Layout", "Canvas/TabBar/Tabs/Profile");
    // One frame is enough to show the panel but not to finish the load, so the state in between
    // can be checked.
    App().Frame();
    EXPECT_FALSE(IsLoaded("Profile"));
    EXPECT_TRUE(In("Layout", "Canvas/LoadingPanel")->ActiveSelf());
    EXPECT_EQ(MySceneManager::LastScene, "Home");
    EXPECT_TRUE(App().RunUntil([] { return MySceneManager::LastScene == "Profile"; }));
    EXPECT_FALSE(In("Layout", "Canvas/LoadingPanel")->ActiveSelf());
    // "Home" and "Profile" have both been visited by now, so neither shows the overlay, while
    // "Search" is still on its first visit.
    EXPECT_FALSE(SwitchTo("Home", "Home"));
    EXPECT_FALSE(SwitchTo("Profile", "Profile"));
    EXPECT_TRUE(SwitchTo("Category", "Search"));
}

TEST_F(NavigationTest, TabScreensStayLoadedAndKeepTheirStateWhileTheFrontOneDrawsOnTop) {
    StartApp();
    // Kept to compare addresses later: the same scene object and the surviving child node together
    // show that "Home" was not loaded anew.
    engine::Scene* home = SceneOf("Home");
    // Something the user did on the home screen.
    In("Home", "Canvas")->AddChild("ScrolledTo42");

    SwitchTo("Profile", "Profile");
    EXPECT_EQ(DrawOrderOf("Home"), 0);
    EXPECT_EQ(DrawOrderOf("Profile"), 1);

    SwitchTo("Home", "Home");
    EXPECT_EQ(SceneOf("Home"), home);
    EXPECT_NE(In("Home", "Canvas/ScrolledTo42"), nullptr);
    EXPECT_TRUE(IsLoaded("Profile"));
    EXPECT_EQ(DrawOrderOf("Home"), 1);
    EXPECT_EQ(DrawOrderOf("Profile"), 0);
    int homes = 0;
    // Counts by name over the whole list, since a lookup by name returns one scene and would hide
    // a duplicate.
    for (const auto& scene : App().Scenes().LoadedScenes()) homes += scene->Name() == "Home";
    EXPECT_EQ(homes, 1);
}

TEST_F(NavigationTest, TheTabInFrontRerunsItsRefreshAndThePickerOnlyWhenFlagged) {
    int profileRefreshes = 0;
    int pickerRefreshes = 0;
    // Both callbacks refer to the counters of this test body, and TearDown replaces them with null
    // so that later tests do not call into dead locals.
    MySceneManager::SetRefresh("Profile", [&](engine::Node& canvas) {
        EXPECT_EQ(canvas.Name(), "Canvas");
        ++profileRefreshes;
    });
    MySceneManager::SetRefresh("SelectVideo", [&](engine::Node&) {
        ++pickerRefreshes;
        // The callback lowers the flag itself, so the last check of this test confirms that it
        // ran, not that the manager clears the flag.
        service::Store::IsNeedRefershSelectVideoPage = false;
    });
    StartApp();

    SwitchTo("Profile", "Profile");
    EXPECT_EQ(profileRefreshes, 0);  // a first load binds itself
    SwitchTo("Profile", "Profile");
    EXPECT_EQ(profileRefreshes, 1);
    EXPECT_EQ(DrawOrderOf("Profile"), 1);

    SwitchTo("Workout", "SelectVideo");
    // The first tap loads the picker and the second finds it in front with the flag down, so the
    // count stays 0. Only the third tap, with the flag raised, refreshes it.
    SwitchTo("Workout", "SelectVideo");
    EXPECT_EQ(pickerRefreshes, 0);
    service::Store::IsNeedRefershSelectVideoPage = true;
    SwitchTo("Workout", "SelectVideo");
    EXPECT_EQ(pickerRefreshes, 1);
    EXPECT_FALSE(service::Store::IsNeedRefershSelectVideoPage);
}

TEST_F(NavigationTest, TabLooksFollowTheChosenTabAndUnknownNamesOnlyChangeLooks) {
    StartApp();
    auto looks = [&](const std::string& tab) {
        engine::Node* button = In("Layout", "Canvas/TabBar/Tabs/" + tab);
        // The expected colours come from the controller, so changing them there does not break
        // this check.
        auto& controller = In("Layout", "Main Camera")->Get<LayoutController>();
        const bool active = button->Find("Active")->ActiveSelf();
        const bool inactive = button->Find("Inactive")->ActiveSelf();
        const engine::Color colour = button->Find("Text")->Get<engine::Text>().GetColor();
        // Both icons and the text colour have to agree; a half-applied change gives "mixed" and
        // fails either expectation.
        if (active && !inactive && colour == controller.Selected) return std::string("chosen");
        if (!active && inactive && colour == controller.Normal) return std::string("normal");
        return std::string("mixed");
    };
    EXPECT_EQ(looks("Home"), "chosen");
    for (const char* tab : {"Category", "Workout", "MessageIcon", "Profile"}) EXPECT_EQ(looks(tab), "normal") << tab;

    SwitchTo("MessageIcon", "Message");
    EXPECT_EQ(looks("MessageIcon"), "chosen");
    EXPECT_EQ(looks("Home"), "normal");

    const std::size_t scenes = App().Scenes().LoadedScenes().size();
    // Called directly, as no tab button carries this name. The looks are updated even though no
    // screen matches, so no tab is chosen while LastScene stays "Message".
    In("Layout", "Main Camera")->Get<LayoutController>().TabClick("Nowhere");
    App().Frames(3);
    EXPECT_EQ(App().Scenes().LoadedScenes().size(), scenes);
    EXPECT_EQ(MySceneManager::LastScene, "Message");
    for (const char* tab : {"Home", "Category", "Workout", "MessageIcon", "Profile"}) EXPECT_EQ(looks(tab), "normal");
}

TEST_F(NavigationTest, TheFrontRuleGivesEveryLoadedScreenDrawOrderOneAndOutlivesLayout) {
    StartApp();
    App().LoadScene("ClassDetails");
    EXPECT_EQ(DrawOrderOf("ClassDetails"), 1);
    App().LoadScene("Login");
    // The sign-in screen's root is named "Login", so the default "Canvas" would find nothing and
    // give -1.
    EXPECT_EQ(DrawOrderOf("Login", "Login"), 1);

    // A single load removes "Layout", so the draw order of "yhxy" below cannot come from anything
    // in that screen.
    App().LoadScene("Index", engine::LoadSceneMode::Single);
    App().Frames(2);
    ASSERT_EQ(App().Scenes().SceneCount(), 2);  // "Index" and the first-run "Alert" it opened
    EXPECT_TRUE(IsLoaded("Index"));
    App().UnloadScene("Alert");
    App().LoadScene("yhxy");
    EXPECT_EQ(DrawOrderOf("yhxy"), 1);
}

TEST_F(NavigationTest, CloseButtonsPlayTheClickAndCloseTheirScreen) {
    auto& click = App().Find("click")->Get<engine::AudioPlayer>();
    EXPECT_FALSE(click.Clip().IsEmpty());
    for (const char* screen : {"yhxy", "yszc", "ClassDetails", "DownloadPage"}) {
        App().LoadScene(screen);
        // Taken anew for each screen, because the player belongs to the app and its count keeps
        // growing across the loop.
        const int before = click.PlayCount();
        Click(screen, "Canvas/Page/Top/Back");
        App().Frames(2);
        EXPECT_FALSE(IsLoaded(screen)) << screen;
        EXPECT_EQ(click.PlayCount(), before + 1) << screen;
    }
    // The sign-in placeholder closes itself too, from its own root.
    App().LoadScene("Login");
    Click("Login", "Login/Page/Top/Back");
    App().Frames(2);
    EXPECT_FALSE(IsLoaded("Login"));
}

TEST_F(NavigationTest, TheBackKeyClosesTheFrontOverlayOnePerPressAndLeavesTheTabsAlone) {
    App().Frames(2);
    // The baseline for the last check: three screens are opened below and three presses close
    // them, so a fourth press must leave this count unchanged.
    const int loadedBefore = App().Scenes().SceneCount();
    App().LoadScene("yhxy");
    App().LoadScene("ClassDetails");
    App().Frames(1);

    // "ClassDetails" was loaded last and is in front, so it closes before "yhxy".
    App().PressBack();
    App().Frames(2);
    EXPECT_FALSE(IsLoaded("ClassDetails"));
    EXPECT_TRUE(IsLoaded("yhxy"));

    // Two presses in one frame close one screen each.
    App().LoadScene("Login");
    App().Frames(1);
    App().PressBack();
    // No frame runs between the two presses, so they have to be counted: "Login" goes first, then
    // "yhxy". A mere pressed-or-not state would close just one.
    App().PressBack();
    App().Frames(2);
    EXPECT_FALSE(IsLoaded("Login"));
    EXPECT_FALSE(IsLoaded("yhxy"));

    // With only the tab screens left the key closes nothing.
    App().PressBack();
    App().Frames(2);
    EXPECT_EQ(App().Scenes().SceneCount(), loadedBefore);
}

TEST_F(NavigationTest, EveryScreenOfTheAppIsRegisteredAndLoads) {
    // Registration is checked for the whole list before anything loads, so a missing name is
    // reported by itself.
    for (const std::string& name : ScreenRegistry::ScreenNames()) {
        ASSERT_TRUE(App().Scenes().IsRegistered(name)) << name;
    }
    for (const std::string& name : ScreenRegistry::ScreenNames()) {
        // These two bring up further screens by themselves, "Home" and the first-run "Alert",
        // which the unload at the end of the loop would leave behind.
        if (name == "Layout" || name == "Index") continue;
        App().LoadScene(name);
        engine::Scene* scene = SceneOf(name);
        ASSERT_NE(scene, nullptr) << name;
        EXPECT_NE(scene->FindRoot(name == "Login" ? "Login" : "Canvas"), nullptr) << name;
        App().UnloadScene(name);
    }
}

}  // namespace
}  // namespace shell::testing
