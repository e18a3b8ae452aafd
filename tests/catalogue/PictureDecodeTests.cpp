// Pictures for long lists, decoded on the picture workers: the callback comes in a later frame
// with the whole picture, two cards asking for one address share one download and one texture,
// an element destroyed meanwhile gets nothing, and a cached file that does not decode is removed
// so the next request fetches it again.

#include <filesystem>

#include "service/web/PictureDecodeQueue.h"
#include "service/web/WebFixture.h"

namespace testing_web {
namespace {

using service::PictureDecode;
using service::WebRequestHelper;

class PictureDecodeTest : public WebFixture {};

TEST_F(PictureDecodeTest, TwoCardsShareOneDownloadAndOneTextureDecodedOffTheMainThread) {
    _server->Answer("/cover.jpeg", {200, testing_http::JpegBytes(64, 36), "image/jpeg"});
    const std::string url = _server->Url("/cover.jpeg");
    engine::Node& first = Screen().AddChild("Card1");
    engine::Node& second = Screen().AddChild("Card2");
    engine::Node& gone = Screen().AddChild("Card3");
    std::shared_ptr<engine::Texture> a, b;
    int goneCalls = 0;
    const std::size_t decoded = service::PictureDecodeQueue::DecodedCount();
    Run(WebRequestHelper::GetTextureFromUrl(url, &first, [&](std::shared_ptr<engine::Texture> t) { a = t; }, PictureDecode::InBackground));
    Run(WebRequestHelper::GetTextureFromUrl(url, &second, [&](std::shared_ptr<engine::Texture> t) { b = t; }, PictureDecode::InBackground));
    Run(WebRequestHelper::GetTextureFromUrl(url, &gone, [&](std::shared_ptr<engine::Texture>) { ++goneCalls; }, PictureDecode::InBackground));
    gone.DestroyImmediate();
    ASSERT_TRUE(FramesUntil([&] { return a && b; }));
    EXPECT_EQ(a->Width(), 64);
    EXPECT_EQ(a->Height(), 36);
    EXPECT_EQ(a, b) << "one texture for both cards";
    EXPECT_EQ(_server->Hits("/cover.jpeg"), 1);
    EXPECT_EQ(service::PictureDecodeQueue::DecodedCount(), decoded + 1);
    FramesFor(0.1);
    EXPECT_EQ(goneCalls, 0);

    // Cached and still shown: the same texture again, without traffic or decoding.
    std::shared_ptr<engine::Texture> again;
    Run(WebRequestHelper::GetTextureFromUrl(url, &first, [&](std::shared_ptr<engine::Texture> t) { again = t; }, PictureDecode::InBackground));
    ASSERT_TRUE(FramesUntil([&] { return again != nullptr; }));
    EXPECT_EQ(again, a);
    EXPECT_EQ(_server->Hits("/cover.jpeg"), 1);
    EXPECT_EQ(service::PictureDecodeQueue::DecodedCount(), decoded + 1);
}

TEST_F(PictureDecodeTest, ACachedFileThatDoesNotDecodeIsRemovedAndGivesAnEmptyPicture) {
    const std::string url = _server->Url("/broken.jpeg");
    testing_http::WriteFile(WebRequestHelper::ImageCachePath(url), "<html>not a picture</html>");
    std::shared_ptr<engine::Texture> texture;
    Run(WebRequestHelper::GetTextureFromUrl(url, &Screen(), [&](std::shared_ptr<engine::Texture> t) { texture = t; },
                                            PictureDecode::InBackground));
    ASSERT_TRUE(FramesUntil([&] { return texture != nullptr; }));
    EXPECT_EQ(texture->Width(), 8);
    EXPECT_FALSE(std::filesystem::exists(WebRequestHelper::ImageCachePath(url)));
    EXPECT_TRUE(LogContains("cannot read the cached picture"));
}

}  // namespace
}  // namespace testing_web
