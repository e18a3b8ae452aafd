// Line breaking with a fixed-width measure: every code point is 10 pixels wide, so expectations
// can be written down exactly.
#include <gtest/gtest.h>

#include "render/TextLayout.h"

namespace {

// Steps by the length of each UTF-8 sequence rather than by byte, so "延迟" is six bytes but counts
// as two code points and measures 20. The sequence length has to be at least 1 for the loop to
// end.
int Measure(std::string_view s) {
    int count = 0;
    for (std::size_t i = 0; i < s.size();) {
        i += render::TextLayout::SequenceLength(static_cast<unsigned char>(s[i]));
        ++count;
    }
    return count * 10;
}

// Puts the arguments into the options and passes Measure as the width function. The default
// maxLines of 0 sets no limit: "a\nb\n\nc" below gives four lines.
std::vector<std::string> Lines(std::string_view text, int width, int maxLines = 0, bool wrap = true) {
    render::TextLayoutOptions options;
    options.MaxWidth = width;
    options.MaxLines = maxLines;
    options.Wrap = wrap;
    return render::TextLayout::Lines(text, options, Measure);
}

using V = std::vector<std::string>;

TEST(TextLayout, WrapsAtSpacesBetweenCjkAndAtNewlines) {
    struct Case {
        const char* text;
        int width;
        int maxLines;
        bool wrap;
        V expected;
    };
    // Widths count characters times 10. At 80, "one two" takes 70 and fits, while adding " three"
    // would take 130, so the line breaks there and the space is dropped. A width of 0 leaves the
    // text unwrapped, and empty text still gives one empty line.
    const Case cases[] = {
        {"hello world", 200, 0, true, {"hello world"}},
        {"hello world", 60, 0, true, {"hello", "world"}},
        {"one two three", 80, 0, true, {"one two", "three"}},
        {"延迟镜像练习", 40, 0, true, {"延迟镜像", "练习"}},
        {"开始 play now", 60, 0, true, {"开始", "play", "now"}},
        {"abcdefghij", 40, 0, true, {"abcd", "efgh", "ij"}},
        {"a\nb\n\nc", 100, 0, true, {"a", "b", "", "c"}},
        {"", 100, 0, true, {""}},
        {"hello world", 0, 0, true, {"hello world"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lines(c.text, c.width, c.maxLines, c.wrap), c.expected) << c.text << " width " << c.width;
    }
}

TEST(TextLayout, CutsWithEllipsisWhenLinesRunOut) {
    // Two lines of four characters: the rest is cut and the last line ends in "…" within the width.
    EXPECT_EQ(Lines("延迟镜像练习开始录制", 40, 2), (V{"延迟镜像", "练习开…"}));
    const auto oneLine = Lines("one two three four", 80, 1);
    // Fatal, because the checks below index the first line.
    ASSERT_EQ(oneLine.size(), 1u);
    EXPECT_LE(Measure(oneLine[0]), 80);
    // "one two" is 70 wide and the ellipsis adds 10, which fills the 80 exactly.
    EXPECT_EQ(oneLine[0], "one two…");
}

TEST(TextLayout, SingleLineModeCutsEachParagraph) {
    EXPECT_EQ(Lines("abcdefghij", 50, 0, false), (V{"abcd…"}));
    EXPECT_EQ(Lines("abc", 50, 0, false), (V{"abc"}));
    // A newline still splits the text when wrapping is off, and a paragraph that fits keeps its
    // text without an ellipsis.
    EXPECT_EQ(Lines("abcdefgh\nxy", 50, 0, false), (V{"abcd…", "xy"}));
}

TEST(TextLayout, NoLineIsWiderThanTheRect) {
    const std::string text = "Stepback 延迟镜像 practice with a very_long_identifier_that_must_break and 中文";
    // Runs from 10 to 199 in steps of 7, so most widths are no multiple of 10 and leave a
    // remainder that no character fits.
    for (int width = 10; width <= 200; width += 7) {
        for (const auto& line : Lines(text, width, 3)) EXPECT_LE(Measure(line), width) << line;
    }
}

}  // namespace
