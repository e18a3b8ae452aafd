// The kit's round picture of a person, drawn by the real renderer (a disc, not a square), with its
// placeholder and the picture cache behind it; the text area of several lines; and the tab bar's
// clearance at the end of a tab screen's scrolling column.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Text.h"
#include "render/OffscreenTarget.h"
#include "render/PngWriter.h"
#include "render/Renderer.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/web/WebRequestHelper.h"
#include "ui/Kit.h"
#include "ui/UserPicture.h"

namespace ui::test {
namespace {

// Checks the round user picture, the text area of several lines, the tab bar clearance and text
// margins, some by layout alone and some by drawn pixels. Layout tests build a screen through
// KitScreen and read nodes and rectangles; pixel tests use Drawn, whose frames go through the real
// renderer and are read back with Capture. UserPictureTest also sets up a data folder of its own
// and plants files in the picture cache, so ShowUrl can be tried on addresses that are never
// fetched. Plain fills a texture with one opaque colour, four bytes to a pixel, which gives the
// pixel tests an exact value to expect.
std::shared_ptr<engine::Texture> Plain(int side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto texture = engine::Texture::Create(side, side);
    auto pixels = texture->MutablePixels();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    return texture;
}

// A square headless app of `side` units drawn by the real renderer into an offscreen target.
struct Drawn {
    // If the text renderer cannot be made, Renderer stays null and TextError says why, so a test
    // must assert Renderer before it uses it. The render callback keeps this object's address, so
    // a Drawn must stay where it was built.
    explicit Drawn(int side) : App(side, side), Target(side, side) {
        auto text = render::TextRenderer::Create();
        if (!text.Ok()) {
            TextError = text.Error();
            return;
        }
        Renderer = std::make_unique<render::Renderer>(Target, std::move(text.Value()));
        // Installed before any scene is loaded, so that labels are measured by the same renderer
        // that later draws them.
        Renderer->InstallTextMeasurer(App.GetApp());
        App.GetApp().SetRenderCallback([this] { Renderer->DrawFrame(App.GetApp()); });
    }
    engine::TestApp App;
    // Declared before Renderer, which draws into it: members are destroyed in reverse order, so
    // the renderer goes first.
    render::OffscreenTarget Target;
    std::unique_ptr<render::Renderer> Renderer;
    std::string TextError;
};

class UserPictureTest : public KitScreen {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        _folder = std::filesystem::temp_directory_path() / ("stepback-ui-picture-" + std::to_string(::getpid()) + "-" +
                                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(_folder);
        auto settings = service::Settings::Defaults();
        // A failed assertion here makes the framework skip the test body, so no test runs with the
        // Store left unconfigured.
        ASSERT_TRUE(settings.Set("data_dir", (_folder / "data").string()).Ok());
        service::Store::Configure(std::move(settings));
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form does not throw, so a folder that cannot be removed does not fail the
        // test.
        std::filesystem::remove_all(_folder, ec);
    }
    // The picture is made inside Show's builder, so its address is carried out through a pointer.
    // The reference returned belongs to the loaded scene and is good only while that scene stays
    // loaded.
    UserPicture& Build(float diameter) {
        UserPicture* made = nullptr;
        Show([&](engine::Node& canvas) {
            engine::Node& page = Panel(canvas, "Page", engine::Color::Black());
            MakeBox(page, true, Box{0, {}, engine::TextAlignment::MiddleCenter});
            made = &RoundUserPicture(page, "UserImage", diameter, "DefaultUserImage");
        });
        return *made;
    }
    // Puts a file where the picture cache keeps the picture of `url`.
    void Cache(const std::string& url, const std::vector<std::uint8_t>& bytes) {
        // The path comes from the helper itself, so the test does not repeat how an address
        // becomes a file name.
        const std::string path = service::WebRequestHelper::ImageCachePath(url);
        // An ofstream does not create missing folders; without this the write would fail silently.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The stream is a temporary, closed at the end of the statement, so the whole file is on
        // disk before a test asks for the picture.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path _folder;
};

TEST_F(UserPictureTest, ThePlaceholderGivesWayToAPictureAndComesBack) {
    UserPicture& picture = Build(64);
    engine::Node* placeholder = _app.Find("Canvas/Page/UserImage/DefaultUserImage");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->ActiveSelf());
    EXPECT_FALSE(picture.ShowsPicture());
    EXPECT_NE(_app.Find("Canvas/Page/UserImage/DefaultUserImage/Icon"), nullptr);
    const engine::Rect disc = RectOf(_app, "Canvas/Page/UserImage");
    EXPECT_FLOAT_EQ(disc.width, 64);
    EXPECT_FLOAT_EQ(disc.height, 64);

    picture.ShowTexture(Plain(8, 200, 0, 0));
    EXPECT_TRUE(picture.ShowsPicture());
    EXPECT_FALSE(placeholder->ActiveSelf());
    // A null texture is ignored: the picture shown before stays, and only ShowPlaceholder brings
    // the placeholder back.
    picture.ShowTexture(nullptr);
    EXPECT_TRUE(picture.ShowsPicture());
    picture.ShowPlaceholder();
    EXPECT_FALSE(picture.ShowsPicture());
    EXPECT_TRUE(placeholder->ActiveSelf());
}

TEST_F(UserPictureTest, ACachedPictureIsShownAndOneThatDoesNotDecodeLeavesWhatWasShown) {
    UserPicture& picture = Build(64);
    const std::string good = "https://pictures.example/avatars/good.png";
    const std::string bad = "https://pictures.example/avatars/bad.png";
    // A real PNG of 12 x 12 in the cache, written by the renderer's PNG writer.
    const std::string source = (_folder / "source.png").string();
    // 12 x 12 pixels of four bytes are 576 bytes, all 255: opaque white.
    std::vector<std::uint8_t> rgba(12 * 12 * 4, 255);
    ASSERT_TRUE(render::PngWriter::Write(source, 12, 12, rgba.data()).Ok());
    std::ifstream in(source, std::ios::binary);
    Cache(good, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    Cache(bad, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});

    picture.ShowUrl(good);
    // No frame runs between the call and this check, so a cached picture has to be in place when
    // ShowUrl returns.
    ASSERT_TRUE(picture.ShowsPicture());
    // Kept to compare with later: the failed and the empty address must leave this same texture in
    // place, not merely one of the same size.
    const auto shown = picture.Picture.Get()->GetTexture();
    EXPECT_EQ(shown->Width(), 12);
    picture.ShowUrl(bad);
    EXPECT_EQ(picture.Picture.Get()->GetTexture(), shown);
    picture.ShowUrl("");
    EXPECT_EQ(picture.Picture.Get()->GetTexture(), shown);
    // The address that did not decode still became the wanted one, while the empty address after
    // it changed nothing.
    EXPECT_EQ(picture.WantedUrl(), bad);
}

TEST_F(UserPictureTest, TheRendererDrawsThePictureAsADisc) {
    constexpr int side = 200;
    Drawn drawn(side);
    ASSERT_TRUE(drawn.Renderer) << drawn.TextError;
    engine::TestApp& app = drawn.App;
    render::Renderer& renderer = *drawn.Renderer;
    UserPicture* picture = nullptr;
    app.Scenes().Register("S", [&](engine::Scene& scene) {
        engine::Node& page = Panel(ScreenCanvas(scene), "Page", engine::Color::Black());
        MakeBox(page, true, Box{0, {}, engine::TextAlignment::MiddleCenter});
        picture = &RoundUserPicture(page, "UserImage", 100);
    });
    app.LoadScene("S");
    picture->ShowTexture(Plain(16, 255, 0, 0));
    app.Frames(2);
    auto frame = renderer.Capture();
    ASSERT_TRUE(frame.Ok()) << frame.Error();
    const engine::Rect disc = RectOf(app, "Canvas/Page/UserImage");
    // The samples below lie 3 or 4 units from the edges, so a picture that was laid out tiny would
    // make them meaningless.
    ASSERT_GT(disc.width, 20);
    // The canvas scales units to pixels; the disc is measured in the picture's own pixels.
    const float scale = static_cast<float>(frame.Value().Width) / side;
    auto at = [&](float x, float y) { return frame.Value().At(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
    const float cx = disc.x + disc.width / 2, cy = disc.y + disc.height / 2, r = disc.width / 2;
    // Pixels are packed as red, green, blue, alpha from the highest byte down, so both values are
    // fully opaque.
    const std::uint32_t red = 0xFF0000FF, black = 0x000000FF;
    EXPECT_EQ(at(cx, cy), red);
    // Just inside the disc at the middle of each side, and well outside it in the square's corners.
    EXPECT_EQ(at(cx - r + 3, cy), red);
    EXPECT_EQ(at(cx + r - 3, cy), red);
    EXPECT_EQ(at(cx, cy - r + 3), red);
    EXPECT_EQ(at(cx, cy + r - 3), red);
    // A point 4 units in from both sides of a corner lies outside the circle: with a radius of 50
    // it is 46 * 1.41, about 65, from the centre. A picture drawn as a square would be red here.
    EXPECT_EQ(at(disc.x + 4, disc.y + 4), black);
    EXPECT_EQ(at(disc.x + disc.width - 4, disc.y + 4), black);
    EXPECT_EQ(at(disc.x + 4, disc.y + disc.height - 4), black);
    EXPECT_EQ(at(disc.x + disc.width - 4, disc.y + disc.height - 4), black);
}

class TextAreaTest : public KitScreen {};

TEST_F(TextAreaTest, EnterStartsANewLineTheTextWrapsAndTheLimitHolds) {
    engine::InputField* field = nullptr;
    Show([&](engine::Node& canvas) {
        engine::Node& page = Column(canvas, "Page", Box{0, {16, 16, 16, 16}});
        page.StretchToParent(0, 0, 0, 0);
        // The last argument is the limit of ten characters that the typing below runs into.
        field = &TextArea(page, "Input", "写点什么", 10);
        ExpandWidth(field->GetNode());
        Fixed(field->GetNode(), -1, 120);
    });
    engine::Node* placeholder = _app.Find("Canvas/Page/Input/Placeholder");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->ActiveSelf());
    EXPECT_EQ(field->LineType(), engine::InputLineType::MultiLine);

    int submits = 0;
    // Counts submits to show that Enter adds a line break here and does not send the text.
    field->OnSubmit.AddListener([&](const std::string&) { ++submits; });
    field->Focus();
    field->InsertText("第一行");
    field->Enter();
    field->InsertText("two\nthree");
    // Three characters, a break, "two" and another break make 8, which leaves room for two letters
    // of "three". Characters are counted, not bytes: the first three alone take 9 bytes in UTF-8.
    EXPECT_EQ(field->GetText(), "第一行\ntwo\nth");  // ten characters at most, the line breaks counted
    EXPECT_EQ(submits, 0);
    EXPECT_TRUE(field->IsFocused());
    // The placeholder is checked only after a frame has run with the typed text.
    _app.Frame();
    EXPECT_FALSE(placeholder->ActiveSelf());
    const auto& shown = _app.Find("Canvas/Page/Input/Text")->Get<engine::Text>();
    EXPECT_EQ(shown.Overflow(), engine::TextOverflow::Wrap);
    EXPECT_EQ(shown.Alignment(), engine::TextAlignment::UpperLeft);
    // The typed text keeps clear of the area's rounded edge on every side.
    const engine::Rect area = RectOf(_app, "Canvas/Page/Input");
    const engine::Rect text = RectOf(_app, "Canvas/Page/Input/Text");
    EXPECT_FLOAT_EQ(text.x - area.x, Gap::Medium);
    EXPECT_FLOAT_EQ(area.y + area.height - (text.y + text.height), Gap::Medium);
}

class TabBarClearanceTest : public KitScreen {};

TEST_F(TabBarClearanceTest, TheLastRowOfATabScreensListScrollsOutFromUnderTheBar) {
    Show([](engine::Node& canvas) {
        // The list has a bottom padding of its own, 8, to show that ClearTabBar adds the bar's
        // height to it and does not replace it.
        ScrollList list = ScrollList::Make(canvas, "List", "Content", ScrollList::Vertical, Box{0, {0, 0, 0, 8}});
        list.Viewport.StretchToParent(0, 0, 0, 0);
        // 30 rows of 40 are 1200 units, more than the 812 of the display, so the list really has
        // something to scroll.
        for (int i = 0; i < 30; ++i) Fixed(list.Content.AddChild("Row" + std::to_string(i)), -1, 40);
        ClearTabBar(list.Content);
    });
    const engine::Padding padding = _app.Find("Canvas/List/Content")->Get<engine::HVLayoutGroup>().GetPadding();
    EXPECT_FLOAT_EQ(padding.bottom, 8 + Size::TabBar);
    const engine::Rect content = RectOf(_app, "Canvas/List/Content");
    const engine::Rect last = RectOf(_app, "Canvas/List/Content/Row29");
    // Scrolled to its end, the content's foot meets the screen's foot: the last row then ends
    // the bar's height (and the list's own margin) above it.
    EXPECT_NEAR(content.y + content.height - (last.y + last.height), 8 + Size::TabBar, 0.5f);
}

}  // namespace
}  // namespace ui::test

namespace ui::test {
namespace {

TEST(TextMargins, TheLayoutCountsThemAndTheRendererKeepsTheWordsInsideThem) {
    // The canvas's own width, so that a unit is a pixel.
    constexpr int side = 375;
    Drawn drawn(side);
    ASSERT_TRUE(drawn.Renderer) << drawn.TextError;
    engine::TestApp& app = drawn.App;
    render::Renderer& renderer = *drawn.Renderer;
    app.Scenes().Register("S", [&](engine::Scene& scene) {
        engine::Node& page = Panel(ScreenCanvas(scene), "Page", engine::Color::Black());
        MakeBox(page, false, Box{8, {8, 8, 8, 8}, engine::TextAlignment::UpperLeft});
        Label(page, "Plain", "动作要点", {20, engine::Color::White()});
        // Same words and style as the label above, so the margins alone explain any difference in
        // size: 2 * 12 = 24 across and 2 * 8 = 16 down.
        Label(page, "Inset", "动作要点", {20, engine::Color::White()}).SetMargins(12, 8);
    });
    app.LoadScene("S");
    app.Frames(3);
    const engine::Rect plain = RectOf(app, "Canvas/Page/Plain");
    const engine::Rect inset = RectOf(app, "Canvas/Page/Inset");
    // Catches words that measured as next to nothing, for which the checks on the margins would
    // prove little.
    ASSERT_GT(plain.width, 20);
    EXPECT_NEAR(inset.width - plain.width, 24, 1);
    EXPECT_NEAR(inset.height - plain.height, 16, 1);

    auto frame = renderer.Capture();
    ASSERT_TRUE(frame.Ok()) << frame.Error();
    const float scale = static_cast<float>(frame.Value().Width) / side;
    // Lit pixels of the inset text inside [x0, x1) x [y0, y1) (units).
    auto lit = [&](float x0, float x1, float y0, float y1) {
        // The page is black and the words white, so the top byte, red, is enough to tell them
        // apart; the threshold of 0x40 leaves out the faintest edge pixels.
        int count = 0;
        for (int y = static_cast<int>(y0 * scale); y < static_cast<int>(y1 * scale); ++y)
            for (int x = static_cast<int>(x0 * scale); x < static_cast<int>(x1 * scale); ++x)
                count += (frame.Value().At(x, y) >> 24) > 0x40;
        return count;
    };
    // Must come out above zero, or the three checks for empty margins would also pass on a frame
    // with no words at all.
    EXPECT_GT(lit(inset.x, inset.x + inset.width, inset.y, inset.y + inset.height), 20);
    // Looks at 10 of the 12 units of margin, which leaves 2 for rounding and soft glyph edges.
    EXPECT_EQ(lit(inset.x, inset.x + 10, inset.y, inset.y + inset.height), 0) << "text in the left margin";
    EXPECT_EQ(lit(inset.x + inset.width - 10, inset.x + inset.width, inset.y, inset.y + inset.height), 0)
        << "text in the right margin";
    // Likewise 6 of the 8 units at the top.
    EXPECT_EQ(lit(inset.x, inset.x + inset.width, inset.y, inset.y + 6), 0) << "text in the top margin";
}

}  // namespace
}  // namespace ui::test
