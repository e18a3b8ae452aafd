#pragma once
// The automation driver's script: one step a line, `#` starts a comment line. Parsing checks every
// step's words and numbers up front, so a typo fails before the app runs, naming the line.
//
//   tap PATH [DX DY]              longpress PATH SECONDS         drag PATH DX DY [SECONDS]
//   pinch PATH FACTOR             type PATH TEXT                 key back
//   wait SECONDS                  frames N                       resize W H
//   expect-text PATH TEXT         expect-active PATH true|false  expect-scene NAME loaded|unloaded
//   screenshot FILE               log TEXT
//   select-video ID               open SCENE                     clipboard TEXT
//   drop FILE                     (FILE dropped on the window, as SDL reports a file dragged there)
//   within SECONDS EXPECT...      (an expect-text, expect-active or expect-scene step that may take
//                                 up to SECONDS of real time to come true: for what waits on the
//                                 world, a download or a decoder, rather than on the app clock)
//
// A tap lands on the centre of PATH, or DX DY units from it; a drag starts on the centre.
// PATH may be written in double quotes when it holds spaces; TEXT and FILE are the rest of the line
// (surrounding double quotes are removed, so leading or trailing spaces can be kept).
//
// select-video makes the service's catalogue video ID the selected video (Store::SelecetedVideo),
// as a tap on its card does, waiting for the catalogue's answer; open loads SCENE on top, as
// --open does at start. Together they open a screen that shows one video without the screens
// that lead to it. clipboard puts TEXT on the system clipboard, as copying a share link in another
// app does.

#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"

namespace app {

enum class StepKind {
    Tap,
    LongPress,
    Drag,
    Pinch,
    Type,
    KeyBack,
    Wait,
    Frames,
    Resize,
    ExpectText,
    ExpectActive,
    ExpectScene,
    Screenshot,
    Log,
    SelectVideo,
    Open,
    Clipboard,
    Drop,
};

struct ScriptStep {
    StepKind Kind = StepKind::Log;
    int Line = 0;            // 1-based line in the script file
    std::string Source;      // the line as written, for messages
    std::string Path;        // node path (input and expectations), scene name, or file
    std::string Text;        // typed or expected text, log text
    double A = 0;            // seconds, dx (drag, tap), factor, width
    double B = 0;            // dy (drag, tap), height
    double C = 0;            // drag seconds
    bool Flag = false;       // expected active / loaded
    int Count = 0;           // frames
    double Within = 0;       // an expectation's grace in real seconds; 0: it holds at once or fails
};

class AutomationScript {
public:
    static engine::Result<AutomationScript> Parse(std::string_view text);
    static engine::Result<AutomationScript> Load(const std::string& path);

    const std::vector<ScriptStep>& Steps() const { return _steps; }
    static std::string_view KindName(StepKind kind);

private:
    std::vector<ScriptStep> _steps;
};

}  // namespace app
