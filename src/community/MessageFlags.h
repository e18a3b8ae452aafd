#pragma once
// The one way the message screens reach the tab bar: the loaded base screen "Layout" keeps its
// controller on the top-level object "Main Camera", and asking it to refresh the new-message
// markers is all these screens may do there.

namespace engine {
class App;
}

namespace community {

// Runs UpdateMessageFlagStatus of the tab bar when "Layout" is loaded and has its controller;
// otherwise does nothing.
void RefreshMessageFlags(engine::App* app);

}  // namespace community
