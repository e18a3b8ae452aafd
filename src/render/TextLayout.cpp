/*
 * Breaks UTF-8 text into the lines that are drawn in a rect. Lines() has Pieces() split the text
 * into units, then packs them greedily: it measures the line with the next unit added and ends the
 * line when that is too wide. FitPrefix() cuts by width, both for units wider than a whole line
 * and for lines that end in an ellipsis. No state is kept between calls, and trailing spaces never
 * count towards a line's width.
 */
#include "render/TextLayout.h"

namespace render {
namespace {

struct Piece {
    std::string Text;   // the unit itself, with trailing spaces for words
    bool Newline = false;
};

// Keeps the payload bits of the lead byte and appends six bits per following byte. For E4 B8 AD,
// length 3, the mask 0x0F leaves 4, then 0x138, then 0x4E2D. `length` must come from
// SequenceLength(), cut to the bytes that are left.
char32_t Decode(std::string_view s, std::size_t at, std::size_t length) {
    const auto b0 = static_cast<unsigned char>(s[at]);
    if (length == 1) return b0;
    char32_t cp = b0 & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length && at + i < s.size(); ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    }
    return cp;
}

// Splits a paragraph into units a line may break between: words (with their trailing spaces) and
// single CJK characters.
std::vector<Piece> Pieces(std::string_view text) {
    // "ab cd" followed by one CJK character gives "ab ", "cd" and that character. A newline
    // becomes a piece of its own, so "\n\n" yields two of them.
    std::vector<Piece> pieces;
    std::string word;
    bool wordHasSpace = false;
    auto flush = [&] {
        if (!word.empty()) pieces.push_back({word, false});
        word.clear();
        wordHasSpace = false;
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = std::min(TextLayout::SequenceLength(static_cast<unsigned char>(text[i])),
                                            text.size() - i);
        const std::string_view unit = text.substr(i, length);
        const char32_t cp = Decode(text, i, length);
        i += length;
        if (cp == '\n') {
            flush();
            pieces.push_back({"", true});
        } else if (cp == ' ' || cp == '\t') {
            // A tab is stored as one space, so TrimRight() only has to look for spaces.
            word += ' ';
            wordHasSpace = true;
        } else if (TextLayout::BreaksFreely(cp)) {
            flush();
            pieces.push_back({std::string(unit), false});
        } else {
            // The word ends at the first character after its spaces, not at the first space, so "a
            // b" gives "a  " and "b" and no spaces are lost inside a line.
            if (wordHasSpace) flush();
            word += unit;
        }
    }
    flush();
    return pieces;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The longest prefix of `text` (on character boundaries) that fits `width` together with `suffix`.
std::string FitPrefix(std::string_view text, std::string_view suffix, int width, const TextLayout::Measure& measure) {
    // Grows the prefix one character at a time and stops at the first that is too wide. The result
    // is empty when not even one character fits, which callers must handle.
    std::string best;
    std::string candidate;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = std::min(TextLayout::SequenceLength(static_cast<unsigned char>(text[i])),
                                            text.size() - i);
        candidate.append(text.substr(i, length));
        i += length;
        if (measure(std::string(TrimRight(candidate)) + std::string(suffix)) > width) break;
        best = candidate;
    }
    return best;
}

}  // namespace

std::size_t TextLayout::SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte counts as one byte, so loops that step by this length always
    // advance.
    return 1;
}

bool TextLayout::BreaksFreely(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) ||   // CJK radicals, kana, unified ideographs, punctuation
           (cp >= 0xAC00 && cp <= 0xD7AF) ||   // Hangul
           (cp >= 0xF900 && cp <= 0xFAFF) ||   // compatibility ideographs
           (cp >= 0xFE30 && cp <= 0xFE4F) ||   // CJK compatibility forms
           (cp >= 0xFF00 && cp <= 0xFFEF) ||   // fullwidth forms
           (cp >= 0xE000 && cp <= 0xF8FF) ||   // private use (icon glyphs)
           (cp >= 0x20000 && cp <= 0x3FFFF);
}

std::vector<std::string> TextLayout::Lines(std::string_view text, const TextLayoutOptions& options,
                                           const Measure& measure) {
    const bool bounded = options.MaxWidth > 0;
    const auto fits = [&](std::string_view s) { return !bounded || measure(TrimRight(s)) <= options.MaxWidth; };

    std::vector<std::string> lines;
    bool cut = false;
    std::string line;
    // True once the current line has received a piece since the last break. It tells an unfinished
    // line from one already closed by a newline: "a\n" gives one line, "a\n\nb" gives three.
    bool lineOpen = false;
    auto finishLine = [&] {
        lines.emplace_back(TrimRight(line));
        line.clear();
        lineOpen = false;
    };

    for (const Piece& piece : Pieces(text)) {
        if (piece.Newline) {
            finishLine();
            continue;
        }
        lineOpen = true;
        if (fits(line + piece.Text)) {
            line += piece.Text;
            continue;
        }
        if (!options.Wrap) {
            // One line per paragraph: the rest of this paragraph is cut.
            line += piece.Text;
            cut = true;
            continue;
        }
        // With 10 pixels per character and a width of 50, "hello world" closes "hello" here and
        // carries "world" on. A line of nothing but spaces is dropped instead of being emitted
        // blank.
        if (!TrimRight(line).empty()) finishLine();
        lineOpen = true;
        // A unit wider than the whole line is broken between characters.
        std::string rest = piece.Text;
        while (!fits(rest)) {
            std::string head = FitPrefix(rest, "", options.MaxWidth, measure);
            // At least one character is taken even if it is wider than the line; otherwise `rest`
            // would never shrink and the loop would not end.
            if (head.empty()) head = rest.substr(0, SequenceLength(static_cast<unsigned char>(rest[0])));
            line = head;
            finishLine();
            lineOpen = true;
            rest = rest.substr(head.size());
        }
        line = rest;
    }
    // Empty text still gives one empty line, so the result is never empty.
    if (lineOpen || lines.empty()) finishLine();

    if (!options.Wrap && bounded) {
        for (auto& l : lines) {
            // At 10 pixels per character, ellipsis included, and a width of 50, "abcdefg" becomes
            // "abcd…".
            if (measure(l) > options.MaxWidth) {
                l = FitPrefix(l, Ellipsis, options.MaxWidth, measure);
                l = std::string(TrimRight(l)) + std::string(Ellipsis);
            }
        }
        // Each line that was too wide has its ellipsis by now, so the last line must not get
        // another one for the same cut. Dropping lines below sets the flag again.
        cut = false;
    }
    if (options.MaxLines > 0 && static_cast<int>(lines.size()) > options.MaxLines) {
        lines.resize(static_cast<std::size_t>(options.MaxLines));
        cut = true;
    }
    if (cut && !lines.empty()) {
        std::string& last = lines.back();
        if (!bounded || measure(last + std::string(Ellipsis)) <= options.MaxWidth) {
            last = std::string(TrimRight(last)) + std::string(Ellipsis);
        } else {
            // The prefix is measured together with the ellipsis, which leaves room for it. If no
            // character fits beside it, the line is the ellipsis alone.
            last = std::string(TrimRight(FitPrefix(last, Ellipsis, options.MaxWidth, measure))) + std::string(Ellipsis);
        }
    }
    return lines;
}

}  // namespace render
