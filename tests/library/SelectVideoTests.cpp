// The video picker "SelectVideo" against the real service on 127.0.0.1: the grid's columns and
// items from my list, the pages, adding a phone video (the hint, a cancelled pick, the same file
// twice, a second tap while adding) and removing one, confirmed or not.

#include <filesystem>
#include <fstream>

#include "engine/Image.h"
#include "engine/Text.h"
#include "library/LibraryTexts.h"
#include "library/SelectVideoController.h"
#include "library/VideoItemController.h"
#include "render/PngWriter.h"
#include "LibraryTestSupport.h"

namespace library::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Grid = "Canvas/Page/Scroll/Content/Grid/";

class SelectVideoTest : public LibraryTest {
protected:
    // A local video whose cover is a PNG file of the given size.
    service::Video LocalVideo(const std::string& id, int width, int height, const std::string& title, int seconds) {
        const std::string cover = _dir / (id + ".png");
        std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4, 200);
        EXPECT_TRUE(render::PngWriter::Write(cover, width, height, pixels.data()));
        service::Video video;
        video.Id = id;
        video.Title = title;
        video.Url = _dir / (id + ".mp4");
        video.ImageUrl = cover;
        video.Width = width;
        video.Height = height;
        video.VideoLengthInSecond = seconds;
        return video;
    }

    std::vector<VideoItemController*> Items(const char* column) {
        std::vector<VideoItemController*> items;
        if (engine::Node* node = In("SelectVideo", std::string(Grid) + column))
            for (const auto& child : node->Children())
                if (auto* item = child->GetComponent<VideoItemController>()) items.push_back(item);
        return items;
    }
    static std::string Label(VideoItemController* item) { return item->VideoLengthText->Content(); }
    static bool HasCover(VideoItemController* item) { return item->Image && item->Image->GetTexture() != nullptr; }
    bool Active(const std::string& path) {
        engine::Node* node = In("SelectVideo", path);
        return node && node->ActiveSelf();
    }
    std::size_t MyListSize() {
        auto user = service::Store::GetUser();
        return user ? user->MyWorkoutList.size() : 0;
    }
};

TEST_F(SelectVideoTest, TheGridKeepsItsColumnsEvenAndLabelsEachCover) {
    auto user = SignIn("grid-keeper");
    ASSERT_TRUE(user);
    user->MyWorkoutList = {LocalVideo("wide-1", 320, 180, "", 59), LocalVideo("tall", 180, 320, "晨练", 3600),
                           LocalVideo("wide-2", 320, 180, "", 605)};
    // Neither an http cover nor a cover file: left out without notice.
    service::Video lost;
    lost.Id = "lost";
    lost.ImageUrl = _dir / "missing.png";
    user->MyWorkoutList.push_back(lost);
    ASSERT_TRUE(service::Store::UpdateUser(user));

    _app->LoadScene("SelectVideo");
    ASSERT_TRUE(FramesUntil([&] {
        auto left = Items("ContainerLeft");
        auto right = Items("ContainerRight");
        return left.size() == 2 && right.size() == 1 && HasCover(left[0]) && HasCover(left[1]) && HasCover(right[0]);
    }));
    auto left = Items("ContainerLeft");
    auto right = Items("ContainerRight");
    EXPECT_EQ(left[0]->GetVideo().Id, "wide-1");
    EXPECT_EQ(right[0]->GetVideo().Id, "tall");
    EXPECT_EQ(left[1]->GetVideo().Id, "wide-2");
    EXPECT_EQ(Label(left[0]), "00:59");
    EXPECT_EQ(Label(right[0]), "60:00");
    EXPECT_EQ(Label(left[1]), "10:05");
    EXPECT_EQ(left[0]->_name->Content(), LibraryTexts::LocalVideo);
    EXPECT_EQ(right[0]->_name->Content(), "晨练");
    Frames(2);
    // The covers keep their aspect in the columns' real width, and the two columns share the row.
    const engine::Node& wide = left[0]->Image->GetNode();
    EXPECT_NEAR(wide.Height() / wide.Width(), 180.0f / 320.0f, 0.02f);
    const engine::Node& tall = right[0]->Image->GetNode();
    EXPECT_NEAR(tall.Height() / tall.Width(), 320.0f / 180.0f, 0.02f);
    EXPECT_NEAR(In("SelectVideo", std::string(Grid) + "ContainerLeft")->Width(),
                In("SelectVideo", std::string(Grid) + "ContainerRight")->Width(), 1.0f);
    EXPECT_FALSE(Active("Canvas/Page/Scroll/EmptyImage"));

    // Page Index shows the online list, which nothing has filled; the Mine button comes back.
    Click("SelectVideo", "Canvas/Page/Tools/Pages/IndexBtn");
    Frames(1);
    EXPECT_TRUE(Active("Canvas/Page/Scroll/EmptyImage"));
    EXPECT_TRUE(Items("ContainerLeft").empty());
    Click("SelectVideo", "Canvas/Page/Tools/Pages/MineBtn");
    ASSERT_TRUE(FramesUntil([&] { return Items("ContainerLeft").size() == 2; }));
    EXPECT_FALSE(Active("Canvas/Page/Scroll/EmptyImage"));
}

TEST_F(SelectVideoTest, SignedOutTheTabIsEmptyAndTheAddButtonAsksToSignIn) {
    _app->LoadScene("SelectVideo");
    Frames(2);
    EXPECT_TRUE(Active("Canvas/Page/Scroll/EmptyImage"));
    Click("SelectVideo", "Canvas/Page/Tools/Actions/AddVideoBtn");
    Frames(1);
    EXPECT_TRUE(Active("Canvas/AddVideoTip"));
    Click("SelectVideo", "Canvas/AddVideoTip/Card/ConfirmBtn");
    ASSERT_TRUE(FramesUntil([&] { return IsLoaded("Login"); }, 5));
    EXPECT_EQ(_picks, 0);
    EXPECT_FALSE(service::Store::GetAppData()->NeedShowSplashPage);
    // Signing in elsewhere shows the person's list here without a refresh flag.
    auto user = SignIn("late-signer");
    user->MyWorkoutList = {LocalVideo("mine", 320, 180, "", 10)};
    ASSERT_TRUE(service::Store::UpdateUser(user));
    ASSERT_TRUE(FramesUntil([&] { return Items("ContainerLeft").size() == 1; }, 5));
    EXPECT_FALSE(Active("Canvas/Page/Scroll/EmptyImage"));
}

TEST_F(SelectVideoTest, AddsAPhoneVideoOnceAndRemovesIt) {
    ASSERT_TRUE(SignIn("phone-adder"));
    const std::string clip = MakeClip("phone.mp4", 320, 180, 60);
    _app->LoadScene("SelectVideo");
    Frames(1);
    // The hint first; a cancelled pick shows no loading panel and changes nothing.
    Click("SelectVideo", "Canvas/Page/Tools/Actions/AddVideoBtn");
    Frames(1);
    Click("SelectVideo", "Canvas/AddVideoTip/Card/ConfirmBtn");
    Frames(2);
    EXPECT_EQ(_picks, 1);
    EXPECT_FALSE(Active("Canvas/LoadingPanel"));
    EXPECT_EQ(MyListSize(), 0u);

    // The pick: the loading panel while the cover is made; a second tap meanwhile opens nothing.
    _nextPick = clip;
    Click("SelectVideo", "Canvas/Page/Tools/Actions/AddVideoBtn");
    Frames(1);
    EXPECT_FALSE(Active("Canvas/AddVideoTip"));
    EXPECT_TRUE(Active("Canvas/LoadingPanel"));
    Click("SelectVideo", "Canvas/Page/Tools/Actions/AddVideoBtn");
    EXPECT_EQ(_picks, 2);
    ASSERT_TRUE(FramesUntil([&] { return !Active("Canvas/LoadingPanel"); }));
    ASSERT_EQ(MyListSize(), 1u);
    const service::Video added = service::Store::GetUser()->MyWorkoutList[0];
    EXPECT_TRUE(added.Id && !added.Id->empty());
    EXPECT_EQ(added.Url, clip);
    EXPECT_EQ(added.ImageUrl, service::Store::Data().PathOf("File") + "/phone.mp4.png");
    EXPECT_EQ(added.Width, 320);
    EXPECT_EQ(added.Height, 180);
    EXPECT_EQ(added.VideoLengthInSecond, 2);
    EXPECT_EQ(added.Type, service::VideoType::Local);
    EXPECT_TRUE(fs::exists(*added.ImageUrl));
    EXPECT_EQ(ToastsOf(LibraryTexts::Added), 1);
    ASSERT_EQ(Items("ContainerLeft").size(), 1u);
    EXPECT_TRUE(HasCover(Items("ContainerLeft")[0]));

    // The same file again: the grid is rebuilt, nothing is sent, my list keeps one.
    Click("SelectVideo", "Canvas/Page/Tools/Actions/AddVideoBtn");
    Frames(1);
    ASSERT_TRUE(FramesUntil([&] { return !Active("Canvas/LoadingPanel"); }));
    FramesFor(0.5);
    EXPECT_EQ(MyListSize(), 1u);
    EXPECT_EQ(ToastsOf(LibraryTexts::Added), 1);
    EXPECT_EQ(Items("ContainerLeft").size(), 1u);

    // Remove from the item's menu: confirmed by the service, the item goes and my list is empty.
    Click("SelectVideo", std::string(Grid) + "ContainerLeft/ImageTemplate/Menu/Remove");
    ASSERT_TRUE(FramesUntil([&] { return ToastsOf(LibraryTexts::Removed) == 1; }));
    Frames(1);
    EXPECT_EQ(MyListSize(), 0u);
    EXPECT_TRUE(Items("ContainerLeft").empty());
    EXPECT_TRUE(Active("Canvas/Page/Scroll/EmptyImage"));
}

TEST_F(SelectVideoTest, AFileThatIsNoVideoEndsTheAddWithAToast) {
    ASSERT_TRUE(SignIn("bad-file-adder"));
    {
        std::ofstream text(_dir / "words.mp4");
        text << "no video in here\n";
    }
    auto appData = std::make_shared<service::AppData>(*service::Store::GetAppData());
    appData->NeedShowSplashPage = false;
    ASSERT_TRUE(service::Store::UpdateAppData(appData));
    _app->LoadScene("SelectVideo");
    Frames(1);
    for (const std::string& pick : {_dir / "words.mp4", _dir / "gone.mp4"}) {
        _nextPick = pick;
        Click("SelectVideo", "Canvas/Page/Tools/Actions/AddVideoBtn");
        ASSERT_TRUE(FramesUntil([&] { return !Active("Canvas/LoadingPanel"); }));
    }
    FramesFor(0.2);
    EXPECT_EQ(ToastsOf(LibraryTexts::VideoUnreadable), 2);
    EXPECT_EQ(MyListSize(), 0u);
    EXPECT_FALSE(fs::exists(service::Store::Data().PathOf("File") + "/words.mp4.png"));
}

TEST_F(SelectVideoTest, ARemovalTheServiceRefusesKeepsTheItem) {
    auto user = SignIn("refused-remover");
    user->MyWorkoutList = {LocalVideo("not-at-the-service", 320, 180, "", 10)};
    ASSERT_TRUE(service::Store::UpdateUser(user));
    _app->LoadScene("SelectVideo");
    ASSERT_TRUE(FramesUntil([&] { return Items("ContainerLeft").size() == 1 && HasCover(Items("ContainerLeft")[0]); }));
    Click("SelectVideo", std::string(Grid) + "ContainerLeft/ImageTemplate/Menu/Remove");
    FramesFor(1.5);
    EXPECT_EQ(ToastsOf(LibraryTexts::Removed), 0);
    EXPECT_EQ(MyListSize(), 1u);
    EXPECT_EQ(Items("ContainerLeft").size(), 1u);
}

}  // namespace
}  // namespace library::testing
