/*
 * Turns a fontconfig pattern into a font file path and face index. Every lookup ends in
 * MatchPattern, which also reports the family of the match. Find passes the file on as it is,
 * while IconFont compares the family first, because a substitute font would have other glyphs at
 * the icon code points.
 */
#include "render/FontLocator.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

namespace render {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct Match {
    FontFile File;
    std::string Family;
};

engine::Result<Match> MatchPattern(std::string_view text) {
    if (!FcInit()) return engine::Failure("fontconfig could not be initialised");
    // FcNameParse needs a terminated string, which a string_view does not promise.
    const std::string patternText(text);
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(patternText.c_str())));
    if (!pattern) return engine::Failure("invalid fontconfig pattern \"" + patternText + "\"");
    // Both substitutions must come before FcFontMatch: the first applies the configuration's
    // rules, the second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match || result != FcResultMatch) return engine::Failure("no font matches \"" + patternText + "\"");
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) {
        return engine::Failure("the font matching \"" + patternText + "\" has no file");
    }
    Match found;
    // The string belongs to the match pattern, so it is copied before that pattern is destroyed on
    // return.
    found.File.Path = reinterpret_cast<const char*>(file);
    int index = 0;
    // Without an index in the match, the face stays 0, the first in the file.
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) found.File.Index = index;
    FcChar8* family = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch && family) {
        found.Family = reinterpret_cast<const char*>(family);
    }
    return found;
}

}  // namespace

engine::Result<FontFile> FontLocator::Find(std::string_view pattern) {
    auto match = MatchPattern(pattern);
    if (!match) return engine::Failure(match.Error());
    return match.Value().File;
}

engine::Result<FontFile> FontLocator::TextFont() { return Find("sans-serif:lang=zh-cn"); }

engine::Result<FontFile> FontLocator::IconFont() {
    // Prefer the TrueType file: SDL_ttf cannot open the woff variants fontconfig also lists.
    auto match = MatchPattern("Material Icons:fontformat=TrueType");
    // Find is not used here because it drops the family that the next check needs.
    if (!match) return engine::Failure(match.Error());
    if (match.Value().Family != "Material Icons") {
        return engine::Failure("the Material Icons font is not installed (package fonts-material-design-icons-iconfont); "
                     "fontconfig offered \"" + match.Value().Family + "\"");
    }
    return match.Value().File;
}

}  // namespace render
