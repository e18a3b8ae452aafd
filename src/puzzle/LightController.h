#pragma once
// The light-and-mirror puzzle: every frame it follows the first touch (grabbing a mirror's handle
// or the whole mirror and dragging it, or drawing a new mirror with two taps on empty space), then
// traces the light's ray from the source through its reflections on the mirrors and draws it as a
// polyline; a ray that reaches the flower makes it bloom until the next level is built. It also
// loads levels and starts the phone's background service from its button.
//
// Geometry is exact: the ray is traced in the puzzle world's own coordinates in double precision,
// each reflection off the hit segment's normal, never off the mirror the ray has just left.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/LineRenderer.h"
#include "engine/Text.h"
#include "engine/Vec2d.h"
#include "engine/Weak.h"
#include "puzzle/LevelData.h"
#include "puzzle/MirrorLine.h"
#include "puzzle/PuzzleNames.h"
#include "shell/Navigation.h"

namespace engine {
class Node;
struct Touch;
}

namespace puzzle {

class LightController : public engine::Behaviour {
public:
    // A touch less than this many pixels above the display's bottom edge is the bottom bar's.
    static constexpr float BottomStripPixels = 100;
    // A ray that meets nothing ends this far from where its last leg began.
    static constexpr double MissLength = 10;

    // Set by the layout.
    engine::Weak<engine::Node> sourceLight;
    std::uint32_t layerMask = PuzzleNames::RayMask;
    int _count = 8;
    engine::Weak<engine::Node> LineRendererObj;
    engine::Weak<engine::Node> MirrorLineTemplate;
    engine::Weak<engine::Node> MirrorLineContainer;
    engine::Weak<engine::Node> Flower;
    std::vector<puzzle::LevelData> LevelDatas;
    int LevelIndex = 0;
    // The world whose coordinates the level, the ray and the mirrors are in.
    engine::Weak<engine::Node> World;
    // A wider, fainter copy of the ray drawn under it (optional).
    engine::Weak<engine::LineRenderer> RayGlow;
    // The level's name in the top bar and the line shown once the flower has bloomed (optional).
    engine::Weak<engine::Text> LevelText;
    engine::Weak<engine::Node> BloomedNotice;
    // The screen's background: touches on it are the puzzle's, touches on anything else in front
    // of the world (the bars and their buttons) are not.
    engine::Weak<engine::Node> Background;

    // Own state.
    engine::Weak<engine::LineRenderer> lineRenderer;
    puzzle::LevelData LevelData;
    std::vector<engine::Weak<MirrorLine>> lineRenderers;
    engine::Weak<MirrorLine> currentLine;
    std::optional<engine::Vec2d> lastPosition;
    bool isMoving = false;
    bool isMovingMirror = false;
    engine::Weak<engine::Node> MovingObj;
    engine::Vec2d startPosition;
    std::vector<engine::Vec2d> points;
    engine::Weak<engine::Node> lastHit;
    engine::Vec2d reflectedDirection;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void LoadBthClicked();
    void LoadLevel(const puzzle::LevelData& level);
    // The level editor's buttons; the app has no editor, so they do nothing.
    void SaveBtnClicked() {}
    void CreateBtnClicked() {}
    void StartService();
    // The bottom bar's level buttons: the level before or after LevelIndex, and the same again.
    void PreviousLevel();
    void NextLevel();
    // Closes the puzzle (its back button and the back key).
    void Close();

    // One leg of the ray from `start` along the unit `direction`, with `count` reflections left.
    void CalculateRay(engine::Vec2d start, engine::Vec2d direction, int count, bool isFirst);
    // The whole ray of this frame, into `points` and the line.
    void TraceRay();
    // Whether the flower has bloomed since the level was built.
    bool IsBloomed() const;

    std::string TypeName() const override { return "LightController"; }

private:
    void BindLevel();
    // False when the touch is in the bottom strip, which ends the frame's work.
    bool HandleTouch();
    void TouchBegan(engine::Vec2 pixels);
    void TouchMoved(engine::Vec2 pixels);
    void TouchEnded(engine::Vec2 pixels);
    void ReleaseGrab();
    MirrorLine* NewMirror();
    engine::Vec2d ToWorld(engine::Vec2 pixels) const;
    bool IsOnControls(engine::Vec2 pixels) const;
    void SetHandleColour(engine::Node& handle, bool grabbed);
    void ShowLevel();

    // The first touch began on the screen's controls: it is theirs until it lifts.
    bool _touchOnControls = false;
    // The pointer whose touch began while the puzzle was watching (-1: none). A touch already down
    // when the puzzle opened, such as the long press that opened it, is not the puzzle's.
    int _ownPointer = -1;
    // The screens below, switched off while the puzzle covers the display.
    shell::Navigation::Covered _covered;
};

}  // namespace puzzle
