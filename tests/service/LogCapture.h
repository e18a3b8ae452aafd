#pragma once
// Collects the log lines written while it lives, so a test can check what was reported.

#include <string>
#include <vector>

#include "engine/Log.h"

namespace service::testing {

class LogCapture {
public:
    struct Line {
        engine::LogLevel Level;
        std::string Text;
    };

    LogCapture() {
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view text) {
            Lines.push_back({level, std::string(text)});
        });
    }
    ~LogCapture() { engine::Log::SetSink({}); }

    // The first error line that holds every one of `parts`, or "" when there is none.
    template <class... Parts>
    std::string ErrorWith(const Parts&... parts) const {
        for (const Line& line : Lines) {
            if (line.Level != engine::LogLevel::Error) continue;
            if ((... && (line.Text.find(parts) != std::string::npos))) return line.Text;
        }
        return {};
    }

    std::vector<Line> Lines;
};

}  // namespace service::testing
