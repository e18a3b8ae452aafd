#pragma once
// Names of the Material Design icons and their code points in the icon font, so screens can ask for
// "play_arrow" instead of U+E037. SDL_ttf does no ligatures, so icons are drawn by code point.
// The table is read from the icon font package's name map (the SCSS variables file) or from a plain
// "name hex" codepoints file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/Result.h"

namespace render {

class IconCodepoints {
public:
    // The map shipped with fonts-material-design-icons-iconfont.
    static constexpr std::string_view DefaultMapPath =
        "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

    // Reads a map in either format: lines `"play_arrow": e037,` or `play_arrow e037`. Lines that are
    // neither are skipped. Fails when the file cannot be read or holds no entry at all.
    static engine::Result<IconCodepoints> Load(const std::string& path);
    static engine::Result<IconCodepoints> Parse(std::string_view text);
    // The default map, loaded once; an empty table (and one logged error) when it is missing.
    static const IconCodepoints& Default();

    std::optional<char32_t> Lookup(std::string_view name) const;
    // The icon as UTF-8 text for the icon font, or an empty string for an unknown name.
    std::string Utf8(std::string_view name) const;
    std::size_t Size() const { return _codepoints.size(); }

    static std::string EncodeUtf8(char32_t codepoint);

private:
    std::unordered_map<std::string, char32_t> _codepoints;
};

}  // namespace render
