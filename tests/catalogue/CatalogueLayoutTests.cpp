// The home screen and the category browser as a user sees them, measured and drawn by the real
// renderer, upright and turned (375 x 812 and 812 x 375), with the service's catalogue on
// loopback: every button is a touch target of at least 44 x 44 units, nothing that does not scroll
// lies past the screen's edges, no text is cut short in its own rect (a card's one-line title may
// end in "…"), and the list runs to the display's foot under the tab bar, keeping the bar's height
// free after its last row. With STEPBACK_LAYOUT_SHOTS set to a folder the tests also write the
// frames they measured there as PNG pictures.

#include <cstdlib>

#include "CatalogueTestSupport.h"
#include "catalogue/HomeController.h"
#include "catalogue/SearchController.h"
#include "engine/HVLayoutGroup.h"
#include "render/OffscreenTarget.h"
#include "render/PngWriter.h"
#include "render/Renderer.h"
#include "support/DrawnScreens.h"
#include "support/ScreenUsability.h"

namespace catalogue::testing {
namespace {

using test::support::Display;
using test::support::RectOf;
using test::support::Turned;
using test::support::Upright;
constexpr float Slack = test::support::LayoutSlack;

class CatalogueLayout : public test::support::DrawnScreens<CatalogueTest> {
protected:
    void ExpectUsable(engine::Scene& scene, const std::string& what) {
        test::support::UsabilityRules rules;
        rules.ListTitlesMayBeCut = true;
        DrawnScreens::ExpectUsable(scene, what, rules);
    }
    void ExpectListUnderTheTabBar(engine::Scene& scene) {
        const engine::Rect list = RectOf(*scene.Find("Canvas/Page/List"));
        EXPECT_NEAR(list.y + list.height, static_cast<float>(_display.Height), Slack);
        EXPECT_GE(scene.Find("Canvas/Page/List/SearchContainer")->Get<engine::HVLayoutGroup>().GetPadding().bottom, 56.0f);
    }
};

TEST_F(CatalogueLayout, HomeAndTheCategoryBrowserAreUsableUprightAndTurned) {
    for (const Display display : {Upright, Turned}) {
        Restart(display);
        engine::Scene& home = _app->LoadScene("Home");
        auto& controller = home.Find("Canvas")->Get<HomeController>();
        ASSERT_TRUE(FramesUntil([&] {
            engine::Node* list = In("Home", "Canvas/Page/List/SearchContainer");
            return list && list->ChildCount() > 3 && !controller.Binding() && !In("Home", "Canvas/Page/List/Loading")->ActiveSelf();
        }));
        _app->Frames(3);
        Shot("home");
        ExpectUsable(home, "the home screen");
        ExpectListUnderTheTabBar(home);
        _app->UnloadScene("Home");
        _app->Frame();

        engine::Scene& search = _app->LoadScene("Search");
        auto& browser = search.Find("Canvas")->Get<SearchController>();
        ASSERT_TRUE(FramesUntil([&] {
            return browser.SelectedCategory() && !browser.Binding() && !In("Search", "Canvas/Page/List/Loading")->ActiveSelf();
        }));
        _app->Frames(3);
        Shot("search");
        ExpectUsable(search, "the category browser");
        ExpectListUnderTheTabBar(search);
        browser.ShowMoreCategories();
        _app->Frames(3);
        Shot("search-panel");
        ExpectUsable(search, "the panel of all categories");
        _app->UnloadScene("Search");
        _app->Frame();
    }
}

}  // namespace
}  // namespace catalogue::testing
