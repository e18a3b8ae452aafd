/*
 * Parse splits a path at its slashes into a scene name and a list of segments, refusing malformed
 * text. Matches walks the node trees depth first, keeping the chain of nodes down to the current
 * one with their child indices, and MatchesChain tests that whole chain against the segments. The
 * scene name is only stored; handing in the right scene's roots is up to the caller.
 */
#include "app/NodePath.h"

#include <charconv>

#include "engine/Node.h"

namespace app {

engine::Result<NodePath> NodePath::Parse(std::string_view text) {
    NodePath path;
    path._text = std::string(text);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = text.find('/', start);
        // Empty parts are kept, so "A//B" is refused below instead of being read as "A/B".
        parts.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (parts.size() < 2 || parts[0].empty()) {
        return engine::Failure("path \"" + path._text + "\" must be SCENE/NODE/...");
    }
    path._scene = std::string(parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (part.empty()) return engine::Failure("path \"" + path._text + "\" has an empty segment");
        Segment segment;
        if (part == "**") {
            segment.Kind = Segment::Kind::AnyDepth;
        } else if (part == "*") {
            // A lone "#" is not an index and ends up as a plain node name.
            segment.Kind = Segment::Kind::AnyOne;
        } else if (part.front() == '#' && part.size() > 1) {
            int index = 0;
            auto [p, ec] = std::from_chars(part.data() + 1, part.data() + part.size(), index);
            // from_chars stops at the first character that is no digit, so the end check refuses
            // "#2x"; "#-1" parses and fails the sign test.
            if (ec != std::errc() || p != part.data() + part.size() || index < 0) {
                return engine::Failure("path \"" + path._text + "\": \"" + std::string(part) + "\" is not a child index");
            }
            segment.Kind = Segment::Kind::Index;
            segment.Index = index;
        } else {
            segment.Name = std::string(part);
        }
        path._segments.push_back(std::move(segment));
    }
    if (path._segments.back().Kind == Segment::Kind::AnyDepth) {
        return engine::Failure("path \"" + path._text + "\" cannot end in **");
    }
    return path;
}

bool NodePath::MatchesChain(const std::vector<const engine::Node*>& chain, const std::vector<int>& indices) const {
    // Glob matching of the chain (top-level node first) against the segments; "**" takes zero or
    // more chain elements. can[i][j]: segments from i match chain elements from j.
    const std::size_t n = _segments.size();
    const std::size_t m = chain.size();
    std::vector<std::vector<char>> can(n + 1, std::vector<char>(m + 1, 0));
    can[n][m] = 1;
    // Runs backwards because a cell reads row i + 1 and, for "**", column j + 1 of its own row.
    // With segments "**", "B" and chain X, B: can[2][2] gives can[1][1], that gives can[0][1], and
    // that gives can[0][0], a match.
    for (std::size_t i = n; i-- > 0;) {
        const Segment& s = _segments[i];
        for (std::size_t j = m + 1; j-- > 0;) {
            if (s.Kind == Segment::Kind::AnyDepth) {
                can[i][j] = can[i + 1][j] || (j < m && can[i][j + 1]);
                continue;
            }
            // These kinds each use up one node, so past the chain's end they stay unmatched.
            if (j == m) continue;
            bool here = false;
            switch (s.Kind) {
                case Segment::Kind::Name: here = chain[j]->Name() == s.Name; break;
                case Segment::Kind::Index: here = indices[j] == s.Index; break;
                case Segment::Kind::AnyOne: here = true; break;
                case Segment::Kind::AnyDepth: break;
            }
            can[i][j] = here && can[i + 1][j + 1];
        }
    }
    return can[0][0] != 0;
}

std::vector<engine::Node*> NodePath::Matches(const std::vector<engine::Node*>& roots) const {
    std::vector<engine::Node*> found;
    std::vector<const engine::Node*> chain;
    std::vector<int> indices;
    // Depth first with an explicit chain so each node is tested with its ancestors.
    struct Walker {
        const NodePath& path;
        std::vector<engine::Node*>& found;
        std::vector<const engine::Node*>& chain;
        std::vector<int>& indices;
        void Visit(engine::Node* node, int index) {
            chain.push_back(node);
            indices.push_back(index);
            // One test per visit, so a node is added once even when "**" fits in several ways.
            if (path.MatchesChain(chain, indices)) found.push_back(node);
            for (std::size_t i = 0; i < node->ChildCount(); ++i) Visit(node->Child(i), static_cast<int>(i));
            chain.pop_back();
            indices.pop_back();
        }
    } walker{*this, found, chain, indices};
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // A null root is skipped but still counts, so "#N" stays the position in `roots`.
        if (roots[i]) walker.Visit(roots[i], static_cast<int>(i));
    }
    return found;
}

}  // namespace app
