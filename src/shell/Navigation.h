#pragma once
// What a screen may ask of the app's navigation about the other screens: covering the screens
// below a full-screen screen while it is open (so they stop drawing and taking taps) and giving
// every screen the reference size of a turned display. A screen asks for these by name here
// instead of reaching into other screens' roots and scalers itself.

#include <vector>

#include "engine/Math.h"
#include "engine/Weak.h"

namespace engine {
class App;
class Node;
class Scene;
}  // namespace engine

namespace shell {

class Navigation {
public:
    // What CoverScreensBelow switched off, for UncoverScreensBelow to switch on again.
    using Covered = std::vector<engine::Weak<engine::Node>>;

    // Switches off the camera, canvas and event system roots of every loaded screen under the top
    // one, except `scene` itself, and adds those it switched off to `covered`. Roots that were
    // off already are left alone (and so are not switched on by UncoverScreensBelow).
    static void CoverScreensBelow(engine::App& app, const engine::Scene& scene, Covered& covered);
    // Switches on again what CoverScreensBelow switched off (roots destroyed meanwhile are skipped),
    // and empties `covered`.
    static void UncoverScreensBelow(Covered& covered);

    // Gives the canvas scaler of every active root of every loaded screen this reference size (a
    // display turned to landscape is 375 units high instead of wide).
    static void SetOrientation(engine::App& app, engine::Vec2 referenceSize);
};

}  // namespace shell
