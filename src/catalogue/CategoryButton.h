#pragma once
// A category of a catalogue screen's bar: its name as a caption ("Text") and under it the chosen
// mark ("Image"), a short bar that is fully opaque on the chosen category and fully transparent on
// the others (the screens' SetActiveCategory keeps its colour and sets only its opacity).

#include <string>

namespace engine {
class Button;
class Node;
}  // namespace engine

namespace catalogue {

class CategoryButton {
public:
    // `large`: the home screen's two tabs; otherwise the category browser's smaller bar.
    static engine::Button& Make(engine::Node& parent, std::string name, std::string caption, bool large);
};

}  // namespace catalogue
