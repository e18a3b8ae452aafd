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
#include "support/ScreenUsability.h"

namespace catalogue::testing {
namespace {

using test::support::Display;
using test::support::RectOf;
using test::support::Turned;
using test::support::Upright;
constexpr float Slack = test::support::LayoutSlack;

class CatalogueLayout : public CatalogueTest {
protected:
    void TearDown() override {
        _renderer.reset();
        _target.reset();
        CatalogueTest::TearDown();
    }
    void Restart(Display display) {
        _renderer.reset();
        _target.reset();
        _app.reset();
        shell::MySceneManager::Reset();
        service::CacheStore::ClearMemory();
        _display = display;
        _app = std::make_unique<engine::TestApp>(display.Width, display.Height);
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        _target = std::make_unique<render::OffscreenTarget>(display.Width, display.Height);
        auto text = render::TextRenderer::Create();
        ASSERT_TRUE(text.Ok()) << text.Error();
        _renderer = std::make_unique<render::Renderer>(*_target, std::move(text.Value()));
        _renderer->InstallTextMeasurer(_app->GetApp());
        _app->GetApp().SetRenderCallback([this] { _renderer->DrawFrame(_app->GetApp()); });
        shell::ScreenRegistry::RegisterScreens(_app->Scenes());
        RegisterScenes(*_app);
        shell::ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }
    void Shot(const std::string& name) {
        const char* folder = std::getenv("STEPBACK_LAYOUT_SHOTS");
        if (!folder || !*folder) return;
        auto image = _renderer->Capture();
        ASSERT_TRUE(image.Ok()) << image.Error();
        ASSERT_TRUE(render::PngWriter::Write(std::string(folder) + "/" + name + "-" + _display.Name + ".png", image.Value()));
    }
    void ExpectUsable(engine::Scene& scene, const std::string& what) {
        test::support::UsabilityRules rules;
        rules.ListTitlesMayBeCut = true;
        test::support::ExpectUsable(_app->GetApp(), scene, _display, what, rules);
    }
    void ExpectListUnderTheTabBar(engine::Scene& scene) {
        const engine::Rect list = RectOf(*scene.Find("Canvas/Page/List"));
        EXPECT_NEAR(list.y + list.height, static_cast<float>(_display.Height), Slack);
        EXPECT_GE(scene.Find("Canvas/Page/List/SearchContainer")->Get<engine::HVLayoutGroup>().GetPadding().bottom, 56.0f);
    }

    Display _display = Upright;
    std::unique_ptr<render::OffscreenTarget> _target;
    std::unique_ptr<render::Renderer> _renderer;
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
