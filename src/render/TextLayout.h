#pragma once
// Line breaking for text drawn into a rect: wraps at spaces and between CJK characters, breaks words
// that are wider than a line, honours "\n", and cuts what does not fit with "…". It only needs a
// function that measures the width of a piece of UTF-8 text, so it is tested without a font.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace render {

struct TextLayoutOptions {
    int MaxWidth = 0;   // pixels; 0 or less means unbounded
    int MaxLines = 0;   // 0 or less means unbounded
    bool Wrap = true;   // false keeps each paragraph on one line and cuts it
};

class TextLayout {
public:
    using Measure = std::function<int(std::string_view)>;
    static constexpr std::string_view Ellipsis = "\xE2\x80\xA6";  // "…"

    static std::vector<std::string> Lines(std::string_view text, const TextLayoutOptions& options,
                                          const Measure& measure);

    // Length in bytes of the UTF-8 sequence that starts with this byte (1 for a stray byte).
    static std::size_t SequenceLength(unsigned char lead);
    // Whether a line may break before or after this code point without a space (CJK and fullwidth).
    static bool BreaksFreely(char32_t codepoint);
};

}  // namespace render
