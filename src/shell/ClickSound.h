#pragma once
// The click sound object: a permanently present node named "click" with an AudioPlayer holding the
// buttons' short click, which every screen's buttons play before they act.

#include <string>

namespace engine {
class App;
class Node;
}

namespace shell {

class ClickSound {
public:
    // Makes the "click" node among the survivors of `app` (once) with the clip at `wavPath`, which
    // is written first when missing. An unwritable path leaves the clip empty: clicks are then
    // counted but silent, and the failure is logged.
    static engine::Node& Install(engine::App& app, const std::string& wavPath);
    // Finds "click" and plays its sound; does nothing when there is no such object.
    static void Play();
};

}  // namespace shell
