/*
 * Runs the puzzle screen: loading a level builds its mirrors, and each frame then applies the
 * touch and retraces the ray. A press grabs what lies under it, moves drag it, and a release lets
 * go or, with nothing grabbed, places one end of a new mirror. Mirrors change through MirrorLine,
 * whose colliders the ray is then cast against, so touch handling must come before tracing. The
 * flower's Bloom flag is the only record of success: tracing sets it, and only building a level
 * clears it. Nodes and components are held by weak references and looked up again at each use.
 */
#include "puzzle/LightController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Animator.h"
#include "engine/App.h"
#include "engine/Collider2D.h"
#include "engine/EventSystem.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Physics2D.h"
#include "engine/Scene.h"
#include "platform/bridges/BackgroundServicePlugin.h"
#include "puzzle/PuzzleTexts.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"

namespace puzzle {
namespace {

bool IsHandle(const engine::Node& node) {
    return node.Name() == PuzzleNames::Start || node.Name() == PuzzleNames::End;
}

// The prefix also fits the name MirrorLineContainer, so TouchBegan asks this only of nodes that
// own a collider under the finger.
bool IsMirror(const engine::Node& node) { return node.Name().starts_with(PuzzleNames::MirrorLinePrefix); }

}  // namespace

void LightController::Start() {
    // The puzzle covers the whole display: the screens below need not draw or take taps meanwhile.
    if (const engine::Scene* scene = GetNode().GetScene()) shell::Navigation::CoverScreensBelow(*GetApp(), *scene, _covered);
    if (engine::Node* line = LineRendererObj.Get()) lineRenderer = line->GetComponent<engine::LineRenderer>();
    // The screen opens on the level LevelIndex names, ready to play.
    LoadBthClicked();
}

// _covered carries what Start switched off, so the same object must be handed back here.
void LightController::OnDestroy() { shell::Navigation::UncoverScreensBelow(_covered); }

void LightController::Update() {
    // The back key is handled first, and the frame ends there: no touch or ray work follows once
    // the screen has been asked to close.
    if (GetApp()->Events().BackPressedThisFrame()) {
        Close();
        return;
    }
    // A touch in the bottom strip skips the rest, so the ray last drawn stays on screen.
    if (!HandleTouch()) return;
    TraceRay();
    if (engine::Node* notice = BloomedNotice.Get()) notice->SetActive(IsBloomed());
}

// --- Levels -----------------------------------------------------------------------------------

void LightController::LoadBthClicked() {
    // With a bad index the level already on screen stays as it is; only the caption is refreshed.
    if (LevelIndex < 0 || LevelIndex >= static_cast<int>(LevelDatas.size())) {
        engine::Log::Warning("LightController: no level " + std::to_string(LevelIndex) + " (there are " +
                             std::to_string(LevelDatas.size()) + ")");
        ShowLevel();
        return;
    }
    LoadLevel(LevelDatas[static_cast<std::size_t>(LevelIndex)]);
}

void LightController::LoadLevel(const puzzle::LevelData& level) {
    // The level is copied, so later changes to the caller's record do not reach the one in play.
    LevelData = level;
    BindLevel();
    ShowLevel();
}

void LightController::PreviousLevel() {
    if (LevelIndex <= 0) return;
    --LevelIndex;
    LoadBthClicked();
}

void LightController::NextLevel() {
    // With three levels, index 2 gives 3 >= 3 and stays. An empty list stops here too, since 1 >=
    // 0.
    if (LevelIndex + 1 >= static_cast<int>(LevelDatas.size())) return;
    ++LevelIndex;
    LoadBthClicked();
}

void LightController::BindLevel() {
    for (auto& mirror : lineRenderers) {
        // The reference is empty if the mirror's node is already gone, and such a mirror is
        // skipped.
        if (MirrorLine* line = mirror.Get()) engine::DestroyImmediate(&line->GetNode());
    }
    lineRenderers.clear();
    // A mirror half drawn or a handle held went with the old level's mirrors: the next tap starts
    // a new mirror instead of finishing one that no longer exists.
    lastPosition.reset();
    currentLine.Reset();
    isMoving = false;
    isMovingMirror = false;
    MovingObj.Reset();
    if (engine::Node* flower = Flower.Get()) {
        // Nothing else lowers this flag, so without this line a new level would open already
        // bloomed.
        if (auto* animator = flower->GetComponent<engine::Animator>()) animator->SetBool(PuzzleNames::Bloom, false);
    }
    if (LevelData.MirrorLines.empty()) return;
    if (engine::Node* light = sourceLight.Get()) {
        light->SetPosition(LevelData.LightPosition.XY().ToFloat());
        light->SetRotation(static_cast<float>(LevelData.LightRotation.ZAngleDegrees()));
    }
    if (engine::Node* flower = Flower.Get()) flower->SetPosition(LevelData.TargetPosition.XY().ToFloat());
    for (const MirrorLineData& data : LevelData.MirrorLines) {
        MirrorLine* mirror = NewMirror();
        if (!mirror) return;
        mirror->SetPosition(data.Start.XY(), data.End.XY());
    }
}

MirrorLine* LightController::NewMirror() {
    engine::Node* original = MirrorLineTemplate.Get();
    engine::Node* container = MirrorLineContainer.Get();
    ENGINE_ASSERT(original && container, "LightController: set MirrorLineTemplate and MirrorLineContainer in the layout");
    engine::Node& copy = engine::Instantiate(*original, *container);
    copy.SetActive(true);
    auto* mirror = copy.GetComponent<MirrorLine>();
    ENGINE_ASSERT(mirror, "LightController: the mirror template needs a MirrorLine component");
    // The copy draws with its own line, not the template's.
    mirror->lineRenderer = copy.GetComponent<engine::LineRenderer>();
    // Level mirrors and player-drawn ones both enter this list, which is how BindLevel finds and
    // removes them all.
    lineRenderers.emplace_back(mirror);
    return mirror;
}

void LightController::ShowLevel() {
    engine::Text* text = LevelText.Get();
    if (!text) return;
    if (LevelDatas.empty()) {
        text->SetContent(PuzzleTexts::NoLevels);
        return;
    }
    // Captions count from 1: index 0 of five levels is shown as level 1 of 5.
    text->SetContent(PuzzleTexts::LevelCaption(LevelIndex + 1, static_cast<int>(LevelDatas.size())));
}

void LightController::StartService() { platform::BackgroundServicePlugin::StartService(); }

void LightController::Close() { shell::Screens::Close(shell::ScreenNames::Puzzle); }

bool LightController::IsBloomed() const {
    const engine::Node* flower = Flower.Get();
    const auto* animator = flower ? flower->GetComponent<engine::Animator>() : nullptr;
    return animator && animator->GetBool(PuzzleNames::Bloom);
}

// --- Touches ----------------------------------------------------------------------------------

engine::Vec2d LightController::ToWorld(engine::Vec2 pixels) const {
    // A finger that slides off the display keeps its mirror on it.
    const engine::Vec2 display = GetApp()->DisplaySize();
    // Clamping happens in pixels, before the change to world coordinates, because the display's
    // edges are known only there.
    pixels = {std::clamp(pixels.x, 0.0f, display.x), std::clamp(pixels.y, 0.0f, display.y)};
    const engine::Node* world = World.Get();
    if (!world) return engine::Vec2d(pixels);
    return engine::Vec2d(world->WorldToLocal().Apply(pixels));
}

bool LightController::IsOnControls(engine::Vec2 pixels) const {
    const engine::Node* hit = GetApp()->Events().HitTest(pixels);
    // Hitting nothing at all counts as the puzzle's own area, as does hitting the background.
    return hit && hit != Background.Get();
}

bool LightController::HandleTouch() {
    const auto& touches = GetApp()->Events().FrameTouches();
    // No touch still returns true: the ray is traced on every frame without a touch.
    if (touches.empty()) return true;
    const engine::Touch& touch = touches.front();
    const bool ends = touch.Phase == engine::TouchPhase::Ended || touch.Phase == engine::TouchPhase::Canceled;
    // Pixel y grows downwards. On a display 1920 high, y = 1850 leaves 70 and is in the strip,
    // while y = 1820 leaves exactly 100 and is not.
    if (GetApp()->DisplaySize().y - touch.Position.y < BottomStripPixels) {
        // The strip neither drags nor draws, but a finger lifted there lets go of what it held.
        if (ends) {
            ReleaseGrab();
            _touchOnControls = false;
            _ownPointer = -1;
        }
        return false;
    }
    if (touch.Phase == engine::TouchPhase::Began) {
        _ownPointer = touch.PointerId;
        // Judged by where the finger went down, not where it is now, and kept for the whole
        // gesture: a press on a button that slides onto the world never grabs or draws.
        _touchOnControls = IsOnControls(touch.PressPosition);
    }
    if (touch.PointerId != _ownPointer) return true;
    // Ownership ends now, but the release itself is still handled below.
    if (ends) _ownPointer = -1;
    if (_touchOnControls) {
        if (ends) _touchOnControls = false;
        return true;
    }
    switch (touch.Phase) {
        case engine::TouchPhase::Began:
            TouchBegan(touch.PressPosition);
            // Moves within the frame it went down in are a drag step of their own.
            if (touch.Position != touch.PressPosition) TouchMoved(touch.Position);
            break;
        case engine::TouchPhase::Moved: TouchMoved(touch.Position); break;
        case engine::TouchPhase::Stationary: break;
        case engine::TouchPhase::Ended: TouchEnded(touch.Position); break;
        // A touch the platform lost lets go of what it held and draws nothing.
        case engine::TouchPhase::Canceled: ReleaseGrab(); break;
    }
    return true;
}

// Decides what this gesture will do. With no handle or mirror under the finger both flags stay
// false, and TouchEnded then treats the release as a drawing tap. A mirror waiting for its second
// point is left waiting.
void LightController::TouchBegan(engine::Vec2 pixels) {
    // A grab whose release never came (its finger lifted where the puzzle does not look) ends now.
    ReleaseGrab();
    const engine::Vec2d p = ToWorld(pixels);
    // The first drag step is measured from here.
    startPosition = p;
    const auto colliders = engine::Physics2D::OverlapPointAll(*GetApp(), pixels);
    // Handles are searched in a pass of their own before mirrors, since a handle sits on the end
    // of its mirror and one point can touch both. In a single pass, the order of the colliders
    // would decide which was grabbed.
    for (engine::Collider2D* collider : colliders) {
        engine::Node& node = collider->GetNode();
        if (!IsHandle(node)) continue;
        MovingObj = &node;
        SetHandleColour(node, true);
        isMoving = true;
        return;
    }
    for (engine::Collider2D* collider : colliders) {
        engine::Node& node = collider->GetNode();
        if (!IsMirror(node)) continue;
        MovingObj = &node;
        isMovingMirror = true;
        return;
    }
}

void LightController::TouchMoved(engine::Vec2 pixels) {
    const engine::Vec2d p = ToWorld(pixels);
    engine::Node* moving = MovingObj.Get();
    engine::Node* mirror = nullptr;
    if (moving && isMovingMirror) mirror = moving;
    else if (moving && isMoving) mirror = moving->Parent();
    if (mirror) {
        if (auto* line = mirror->GetComponent<MirrorLine>()) line->SetPosition(startPosition, p, *moving);
    }
    // Each step starts where the last one ended. A finger going from 2 to 5 to 6 moves a mirror by
    // 3 and then 1; measured from the press, the second step would add 4 again.
    startPosition = p;
}

void LightController::TouchEnded(engine::Vec2 pixels) {
    const engine::Vec2d p = ToWorld(pixels);
    // The cases are tried in this order so that letting go of something held never places a point.
    // A mirror may therefore be dragged between the two taps that draw another one. Tap points are
    // taken where the finger lifts.
    if (isMoving) {
        ReleaseGrab();
    } else if (isMovingMirror) {
        isMovingMirror = false;
    } else if (lastPosition) {
        if (MirrorLine* line = currentLine.Get()) line->SetSEndPoint(p);
        // Cleared even when the half-drawn mirror is gone, so the next tap starts a new one.
        lastPosition.reset();
    } else {
        MirrorLine* line = NewMirror();
        currentLine = line;
        line->SetStartPoint(p);
        lastPosition = p;
    }
}

void LightController::ReleaseGrab() {
    if (isMoving) {
        // Only handles change colour when grabbed, so a whole mirror needs nothing restored. The
        // flags alone say whether something is held; MovingObj keeps its old value.
        if (engine::Node* handle = MovingObj.Get()) SetHandleColour(*handle, false);
    }
    isMoving = false;
    isMovingMirror = false;
}

void LightController::SetHandleColour(engine::Node& handle, bool grabbed) {
    if (auto* sprite = handle.GetComponent<engine::Image>())
        sprite->SetColor(grabbed ? engine::Color{1, 0, 0, 1} : engine::Color{1, 1, 1, 1});
}

// --- The ray ----------------------------------------------------------------------------------

void LightController::TraceRay() {
    // Without this, the first leg would ignore the object the previous frame's ray hit last.
    lastHit.Reset();
    points.clear();
    const engine::Node* world = World.Get();
    const engine::Node* light = sourceLight.Get();
    const engine::Node* circle = light ? light->Find(PuzzleNames::Circle) : nullptr;
    // If any of these nodes is missing, `points` stays empty, and handing that on below wipes the
    // old ray instead of leaving it on screen.
    if (world && light && circle) {
        const engine::Vec2d from = engine::Physics2D::PointIn(*world, *light);
        const engine::Vec2d marker = engine::Physics2D::PointIn(*world, *circle);
        points.push_back(marker);
        // The light's centre and its marker give the direction, so turning the light turns the
        // ray. The cast starts at the centre, but the drawn line starts at the marker.
        CalculateRay(from, (marker - from).Normalized(), _count, true);
    }
    std::vector<engine::Vec2> drawn;
    drawn.reserve(points.size());
    for (const engine::Vec2d& p : points) drawn.push_back(p.ToFloat());
    // The glow must come first: the next line moves `drawn` away.
    if (auto* glow = RayGlow.Get()) glow->SetPoints(drawn);
    if (auto* line = lineRenderer.Get()) line->SetPoints(std::move(drawn));
}

// Adds one point to `points` per leg and calls itself for the next. The first leg has `count`
// reflections left, so a count of 8 allows nine legs, and with the marker at most ten points.
void LightController::CalculateRay(engine::Vec2d start, engine::Vec2d direction, int count, bool isFirst) {
    (void)isFirst;
    const engine::Node* world = World.Get();
    if (!world) return;
    const auto hits = engine::Physics2D::RaycastAllIn(*GetApp(), *world, start, direction,
                                                      std::numeric_limits<double>::infinity(), layerMask);
    for (const auto& hit : hits) {
        engine::Node* object = hit.GetNode();
        // A leg starts on the mirror it has just left, so that mirror can be hit again at once;
        // skipping it keeps the ray from being caught there. Two hits in a row on one object are
        // thus never counted.
        if (!object || object == lastHit.Get()) continue;
        lastHit = object;
        points.push_back(hit.point);
        // For example, direction (0.6, -0.8) off a normal of (0, 1) becomes (0.6, 0.8).
        reflectedDirection = engine::Physics2D::Reflect(direction, hit.normal);
        // The flower blooms whenever the ray reaches it, on its last allowed leg too.
        if (object->Name() == PuzzleNames::Flower) {
            if (auto* animator = object->GetComponent<engine::Animator>()) animator->SetBool(PuzzleNames::Bloom, true);
            return;
        }
        if (count <= 0) return;
        CalculateRay(hit.point, reflectedDirection, count - 1, false);
        return;
    }
    // Reached when every hit was skipped or there was none. From (1, 2) heading (0, 1) the ray
    // ends at (1, 12).
    points.push_back(start + direction * MissLength);
}

}  // namespace puzzle
