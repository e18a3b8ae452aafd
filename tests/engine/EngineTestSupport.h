#pragma once
// Small builders shared by the engine tests: a canvas scene, image elements placed by their
// top-left corner in units, and a log capture.

#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace enginetest {

// A node with an Image placed with its top-left corner at `topLeft` (units) in its parent.
inline engine::Node& AddBox(engine::Node& parent, std::string name, engine::Vec2 topLeft, engine::Vec2 size) {
    engine::Node& node = parent.AddChild(std::move(name));
    node.SetAnchor({0, 0});
    node.SetPivot({0, 0});
    node.SetPosition(topLeft);
    node.SetSize(size);
    node.AddComponent<engine::Image>();
    return node;
}

inline engine::Node& AddCanvas(engine::Scene& scene, int drawOrder = 0, std::string name = "Canvas") {
    engine::Node& root = scene.CreateRoot(std::move(name));
    root.AddComponent<engine::Canvas>().SetDrawOrder(drawOrder);
    return root;
}

// Collects log lines while alive.
class LogCapture {
public:
    LogCapture() {
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view line) {
            lines.push_back(std::string(engine::Log::LevelName(level)) + ": " + std::string(line));
        });
    }
    ~LogCapture() { engine::Log::SetSink({}); }
    bool Contains(std::string_view text) const {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::size_t ErrorCount() const {
        std::size_t count = 0;
        for (const auto& line : lines) count += line.rfind("error:", 0) == 0 ? 1 : 0;
        return count;
    }
    std::vector<std::string> lines;
};

}  // namespace enginetest
