/*
 * Turns script text into a list of steps, one per line, and stops at the first line it cannot
 * accept. Load reads a file and hands its text to Parse, which walks a Cursor over each line:
 * first the command word, then the arguments that command takes. The arguments go into the general
 * fields of a step (Path, Text, A, B, C, Count, Flag), whose meaning depends on its Kind. Ranges
 * are checked here, so code that runs the steps can rely on them.
 */
#include "app/AutomationScript.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace app {
namespace {


// A view into the line that owns nothing, so the line must outlive it. Reading shortens `rest`,
// and a copy serves as a bookmark to return to.
struct Cursor {
    std::string_view rest;

    void SkipSpaces() {
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    }
    // Not a pure query: it drops leading spaces, so when it returns false `rest` starts with a
    // visible character. Parse relies on this when it looks for '#'.
    bool AtEnd() {
        SkipSpaces();
        return rest.empty();
    }
    // The next word, or a double-quoted phrase without its quotes.
    bool Word(std::string& out) {
        SkipSpaces();
        if (rest.empty()) return false;
        if (rest.front() == '"') {
            // There is no escape for a quote inside a quoted word. An unclosed quote returns
            // false, and an empty pair succeeds with an empty word, which callers must refuse
            // themselves if they need one.
            const auto close = rest.find('"', 1);
            if (close == std::string_view::npos) return false;
            out = std::string(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
            return true;
        }
        std::size_t end = 0;
        while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
        out = std::string(rest.substr(0, end));
        rest.remove_prefix(end);
        return true;
    }
    // Takes everything left, so the end-of-line check in Parse finds nothing after it.
    std::string Remainder() {
        SkipSpaces();
        std::string_view text = rest;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
        rest = {};
        // Only an outer pair of quotes is removed, after trimming, so quoting keeps spaces at
        // either end. In `say "hi"` the quotes stay, because the text does not start with one.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
        return std::string(text);
    }
};

bool ParseNumber(const std::string& word, double& out) {
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    // std::from_chars does not accept a leading plus sign.
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, out);
    // The whole word must be used up, so "12px" is refused, and so are "inf" and "nan", which
    // from_chars can read. `out` may already have been written when this returns false.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

// Gives the command word that Parse accepts for the kind. "within" is absent because it is a
// prefix and not a kind.
std::string_view AutomationScript::KindName(StepKind kind) {
    switch (kind) {
        case StepKind::Tap: return "tap";
        case StepKind::LongPress: return "longpress";
        case StepKind::Drag: return "drag";
        case StepKind::Pinch: return "pinch";
        case StepKind::Type: return "type";
        case StepKind::KeyBack: return "key";
        case StepKind::Wait: return "wait";
        case StepKind::Frames: return "frames";
        case StepKind::Resize: return "resize";
        case StepKind::ExpectText: return "expect-text";
        case StepKind::ExpectActive: return "expect-active";
        case StepKind::ExpectScene: return "expect-scene";
        case StepKind::Screenshot: return "screenshot";
        case StepKind::Log: return "log";
        case StepKind::SelectVideo: return "select-video";
        case StepKind::Open: return "open";
        case StepKind::Clipboard: return "clipboard";
        case StepKind::Drop: return "drop";
    }
    return "?";
}

engine::Result<AutomationScript> AutomationScript::Parse(std::string_view text) {
    AutomationScript script;
    int lineNumber = 0;
    std::size_t start = 0;
    // Less-or-equal, so that an empty text or the empty piece after a final newline still takes
    // one round and leaves by the break.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Removes the carriage return of files with Windows line ends, which would otherwise show
        // up in the quoted source line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        ++lineNumber;
        Cursor cursor{line};
        // Blank lines and comments are skipped after the line number has been counted, so messages
        // match the file.
        if (cursor.AtEnd() || cursor.rest.front() == '#') {
            if (end == text.size()) break;
            continue;
        }
        const auto fail = [&](const std::string& why) {
            return engine::Failure("script line " + std::to_string(lineNumber) + " (\"" + std::string(line) + "\"): " + why);
        };
        std::string command;
        // The result can be ignored: an unclosed quote leaves the command empty, and it ends as an
        // unknown step.
        cursor.Word(command);
        ScriptStep step;
        step.Line = lineNumber;
        step.Source = std::string(line);
        std::string word;
        const auto needPath = [&](const char* what) -> bool {
            // The second test refuses a quoted empty path, which Word accepts.
            if (!cursor.Word(step.Path) || step.Path.empty()) return false;
            (void)what;
            return true;
        };
        // Uses up the word even when it is not a number. A caller for which the number is optional
        // has to restore the cursor.
        const auto needNumber = [&](double& out) -> bool { return cursor.Word(word) && ParseNumber(word, out); };

        if (command == "within") {
            if (!needNumber(step.Within) || step.Within <= 0 || step.Within > 600)
                return fail("within needs SECONDS (above 0, at most 600) and an expect step");
            // Replaces "within" by the real command, so "within 5 expect-scene Main loaded" goes
            // on through the chain below as expect-scene with the grace already set. If no word
            // follows, the command is still "within" and the next check refuses it.
            cursor.Word(command);
            if (command != "expect-text" && command != "expect-active" && command != "expect-scene")
                return fail("within takes an expect-text, expect-active or expect-scene step");
        }
        if (command == "tap") {
            step.Kind = StepKind::Tap;
            if (!needPath("path")) return fail("tap needs a PATH");
            // An offset is two numbers; anything else after the path is left for the check of extra words.
            const Cursor beforeOffset = cursor;
            // "tap Main/Play 10 20" sets both offsets. Once the first number has been read the
            // second is required.
            if (!cursor.AtEnd() && needNumber(step.A)) {
                if (!needNumber(step.B)) return fail("tap needs PATH [DX DY]");
            } else {
                cursor = beforeOffset;
                // A refused word such as "12px" may have left 12 here, which would shift the tap.
                step.A = 0;
            }
        } else if (command == "longpress") {
            step.Kind = StepKind::LongPress;
            if (!needPath("path") || !needNumber(step.A) || step.A < 0) return fail("longpress needs PATH SECONDS");
        } else if (command == "drag") {
            step.Kind = StepKind::Drag;
            if (!needPath("path") || !needNumber(step.A) || !needNumber(step.B)) return fail("drag needs PATH DX DY [SECONDS]");
            // The default when no duration is given. An explicit 0 is allowed and makes the drag a
            // single move.
            step.C = 0.25;
            if (!cursor.AtEnd() && (!needNumber(step.C) || step.C < 0)) return fail("drag SECONDS must be a number of seconds");
        } else if (command == "pinch") {
            step.Kind = StepKind::Pinch;
            if (!needPath("path") || !needNumber(step.A) || step.A <= 0) return fail("pinch needs PATH FACTOR (above 0)");
        } else if (command == "type") {
            step.Kind = StepKind::Type;
            if (!needPath("path")) return fail("type needs PATH TEXT");
            // May be empty, as the step then only taps the field and types nothing.
            step.Text = cursor.Remainder();
        } else if (command == "key") {
            step.Kind = StepKind::KeyBack;
            if (!cursor.Word(word) || word != "back") return fail("the only key is \"back\"");
        } else if (command == "wait") {
            step.Kind = StepKind::Wait;
            if (!needNumber(step.A) || step.A < 0) return fail("wait needs SECONDS");
        } else if (command == "frames") {
            step.Kind = StepKind::Frames;
            double n = 0;
            // The upper limit keeps the conversion to int in range, and the comparison with floor
            // refuses fractions such as 2.5.
            if (!needNumber(n) || n < 0 || n != std::floor(n) || n > 1e7) return fail("frames needs a whole number N");
            step.Count = static_cast<int>(n);
        } else if (command == "resize") {
            step.Kind = StepKind::Resize;
            // Whole numbers are required because the driver converts both to int, which would
            // silently cut off a fraction.
            if (!needNumber(step.A) || !needNumber(step.B) || step.A < 1 || step.B < 1 || step.A > 16384 || step.B > 16384 ||
                step.A != std::floor(step.A) || step.B != std::floor(step.B)) {
                return fail("resize needs W H in whole pixels (1 to 16384)");
            }
        } else if (command == "expect-text") {
            step.Kind = StepKind::ExpectText;
            if (!needPath("path")) return fail("expect-text needs PATH TEXT");
            // No text after the path is valid and expects the node's text to be empty.
            step.Text = cursor.Remainder();
        } else if (command == "expect-active") {
            step.Kind = StepKind::ExpectActive;
            if (!needPath("path") || !cursor.Word(word) || (word != "true" && word != "false")) {
                return fail("expect-active needs PATH true|false");
            }
            step.Flag = word == "true";
        } else if (command == "expect-scene") {
            step.Kind = StepKind::ExpectScene;
            if (!needPath("name") || !cursor.Word(word) || (word != "loaded" && word != "unloaded")) {
                return fail("expect-scene needs NAME loaded|unloaded");
            }
            step.Flag = word == "loaded";
        } else if (command == "screenshot") {
            step.Kind = StepKind::Screenshot;
            // The rest of the line is the file name, so a name with spaces needs no quotes.
            step.Path = cursor.Remainder();
            if (step.Path.empty()) return fail("screenshot needs FILE");
        } else if (command == "select-video") {
            step.Kind = StepKind::SelectVideo;
            if (!needPath("id")) return fail("select-video needs the ID of a catalogue video");
        } else if (command == "open") {
            step.Kind = StepKind::Open;
            if (!needPath("name")) return fail("open needs a SCENE name");
        } else if (command == "drop") {
            step.Kind = StepKind::Drop;
            step.Path = cursor.Remainder();
            if (step.Path.empty()) return fail("drop needs FILE");
        } else if (command == "log") {
            step.Kind = StepKind::Log;
            step.Text = cursor.Remainder();
        } else if (command == "clipboard") {
            step.Kind = StepKind::Clipboard;
            step.Text = cursor.Remainder();
        } else {
            return fail("unknown step \"" + command + "\"");
        }
        // Catches surplus words for every command that reads a fixed number of arguments: "wait 1
        // 2" fails with unexpected "2".
        if (!cursor.AtEnd()) {
            return fail("unexpected \"" + cursor.Remainder() + "\" at the end");
        }
        script._steps.push_back(std::move(step));
        // The last line had no newline after it, so there is nothing further to read.
        if (end == text.size()) break;
    }
    return script;
}

// Reads the whole file before parsing. An empty file gives a script without steps, not an error.
engine::Result<AutomationScript> AutomationScript::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) return engine::Failure("cannot read the script " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = Parse(buffer.str());
    // Parse knows only line numbers, so the file's path is put in front here.
    if (!parsed) return engine::Failure(path + ": " + parsed.Error());
    return parsed;
}

}  // namespace app
