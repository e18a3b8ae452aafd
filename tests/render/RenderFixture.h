#pragma once
// A real engine app drawn by the real renderer into an offscreen target of the display's size, on
// a manual clock. Canvases without a scaler use one unit per pixel, so tests can name pixels.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/Clock.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"

namespace rendertest {

class RenderFixture : public ::testing::Test {
protected:
    static constexpr int Width = 200;
    static constexpr int Height = 100;

    void SetUp() override {
        auto text = render::TextRenderer::Create();
        ASSERT_TRUE(text.Ok()) << text.Error();
        ASSERT_TRUE(target.Valid());
        renderer = std::make_unique<render::Renderer>(target, std::move(text.Value()));
        renderer->InstallTextMeasurer(app);
        app.SetDisplaySize(Width, Height);
        app.SetRenderCallback([this] { renderer->DrawFrame(app); });
    }

    // Registers and loads a scene, then runs the frames that activate and draw it.
    void Load(const std::string& name, std::function<void(engine::Scene&)> builder) {
        app.Scenes().Register(name, std::move(builder));
        ASSERT_TRUE(static_cast<bool>(app.Scenes().LoadScene(name)));
        Frame();
        Frame();
    }
    void Frame() {
        clock.Advance(1.0 / 60);
        app.RunFrame();
    }
    render::RgbaImage Pixels() {
        auto image = renderer->Capture();
        EXPECT_TRUE(image.Ok()) << image.Error();
        return image.Ok() ? image.Value() : render::RgbaImage{};
    }
    engine::Node* Find(const std::string& scene, const std::string& path) {
        engine::Scene* s = app.Scenes().GetSceneByName(scene);
        return s ? s->Find(path) : nullptr;
    }

    // A top-level canvas with a full-display background of one colour.
    static engine::Node& MakeCanvas(engine::Scene& scene, int drawOrder, engine::Color background) {
        engine::Node& canvas = scene.CreateRoot("Canvas");
        canvas.AddComponent<engine::Canvas>().SetDrawOrder(drawOrder);
        engine::Node& bg = canvas.AddChild("Background");
        bg.StretchToParent();
        bg.AddComponent<engine::Image>().SetColor(background);
        return canvas;
    }
    // A child placed by its top-left corner, in pixels.
    static engine::Node& Place(engine::Node& parent, const std::string& name, float x, float y, float w, float h) {
        engine::Node& node = parent.AddChild(name);
        node.SetAnchor({0, 0});
        node.SetPivot({0, 0});
        node.SetPosition({x, y});
        node.SetSize({w, h});
        return node;
    }

    static std::uint32_t Rgb(const render::RgbaImage& image, int x, int y) { return image.At(x, y) >> 8; }

    engine::ManualClock clock;
    engine::App app{clock};
    render::OffscreenTarget target{Width, Height};
    std::unique_ptr<render::Renderer> renderer;
};

}  // namespace rendertest
