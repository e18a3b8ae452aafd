#pragma once
// A screen test's app drawn and measured by the real renderer into an offscreen picture, upright
// or turned: the layout tests of every area put it over their own fixture. With
// STEPBACK_LAYOUT_SHOTS set to a folder, `Shot` writes what was measured there as PNG pictures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "render/OffscreenTarget.h"
#include "render/PngWriter.h"
#include "render/Renderer.h"
#include "support/ScreenUsability.h"

namespace test::support {

// `Fixture` is a ScreenServiceTest (its Start and Stop make and end the app's run).
template <class Fixture>
class DrawnScreens : public Fixture {
protected:
    void Start(int width, int height) override {
        Fixture::Start(width, height);
        _display = width == Upright.Width && height == Upright.Height ? Upright : Turned;
        _target = std::make_unique<render::OffscreenTarget>(width, height);
        auto text = render::TextRenderer::Create();
        ASSERT_TRUE(text.Ok()) << text.Error();
        _renderer = std::make_unique<render::Renderer>(*_target, std::move(text.Value()));
        engine::App& app = this->_app->GetApp();
        _renderer->InstallTextMeasurer(app);
        app.SetRenderCallback([this] { _renderer->DrawFrame(this->_app->GetApp()); });
    }
    void Stop() override {
        // The renderer draws the app's scenes, so it goes first.
        _renderer.reset();
        _target.reset();
        Fixture::Stop();
    }
    // A fresh app on `display`.
    void Restart(Display display) { Start(display.Width, display.Height); }

    void Shot(const std::string& name) {
        const char* folder = std::getenv("STEPBACK_LAYOUT_SHOTS");
        if (!folder || !*folder) return;
        auto image = _renderer->Capture();
        ASSERT_TRUE(image.Ok()) << image.Error();
        const std::string path = std::string(folder) + "/" + name + "-" + _display.Name + ".png";
        ASSERT_TRUE(render::PngWriter::Write(path, image.Value())) << path;
    }
    // Every active button and text of `scene` against the display.
    void ExpectUsable(engine::Scene& scene, const std::string& what, UsabilityRules rules = {}) {
        test::support::ExpectUsable(this->_app->GetApp(), scene, _display, what, rules);
    }

    Display _display = Upright;
    std::unique_ptr<render::OffscreenTarget> _target;
    std::unique_ptr<render::Renderer> _renderer;
};

}  // namespace test::support
