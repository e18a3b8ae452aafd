/*
 * Checks that icon names map to the right code points: both text formats parse, input without
 * entries or without a file fails, and the default map answers as a character or as UTF-8.
 */
#include <gtest/gtest.h>

#include "render/IconCodepoints.h"

namespace {

TEST(IconCodepoints, ParsesScssAndPlainMaps) {
    auto scss = render::IconCodepoints::Parse(
        "$material-icons-codepoints: map-merge((\n\t\"play_arrow\": e037,\n\t\"10k\": e951,\n), $x);\n");
    ASSERT_TRUE(scss.Ok()) << scss.Error();
    EXPECT_EQ(scss.Value().Lookup("play_arrow"), char32_t{0xE037});
    EXPECT_EQ(scss.Value().Lookup("10k"), char32_t{0xE951});
    EXPECT_EQ(scss.Value().Size(), 2u);

    auto plain = render::IconCodepoints::Parse("pause e034\nmic e029\nnot-a-line\n");
    ASSERT_TRUE(plain.Ok());
    EXPECT_EQ(plain.Value().Lookup("pause"), char32_t{0xE034});
    EXPECT_FALSE(plain.Value().Lookup("not-a-line").has_value());

    // Text that yields no entry at all is an error rather than an empty map.
    EXPECT_FALSE(render::IconCodepoints::Parse("nothing here\n").Ok());
    EXPECT_FALSE(render::IconCodepoints::Load("/nonexistent/map").Ok());
}

TEST(IconCodepoints, DefaultMapNamesTheIconsScreensUse) {
    const auto& map = render::IconCodepoints::Default();
    EXPECT_GT(map.Size(), 1000u);
    EXPECT_EQ(map.Lookup("play_arrow"), char32_t{0xE037});
    EXPECT_EQ(map.Lookup("pause"), char32_t{0xE034});
    for (const char* name : {"volume_off", "fiber_manual_record", "arrow_back", "home", "person", "videocam"}) {
        EXPECT_TRUE(map.Lookup(name).has_value()) << name;
    }
    // U+E037 takes three bytes in UTF-8: its bits 1110, 000000 and 110111 become EE, 80 and B7.
    EXPECT_EQ(map.Utf8("play_arrow"), "\xEE\x80\xB7");
    // An unknown name gives an empty string here, whereas Lookup gives no value.
    EXPECT_EQ(map.Utf8("no_such_icon"), "");
}

}  // namespace
