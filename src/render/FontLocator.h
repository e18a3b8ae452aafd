#pragma once
// Finds the fonts the app draws with through fontconfig: the CJK-capable sans-serif for all text and
// the Material Design icon font (Debian's fonts-material-design-icons-iconfont) for icons.
//
// Implements: font file lookup with fontconfig. Not: font fallback lists per character.

#include <string>
#include <string_view>

#include "engine/Result.h"

namespace render {

struct FontFile {
    std::string Path;
    int Index = 0;  // face index inside a collection (.ttc)
};

class FontLocator {
public:
    // The best match for a fontconfig pattern such as "sans-serif:lang=zh-cn". Fails when fontconfig
    // has no file for it at all.
    static engine::Result<FontFile> Find(std::string_view pattern);
    // The text font: a sans-serif face that covers simplified Chinese.
    static engine::Result<FontFile> TextFont();
    // The icon font; fails when the match is not the Material Icons family (fontconfig always answers
    // something, so the family is checked).
    static engine::Result<FontFile> IconFont();
};

}  // namespace render
