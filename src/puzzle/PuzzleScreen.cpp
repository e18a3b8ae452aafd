#include "puzzle/PuzzleScreen.h"

#include "engine/Animator.h"
#include "engine/Bind.h"
#include "engine/Blossom.h"
#include "engine/Button.h"
#include "engine/CircleCollider2D.h"
#include "engine/EdgeCollider2D.h"
#include "engine/Image.h"
#include "engine/LineRenderer.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "puzzle/FlowerBloom.h"
#include "puzzle/LevelFile.h"
#include "puzzle/LightController.h"
#include "puzzle/MirrorLine.h"
#include "puzzle/PuzzleNames.h"
#include "puzzle/PuzzleTexts.h"
#include "puzzle/PuzzleViewport.h"
#include "shell/ClickSound.h"
#include "ui/Kit.h"

namespace puzzle {
namespace {

namespace Names = PuzzleNames;
namespace Words = PuzzleTexts;

// The world's look, in world units (about 58 reference units each on a phone held upright).
constexpr engine::Color RayColour = engine::Color::Rgb(255, 244, 200);
constexpr engine::Color RayGlowColour = engine::Color::Rgb(255, 236, 170, 0.2f);
constexpr engine::Color MirrorColour = engine::Color::Rgb(170, 215, 255);
constexpr engine::Color LightColour = engine::Color::Rgb(255, 214, 64);
constexpr float BottomBarHeight = 100;

// A disc drawn by an image with round corners; it takes no taps (the puzzle finds its objects with
// colliders).
engine::Image& Disc(engine::Node& parent, const std::string& name, float diameter, engine::Color colour,
                    engine::Vec2 position = {}) {
    engine::Node& node = parent.AddChild(name);
    node.SetAnchor({0.5f, 0.5f});
    node.SetPivot({0.5f, 0.5f});
    node.SetSize({diameter, diameter});
    node.SetPosition(position);
    auto& image = node.AddComponent<engine::Image>();
    image.SetColor(colour);
    image.SetCornerRadius(diameter / 2);
    image.SetRaycastTarget(false);
    return image;
}

engine::Node& WorldNode(engine::Node& parent, const std::string& name) {
    engine::Node& node = parent.AddChild(name);
    node.SetAnchor({0.5f, 0.5f});
    node.SetPivot({0.5f, 0.5f});
    node.SetSize({0, 0});
    return node;
}

engine::LineRenderer& Line(engine::Node& node, float width, engine::Color colour) {
    auto& line = node.AddComponent<engine::LineRenderer>();
    line.SetWidth(width);
    line.SetColor(colour);
    return line;
}

// The template every mirror is copied from: the line, the segment the ray meets (and a finger
// finds within its edge radius), and the two round handles.
engine::Node& BuildMirrorTemplate(engine::Node& world) {
    engine::Node& mirror = WorldNode(world, PuzzleNames::MirrorLinePrefix);
    mirror.SetLayer(PuzzleNames::RayLayer);
    Line(mirror, 0.1f, MirrorColour);
    mirror.AddComponent<engine::EdgeCollider2D>().SetEdgeRadius(0.18f);
    for (const char* end : {PuzzleNames::Start, PuzzleNames::End}) {
        engine::Image& handle = Disc(mirror, end, 0.3f, engine::Color::White());
        handle.GetNode().SetLayer(PuzzleNames::HandleLayer);
        // A finger-sized target around the small visible handle.
        handle.GetNode().AddComponent<engine::CircleCollider2D>().SetRadius(0.36f);
    }
    mirror.AddComponent<MirrorLine>();
    mirror.SetActive(false);
    return mirror;
}

void BuildWorld(engine::Node& canvas, LightController& controller, PuzzleViewport& viewport) {
    engine::Node& world = WorldNode(canvas, Names::World);
    controller.World = &world;
    viewport.World = &world;

    engine::Node& glow = WorldNode(world, Names::RayGlow);
    controller.RayGlow = &Line(glow, 0.24f, RayGlowColour);
    engine::Node& ray = WorldNode(world, Names::LineRendererObj);
    Line(ray, 0.07f, RayColour);
    controller.LineRendererObj = &ray;

    engine::Node& container = WorldNode(world, Names::MirrorLineContainer);
    controller.MirrorLineContainer = &container;
    controller.MirrorLineTemplate = &BuildMirrorTemplate(world);

    engine::Node& flower = WorldNode(world, PuzzleNames::Flower);
    flower.SetLayer(PuzzleNames::RayLayer);
    flower.AddComponent<engine::CircleCollider2D>().SetRadius(0.34f);
    flower.AddComponent<engine::Animator>().SetBool(PuzzleNames::Bloom, false);
    auto& blossom = flower.AddComponent<engine::Blossom>();
    blossom.SetRadius(0.6f);
    blossom.SetPetalCount(6);
    flower.AddComponent<FlowerBloom>();
    controller.Flower = &flower;

    engine::Node& light = WorldNode(world, Names::SourceLight);
    Disc(light, "Halo", 0.9f, LightColour.WithAlpha(0.22f));
    Disc(light, "Core", 0.42f, LightColour);
    // The marker the light shines towards, on its right before the light is turned.
    Disc(light, PuzzleNames::Circle, 0.16f, engine::Color::White(), {0.38f, 0});
    controller.sourceLight = &light;
}

void BuildBars(engine::Node& canvas, LightController& controller, PuzzleViewport& viewport) {
    engine::Node& layout = ui::FullRect(canvas, Names::Layout);
    ui::MakeBox(layout, true);

    engine::Node& top = ui::Row(layout, Names::Top, ui::Box{ui::Gap::Small, {ui::Gap::Tiny, ui::Gap::Large, 0, 0},
                                                      engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(top);
    ui::Fixed(top, -1, ui::Size::TopBar);
    top.AddComponent<engine::Image>().SetColor(ui::Dark::Bar);
    engine::Button& back = ui::IconButton(top, Names::Back, ui::Icons::ArrowBack, ui::Dark::Text);
    back.OnClick.AddListener(&shell::ClickSound::Play);
    back.OnClick.AddListener(engine::Bind(&controller, &LightController::Close));
    engine::Text& title = ui::Label(top, Names::Title, Words::Title,
                                    {ui::FontSize::Title, ui::Dark::Text, engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(title.GetNode());
    engine::Text& level = ui::Label(top, Names::LevelText, Words::LevelCaption(1, 1),
                                    {ui::FontSize::Body, ui::Dark::SecondaryText, engine::TextAlignment::MiddleRight});
    ui::Fixed(level.GetNode(), 96, ui::Size::TopBar);
    controller.LevelText = &level;

    engine::Node& play = layout.AddChild(Names::PlayArea);
    ui::ExpandBoth(play);
    viewport.PlayArea = &play;
    engine::Node& notice = ui::FullRect(play, Names::BloomedNotice, 0, ui::Gap::Large, 0, 0);
    ui::Caption(notice, ui::CaptionName, Words::Bloomed,
                {ui::FontSize::Large, LightColour, engine::TextAlignment::UpperCenter, true});
    notice.SetActive(false);
    controller.BloomedNotice = &notice;

    engine::Node& bottom = ui::Column(layout, Names::Bottom, ui::Box{ui::Gap::Small, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Small, ui::Gap::Small},
                                                                engine::TextAlignment::MiddleCenter});
    ui::ExpandWidth(bottom);
    ui::Fixed(bottom, -1, BottomBarHeight);
    bottom.AddComponent<engine::Image>().SetColor(ui::Dark::Bar);
    engine::Text& hint = ui::Label(bottom, Names::Hint, Words::Hint,
                                   {ui::FontSize::Caption, ui::Dark::SecondaryText, engine::TextAlignment::MiddleCenter});
    ui::ExpandWidth(hint.GetNode());
    engine::Node& buttons = ui::Row(bottom, Names::Buttons, ui::Box{ui::Gap::Small});
    ui::ExpandWidth(buttons);
    struct Action {
        const char* name;
        const char* caption;
        void (LightController::*method)();
    };
    const Action actions[] = {
        {Names::PreviousBtn, Words::Previous, &LightController::PreviousLevel},
        {Names::LoadBtn, Words::Restart, &LightController::LoadBthClicked},
        {Names::NextBtn, Words::Next, &LightController::NextLevel},
        {Names::ServiceBtn, Words::Service, &LightController::StartService},
    };
    for (const Action& action : actions) {
        engine::Button& button = ui::TextButton(buttons, action.name, action.caption, ui::DarkButton());
        ui::ExpandWidth(button.GetNode());
        button.OnClick.AddListener(&shell::ClickSound::Play);
        button.OnClick.AddListener(engine::Bind(&controller, action.method));
    }
}

}  // namespace

void PuzzleScreen::Build(engine::Scene& scene, const std::string& levelFolder) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<LightController>();
    auto& viewport = canvas.AddComponent<PuzzleViewport>();

    // The background takes the taps the world gets, so that none reach the screens below.
    engine::Node& background = ui::Panel(canvas, Names::Background, ui::Dark::Background);
    controller.Background = &background;

    BuildWorld(canvas, controller, viewport);
    BuildBars(canvas, controller, viewport);

    auto levels = LevelFile::ReadFolder(levelFolder);
    for (const std::string& error : levels.Errors) engine::Log::Error("Puzzle level left out: " + error);
    controller.LevelDatas = std::move(levels.Levels);
}

}  // namespace puzzle
