#pragma once
// Paths that scripts use to name nodes: a scene name, "/", then node names from the scene's top
// level down ("Layout/Canvas/Tabs/Profile"). A "**" segment stands for any number of levels
// (also none), "*" for any one node, and "#N" for the N-th child counting from 0 (at the top, the
// N-th top-level node).

#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"

namespace engine {
class Node;
}

namespace app {

class NodePath {
public:
    static engine::Result<NodePath> Parse(std::string_view text);

    const std::string& SceneName() const { return _scene; }
    const std::string& Text() const { return _text; }
    // Every node under `roots` (a scene's top-level nodes in order) that the path names, in tree
    // order (depth first, parents before children), active or not.
    std::vector<engine::Node*> Matches(const std::vector<engine::Node*>& roots) const;

private:
    struct Segment {
        enum class Kind { Name, Index, AnyOne, AnyDepth } Kind = Kind::Name;
        std::string Name;
        int Index = 0;
    };
    bool MatchesChain(const std::vector<const engine::Node*>& chain, const std::vector<int>& indices) const;

    std::string _text;
    std::string _scene;
    std::vector<Segment> _segments;
};

}  // namespace app
