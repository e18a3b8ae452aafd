// Offscreen drawing of a full phone screen (390 x 844 pixels): 300 nodes, 40 text runs and two
// 1280 x 720 video textures that change every frame, as on the practice screen. Reports the
// median time per drawn frame (draw, uploads and present) as frame_median_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Clock.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Text.h"
#include "engine/Texture.h"
#include "render/IconCodepoints.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"

namespace {

using engine::Color;
using engine::Node;

constexpr int DisplayWidth = 390;
constexpr int DisplayHeight = 844;

// Adds a child placed by its top-left corner: with anchor and pivot at zero, x and y count from
// the parent's corner, and the size is not stretched.
Node& Place(Node& parent, const std::string& name, float x, float y, float w, float h) {
    Node& node = parent.AddChild(name);
    node.SetAnchor({0, 0});
    node.SetPivot({0, 0});
    node.SetPosition({x, y});
    node.SetSize({w, h});
    return node;
}

// Member order matters: the app is built on the clock and the renderer on the target, and
// destruction runs in reverse. The scene callback captures this, so a Screen must not be moved or
// copied.
struct Screen {
    engine::ManualClock clock;
    engine::App app{clock};
    render::OffscreenTarget target{DisplayWidth, DisplayHeight};
    std::unique_ptr<render::Renderer> renderer;
    std::shared_ptr<engine::Texture> videos[2];
    // Plain pointers to components owned by the scene's nodes. The first 10 are the bar's icons
    // and the rest the row labels, an order BM_DrawWithChangingText depends on.
    std::vector<engine::Text*> texts;
    int nodes = 0;

    Screen() {
        auto text = render::TextRenderer::Create();
        if (!text) throw std::runtime_error(text.Error());
        renderer = std::make_unique<render::Renderer>(target, std::move(text.Value()));
        renderer->InstallTextMeasurer(app);
        app.SetDisplaySize(DisplayWidth, DisplayHeight);
        // The textures must exist before the scene is built, because Build hands them to the
        // picture nodes.
        for (auto& video : videos) {
            video = engine::Texture::Create(1280, 720);
            video->Fill(40, 80, 120, 255);
        }
        app.Scenes().Register("Bench", [this](engine::Scene& scene) { Build(scene); });
        (void)app.Scenes().LoadScene("Bench");
        // These frames run outside the timed loops, so the work the app does in them is not
        // measured.
        app.RunFrame();
        app.RunFrame();
    }

    // Builds exactly 300 nodes: 2 for canvas and background, 2 videos, the bar with 10 icons, and
    // the list make 16. Then 30 rows with a label take 4 each (136), 54 without take 3 each (298),
    // and the last row has room for one dot.
    void Build(engine::Scene& scene) {
        Node& canvas = scene.CreateRoot("Canvas");
        canvas.AddComponent<engine::Canvas>();
        canvas.AddComponent<engine::CanvasScaler>().SetReferenceResolution({375, 812});
        Node& background = canvas.AddChild("Background");
        background.StretchToParent();
        background.AddComponent<engine::Image>().SetColor(Color::Black());
        nodes = 2;
        // The two pictures: the reference video above, the delayed camera (mirrored) below.
        for (int i = 0; i < 2; ++i) {
            // The upper picture covers y 40 to 251, the lower one 256 to 467, which leaves a gap
            // of 5.
            Node& picture = Place(canvas, "Video" + std::to_string(i), 0, 40.0f + i * 216, 375, 211);
            // A scale of -1 flips around the pivot. Around the left edge it would throw the
            // picture off the screen, so the pivot moves to the centre and the position by half
            // the size: 187.5 is 375 / 2, and 105.5 is 211 / 2.
            if (i == 1) {
                picture.SetPivot({0.5f, 0.5f});
                picture.SetPosition({187.5f, 40 + 216 + 105.5f});
                picture.SetScale({-1, 1});
            }
            picture.AddComponent<engine::Image>().SetTexture(videos[i]);
            ++nodes;
        }
        // A control bar with icons and labels, a settings list of rows, and overlay texts.
        const char* icons[] = {"play_arrow", "pause", "volume_off", "fiber_manual_record", "arrow_back",
                               "videocam", "flip", "rotate_right", "settings", "timer"};
        Node& bar = Place(canvas, "Bar", 0, 480, 375, 56);
        bar.AddComponent<engine::Image>().SetColor(Color::Rgb(28, 28, 30, 0.8f));
        ++nodes;
        for (int i = 0; i < 10; ++i) {
            Node& icon = Place(bar, icons[i], 8.0f + i * 36, 12, 32, 32);
            // The text is the icon's code point in UTF-8, not its name, so it shows as intended
            // only with the icon font switched on below.
            auto& glyph = icon.AddComponent<engine::Text>(render::IconCodepoints::Default().Utf8(icons[i]), 24);
            glyph.SetIconFont(true);
            glyph.SetAlignment(engine::TextAlignment::MiddleCenter);
            texts.push_back(&glyph);
            ++nodes;
        }
        Node& list = Place(canvas, "List", 0, 540, 375, 272);
        // The list is 272 high and rows start every 30, so row 9 (270 to 299) is cut by the mask
        // and row 10 onwards lies wholly outside it.
        list.AddComponent<engine::RectMask>();
        ++nodes;
        const char* labels[] = {"播放速度 1.0x", "播放顺序 循环", "录制类型 屏幕", "对齐方式 居中", "延迟 10s", "镜像 开"};
        int row = 0;
        while (nodes < 300) {
            Node& item = Place(list, "Row" + std::to_string(row), 0, row * 30.0f, 375, 29);
            auto& image = item.AddComponent<engine::Image>();
            image.SetColor(row % 2 ? Color::Rgb(44, 44, 46) : Color::Rgb(28, 28, 30));
            if (row % 5 == 0) image.SetCornerRadius(6);
            ++nodes;
            // Stops at 40 texts, 10 icons and 30 labels. The node count is tested again before
            // each further child, so the total cannot pass 300.
            if (texts.size() < 40 && nodes < 300) {
                Node& label = Place(item, "Label", 12, 0, 240, 29);
                // The row number makes each label a different string, so rows that share a caption
                // still need their own text run.
                auto& t = label.AddComponent<engine::Text>(labels[row % 6] + std::string(" · ") + std::to_string(row), 14);
                texts.push_back(&t);
                ++nodes;
            }
            for (int k = 0; k < 2 && nodes < 300; ++k) {
                Node& dot = Place(item, "Dot" + std::to_string(k), 300.0f + k * 24, 7, 16, 16);
                dot.AddComponent<engine::Image>().SetColor(Color::Rgb(255, 59, 48));
                ++nodes;
            }
            ++row;
        }
    }

    void ChangeVideos(int frame) {
        for (auto& video : videos) {
            // A new picture every frame, as a camera or player delivers it.
            auto pixels = video->MutablePixels();
            const std::size_t line = static_cast<std::size_t>(frame % 720) * 1280 * 4;
            std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(line),
                      pixels.begin() + static_cast<std::ptrdiff_t>(line + 1280 * 4), static_cast<std::uint8_t>(frame));
            video->Apply();
        }
    }
};

// Sorts the caller's list in place and picks by index: of 200 frames, the median is entry 100 and
// the 90th percentile entry 180. An empty list gives no time counters.
void Report(benchmark::State& state, std::vector<double>& ms, const Screen& screen) {
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) state.counters["frame_median_ms"] = ms[ms.size() / 2];
    if (!ms.empty()) state.counters["frame_p90_ms"] = ms[ms.size() * 9 / 10];
    // These figures describe the last drawn frame alone, not a sum or mean over the run.
    state.counters["nodes"] = screen.renderer->LastStats().Nodes;
    state.counters["text_runs"] = screen.renderer->LastStats().TextRuns;
    state.counters["uploads"] = screen.renderer->LastStats().Uploads;
}

// The target case: fixed texts (the cache holds them), two video textures changing every frame.
void BM_DrawPracticeScreen(benchmark::State& state) {
    // The library may call this function several times while it looks for an iteration count. Each
    // call builds its own screen and starts with an empty list, so the counters cover one call
    // only.
    Screen screen;
    std::vector<double> ms;
    int frame = 0;
    for (auto _ : state) {
        screen.ChangeVideos(++frame);
        // Only DrawFrame lies between the two clock readings. The library's own time per iteration
        // also includes ChangeVideos, so it is larger than frame_median_ms.
        const auto start = std::chrono::steady_clock::now();
        screen.renderer->DrawFrame(screen.app);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, ms, screen);
}
// Runs for at least 2 s, so that the median rests on many frames.
BENCHMARK(BM_DrawPracticeScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A harder case: every label changes every frame (counters, timers), so all 30 row texts are
// rasterised again each frame.
void BM_DrawWithChangingText(benchmark::State& state) {
    Screen screen;
    std::vector<double> ms;
    int frame = 0;
    for (auto _ : state) {
        screen.ChangeVideos(++frame);
        // Starts at 10 to leave the icons alone. Frame number and index together make every string
        // new, so no label can be reused from an earlier frame or another row.
        for (std::size_t i = 10; i < screen.texts.size(); ++i) {
            screen.texts[i]->SetContent("倒计时 " + std::to_string(frame) + " · " + std::to_string(i));
        }
        // The strings are set before the clock starts, so building them is not counted, while the
        // drawing work they cause is.
        const auto start = std::chrono::steady_clock::now();
        screen.renderer->DrawFrame(screen.app);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    Report(state, ms, screen);
}
BENCHMARK(BM_DrawWithChangingText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
