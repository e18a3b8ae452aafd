// The detail page against the real service on 127.0.0.1 with its seed catalogue: what it shows
// signed out and signed in, the toggles (like and favourite tapped twice quickly, subscribing and
// unsubscribing, my list), the comment box and the comments, starting practice signed out (the
// sign-in screen first, then back here signed in) and signed in, and the clean-up on closing.

#include <regex>

#include "ClassDetailTestSupport.h"
#include "account/Login.h"
#include "classdetail/ClassDetailController.h"
#include "classdetail/ClassDetailNames.h"
#include "classdetail/CommentList.h"
#include "service/Comment.h"
#include "ui/DateText.h"

namespace classdetail::testing {
namespace {

namespace N = ClassDetailNames;
// The names below build the node paths of the tests. Body ends in a slash, so a relative path can
// be appended to it directly.
constexpr const char* Detail = "ClassDetails";
constexpr const char* Body = "Canvas/Page/Scroll/Content/Body/";

// Joins by plain concatenation, so the argument must not start with a slash: At("Info/Name") gives
// "Canvas/Page/Scroll/Content/Body/Info/Name". The cover, the top bar and the foot lie outside the
// body, so their paths are written out in full.
std::string At(const std::string& path) { return std::string(Body) + path; }

// Reads the open page through its node tree. The helpers look their nodes up anew on each call and
// keep no pointers, so a test may close the page and open it again between calls. Except for
// CommentRows, they use the looked-up node unchecked, so the page has to be loaded first.
class ClassDetails : public ClassDetailTest {
protected:
    ClassDetailController& Controller() { return In(Detail, "Canvas")->Get<ClassDetailController>(); }
    // The icon is a text glyph, so its state is the text colour. Tests compare it with the
    // controller's own Normal, Liked and Collected colours rather than with fixed values.
    engine::Color IconColour(const char* block) {
        return In(Detail, At(std::string("Actions/") + block + "/Icon/Glyph"))->Get<engine::Text>().GetColor();
    }
    // Returns the label as text, so expected numbers go through std::to_string before they are
    // compared.
    std::string Count(const char* block, const char* count) {
        return TextAt(Detail, At(std::string("Actions/") + block + "/" + count));
    }
    bool InListShown() { return In(Detail, At("Actions/AddToList/InMyListImage/InMyList"))->ActiveSelf(); }
    std::string SubscribeLabel() { return TextAt(Detail, At("UserInfo/GameObject/Button/Text")); }
    // Gives the rows in child order, the order the tests expect from top to bottom, and an empty
    // vector when the container is not found. The pointers are only good until the list is filled
    // again, so callers fetch them anew after each change.
    std::vector<engine::Node*> CommentRows() {
        std::vector<engine::Node*> rows;
        if (engine::Node* list = In(Detail, At(N::CommentsContainer)))
            for (std::size_t i = 0; i < list->ChildCount(); ++i) rows.push_back(list->Child(i));
        return rows;
    }
    // Closes the sign-in screen that a tap opened.
    void CloseLogin() {
        // A frame is stepped after the unload, so the next tap is made after the app has run once
        // without the sign-in screen.
        _app->UnloadScene("Login");
        _app->Frame();
    }
};

// Checks the texts against the catalogue entry the page was opened with, then taps the five
// buttons that need an account and checks that nothing on the page has changed.
TEST_F(ClassDetails, SignedOutItShowsTheVideoAndEveryToggleAsksToSignInFirst) {
    const service::Video video = CatalogueVideo("fat-burn-01");
    OpenDetail(video);
    EXPECT_EQ(TextAt(Detail, "Canvas/Page/Scroll/Content/Body/Info/Name"), "十分钟居家燃脂");
    EXPECT_EQ(TextAt(Detail, At("Info/Description")), video.ShortDescription.value_or(""));
    EXPECT_EQ(TextAt(Detail, At("Info/Details")), video.Description.value_or(""));
    EXPECT_FALSE(TextAt(Detail, At("Info/Details")).empty());
    EXPECT_EQ(TextAt(Detail, "Canvas/Page/Scroll/Content/Cover/VideoLenthText"), "00:06");
    EXPECT_EQ(TextAt(Detail, At("UserInfo/Name")), "林教练");
    EXPECT_EQ(Count("Like", "LikeCount"), std::to_string(video.Liked));
    EXPECT_EQ(Count("Collect", "CollectCount"), std::to_string(video.Favorited));
    EXPECT_GT(video.Liked, 0);
    // Nobody signed in: the plain label, both icons in the colour of neither, not in my list.
    EXPECT_EQ(SubscribeLabel(), "关注");
    EXPECT_EQ(IconColour("Like"), Controller().Normal);
    EXPECT_EQ(IconColour("Collect"), Controller().Normal);
    EXPECT_FALSE(InListShown());
    EXPECT_TRUE(In(Detail, At("Actions/AddToList/InMyListImage/NotInMyList"))->ActiveSelf());
    // The comments are shown once one has been posted here.
    EXPECT_TRUE(CommentRows().empty());

    // The box is filled first so that the submit button is tried with something to send; an empty
    // comment is a case of its own, tested further down.
    Type(Detail, At("CommentBox/Message"), "想试试");
    const std::string buttons[] = {At("Actions/Like"), At("Actions/Collect"), At("Actions/AddToList"),
                                   At("UserInfo/GameObject/Button"), At("CommentBox/SubmitMessage")};
    // Toasts are cleared on each round because the check wants the list to hold exactly one entry,
    // and the sign-in screen is closed so that the next tap lands on the detail page again.
    for (const std::string& button : buttons) {
        ClearToasts();
        Click(Detail, button);
        Frames(2);
        EXPECT_EQ(_toasts, std::vector<std::string>{"请先登录"}) << button;
        EXPECT_TRUE(IsLoaded("Login")) << button;
        CloseLogin();
    }
    // Gives a request that was sent by mistake time to be answered before the counts are compared.
    // The typed comment must also survive the trip to the sign-in screen.
    FramesFor(0.3);
    EXPECT_EQ(Count("Like", "LikeCount"), std::to_string(video.Liked));
    EXPECT_EQ(TextAt(Detail, At("CommentBox/Message")), "想试试");
    EXPECT_FALSE(service::Store::GetUser());
}

// The subscription, the like and the list entry are put into the stored user only, not sent to the
// service, so the markers checked here come from the stored user. The video is left out of the
// favourites, which shows that each icon follows its own list.
TEST_F(ClassDetails, ACreatorTheUserFollowsOpensFollowedAndTheUsersLikesAndListAreMarked) {
    const service::Video video = CatalogueVideo("hiit-01");
    auto user = SignIn("detail-follower");
    user->MySubscriptions.push_back(*video.Creator);
    user->Liked.push_back(video);
    user->MyWorkoutList.push_back(video);
    // The user must be stored before the page opens, as the test expects the marks from the start
    // and taps nothing.
    ASSERT_TRUE(service::Store::UpdateUser(user));
    OpenDetail(video);
    EXPECT_EQ(SubscribeLabel(), "已关注");
    EXPECT_EQ(IconColour("Like"), Controller().Liked);
    EXPECT_EQ(IconColour("Collect"), Controller().Normal);
    EXPECT_TRUE(InListShown());
}

TEST_F(ClassDetails, SubscribingThenUnsubscribingToastsBothAndEndsUnfollowedHereAndAtTheService) {
    const service::Video video = CatalogueVideo("yoga-02");
    auto user = SignIn("detail-subscriber");
    OpenDetail(video);
    Click(Detail, At("UserInfo/GameObject/Button"));
    // No frame is stepped between the toast and the checks after it, so the label and the stored
    // user must already be up to date when the toast appears.
    ASSERT_TRUE(FramesUntil([&] { return Toasted("关注成功"); }));
    EXPECT_EQ(SubscribeLabel(), "已关注");
    ASSERT_EQ(service::Store::GetUser()->MySubscriptions.size(), 1u);
    EXPECT_EQ(service::Store::GetUser()->MySubscriptions[0], *video.Creator);
    // Fans is optional in the profile; a missing list counts as empty, so the search below works
    // either way. The profile is fetched from the service again after each tap, independently of
    // what the page shows.
    auto fans = Profile("xiaoyu").Fans.value_or(std::vector<std::string>{});
    EXPECT_NE(std::find(fans.begin(), fans.end(), *user->Id), fans.end());

    // Tapped only after the first answer has been seen, so this tap starts from the followed state
    // and asks for the opposite.
    Click(Detail, At("UserInfo/GameObject/Button"));
    ASSERT_TRUE(FramesUntil([&] { return Toasted("取关成功"); }));
    EXPECT_EQ(SubscribeLabel(), "关注");
    EXPECT_TRUE(service::Store::GetUser()->MySubscriptions.empty());
    fans = Profile("xiaoyu").Fans.value_or(std::vector<std::string>{});
    EXPECT_EQ(std::find(fans.begin(), fans.end(), *user->Id), fans.end());
    // Compares the whole list, so an extra toast or a changed order fails as well.
    EXPECT_EQ(_toasts, (std::vector<std::string>{"关注成功", "取关成功"}));
}

// Runs the same steps for the like and the favourite, which differ in their video, icon block,
// count label, user list and active colour.
TEST_F(ClassDetails, LikeAndFavouriteTappedTwiceQuicklyCountOnceAndTheNextTapTakesThemBack) {
    struct Case {
        const char* Video;
        const char* Block;
        const char* Count;
    } cases[] = {{"dance-02", "Like", "LikeCount"}, {"pilates-01", "Collect", "CollectCount"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Block);
        const service::Video video = CatalogueVideo(c.Video);
        const bool like = std::string(c.Block) == "Like";
        // The baseline is read before the page opens. With 12 likes before, the double tap must
        // end at 13, not 14 or 12, and the later single tap must bring it back to 12.
        const int before = like ? video.Liked : video.Favorited;
        // Each case signs in under its own name, so its list starts without the other case's
        // entry.
        auto user = SignIn(std::string("detail-twice-") + c.Block);
        OpenDetail(video);
        // Two taps before the first answer: two requests of one kind, one like in the end.
        Click(Detail, At(std::string("Actions/") + c.Block));
        Click(Detail, At(std::string("Actions/") + c.Block));
        // The reference points into the user object the store holds at this moment. It is read
        // across many frames, so it shows the changes only while the store keeps that same object;
        // each case takes its own.
        auto& list = like ? service::Store::GetUser()->Liked : service::Store::GetUser()->MyFavorite;
        ASSERT_TRUE(FramesUntil([&] { return list.size() == 1; }));
        // The list may reach one entry on the first answer. The extra half second lets the second
        // answer arrive, so that a double entry or an undo would show in the checks below.
        FramesFor(0.5);
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(Count(c.Block, c.Count), std::to_string(before + 1));
        EXPECT_EQ(IconColour(c.Block), like ? Controller().Liked : Controller().Collected);
        const service::Video atService = CatalogueVideo(c.Video);
        EXPECT_EQ(like ? atService.Liked : atService.Favorited, before + 1);

        // By now the page knows the video as marked, so a single tap takes the mark back at the
        // service too.
        Click(Detail, At(std::string("Actions/") + c.Block));
        ASSERT_TRUE(FramesUntil([&] { return list.empty(); }));
        EXPECT_EQ(Count(c.Block, c.Count), std::to_string(before));
        EXPECT_EQ(IconColour(c.Block), Controller().Normal);
        const service::Video after = CatalogueVideo(c.Video);
        EXPECT_EQ(like ? after.Liked : after.Favorited, before);
        // The page is closed so that the next case opens a new one on its own video.
        _app->UnloadScene(Detail);
        _app->Frame();
    }
    // Neither marking nor taking back shows a toast, unlike subscribing and my list.
    EXPECT_TRUE(_toasts.empty());
}

TEST_F(ClassDetails, MyListAddsAndRemovesWithItsToastsMarkerAndThePickersRefreshFlag) {
    const service::Video video = CatalogueVideo("strength-01");
    auto user = SignIn("detail-my-list");
    OpenDetail(video);
    Click(Detail, At("Actions/AddToList"));
    ASSERT_TRUE(FramesUntil([&] { return Toasted("添加到我的列表"); }));
    EXPECT_TRUE(InListShown());
    EXPECT_TRUE(service::Store::IsNeedRefershSelectVideoPage);
    ASSERT_EQ(service::Store::GetUser()->MyWorkoutList.size(), 1u);
    EXPECT_EQ(service::Store::GetUser()->MyWorkoutList[0].Id, video.Id);

    // Lowered by hand, since adding has just raised it; otherwise the check after the removal
    // would pass even if removing left the flag alone.
    service::Store::IsNeedRefershSelectVideoPage = false;
    Click(Detail, At("Actions/AddToList"));
    ASSERT_TRUE(FramesUntil([&] { return Toasted("从我的列表移除"); }));
    EXPECT_FALSE(InListShown());
    EXPECT_TRUE(service::Store::IsNeedRefershSelectVideoPage);
    EXPECT_TRUE(service::Store::GetUser()->MyWorkoutList.empty());

    // Two quick taps both add at the service; the list says so as well, rather than taking the
    // video out again on the second answer.
    ClearToasts();
    Click(Detail, At("Actions/AddToList"));
    Click(Detail, At("Actions/AddToList"));
    // Waiting for two toasts means both answers have been handled before the list is checked. It
    // must then hold the video once, not twice and not zero times.
    ASSERT_TRUE(FramesUntil([&] { return ToastsOf("添加到我的列表") == 2; }));
    EXPECT_TRUE(InListShown());
    EXPECT_EQ(service::Store::GetUser()->MyWorkoutList.size(), 1u);
    DrainToasts();
    EXPECT_FALSE(Toasted("从我的列表移除"));
}

TEST_F(ClassDetails, AnEmptyCommentSendsNothingAndPostedCommentsShowNewestFirstWithTheirCountAndTimes) {
    const service::Video video = CatalogueVideo("short-core-01");
    auto user = SignIn("detail-commenter");
    OpenDetail(video);
    // The heading is remembered as it stands, so the check after the empty tap asks only that it
    // did not change.
    const std::string heading = TextAt(Detail, At(N::CommentsCountText));
    Click(Detail, At("CommentBox/SubmitMessage"));
    FramesFor(0.5);
    EXPECT_TRUE(CommentRows().empty());
    EXPECT_EQ(TextAt(Detail, At(N::CommentsCountText)), heading);
    // Asks the service directly, since a comment stored there without being shown would not be
    // seen on the page.
    EXPECT_EQ(Call("/api/workout/videos/short-core-01/comments"), "[]");

    for (const char* text : {"第一条", "第二条", "第三条"}) {
        Type(Detail, At("CommentBox/Message"), text);
        Click(Detail, At("CommentBox/SubmitMessage"));
        // A tap while the post is on its way does not post the text twice.
        Click(Detail, At("CommentBox/SubmitMessage"));
        // Each round waits until its own text is the front row before the next is typed, which
        // fixes the order of the posts. The rows are fetched anew on every try because the list
        // changes while waiting.
        ASSERT_TRUE(FramesUntil([&] {
            auto rows = CommentRows();
            return !rows.empty() && rows.front()->Find(N::CommentMessage)->Get<engine::Text>().Content() == text;
        })) << text;
        EXPECT_EQ(TextAt(Detail, At("CommentBox/Message")), "");
    }
    // Six taps were made with text in the box or on its way; a heading of 3 shows that one post
    // came from each pair.
    EXPECT_EQ(TextAt(Detail, At(N::CommentsCountText)), "全部评论(3)");
    auto comments = service::FromJson<std::vector<service::Comment>>(Call("/api/workout/videos/short-core-01/comments"));
    ASSERT_TRUE(comments.Ok());
    ASSERT_EQ(comments.Value().size(), 3u);
    auto rows = CommentRows();
    ASSERT_EQ(rows.size(), 3u);
    const char* expected[] = {"第三条", "第二条", "第一条"};
    // Row i is compared with entry i of the service's answer, so the times match only if the
    // service also lists the newest first. The size checks above keep both indexes in range.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->Find(N::CommentMessage)->Get<engine::Text>().Content(), expected[i]);
        EXPECT_EQ(rows[i]->Find(N::CommentName)->Get<engine::Text>().Content(), "detail-commenter");
        EXPECT_EQ(rows[i]->Find(N::CommentTime)->Get<engine::Text>().Content(), ui::MonthDayTime(comments.Value()[i].Created));
        EXPECT_TRUE(rows[i]->ActiveSelf());
    }
    // The times above are compared through the same formatter, so this checks the shape of the
    // text by itself, such as "09-10 08:05".
    EXPECT_TRUE(std::regex_match(rows[0]->Find(N::CommentTime)->Get<engine::Text>().Content(),
                                 std::regex(R"(\d\d-\d\d \d\d:\d\d)")));
    // The video's own comment count is only ever read.
    EXPECT_EQ(Controller().ShownVideo()->Comments, video.Comments);
}

TEST_F(ClassDetails, ACommentTimeIsShownAsMonthDayAndTwentyFourHourClock) {
    OpenDetail(CatalogueVideo("fat-burn-02"));
    // A separate list is built on the open page's own container, row template and heading, so
    // chosen times can be shown without posting anything.
    CommentList list(In(Detail, At(N::CommentsContainer)), In(Detail, "Canvas/Templates/CommentTemplate"),
                     &In(Detail, At(N::CommentsCountText))->Get<engine::Text>());
    service::Comment morning;
    // The two times cover the edges: a month and an hour that need a leading zero, and a late
    // evening hour that a twelve-hour clock would show as 11.
    morning.Created = service::DateTime::Parse("2026-09-10T08:05:00").Value();
    morning.Message = "早上好";
    service::Comment evening;
    evening.Created = service::DateTime::Parse("2026-12-31T23:59:00").Value();
    // The older comment is passed first and is expected first, so Show keeps the order it is given
    // and does not sort by time. It returns the number of rows shown.
    EXPECT_EQ(list.Show({morning, evening}), 2u);
    auto rows = CommentRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->Find(N::CommentTime)->Get<engine::Text>().Content(), "09-10 08:05");
    EXPECT_EQ(rows[1]->Find(N::CommentTime)->Get<engine::Text>().Content(), "12-31 23:59");
    EXPECT_EQ(TextAt(Detail, At(N::CommentsCountText)), "全部评论(2)");
    // An empty list removes the earlier rows at once, with no frame in between, and sets the
    // heading to zero.
    EXPECT_EQ(list.Show({}), 0u);
    EXPECT_TRUE(CommentRows().empty());
    EXPECT_EQ(TextAt(Detail, At(N::CommentsCountText)), "全部评论(0)");
}

TEST_F(ClassDetails, GoingBackWhileTheCommentIsOnItsWayClosesThePageAndClearsItsHandOver) {
    const service::Video video = CatalogueVideo("hiit-02");
    SignIn("detail-leaver");
    OpenDetail(video);
    // Set by hand so that the check for Unknown after closing proves that the page cleared it.
    service::Store::RedirectFrom = service::RedirectFrom::ClassDetail;
    Type(Detail, At("CommentBox/Message"), "走了");
    // Back is tapped without waiting for the post, so its answer is still due when the page
    // closes.
    Click(Detail, At("CommentBox/SubmitMessage"));
    Click(Detail, "Canvas/Page/Top/Back");
    _app->Frame();
    EXPECT_FALSE(IsLoaded(Detail));
    EXPECT_EQ(service::Store::SelecetedVideo, nullptr);
    EXPECT_EQ(service::Store::RedirectFrom, service::RedirectFrom::Unknown);
    // Leaves time for the late answer to come in; with the page gone it must not bring up a toast.
    FramesFor(0.5);
    EXPECT_TRUE(_toasts.empty());
}

TEST_F(ClassDetails, StartSignedOutOpensSignInThenBackHereSignedInAndThenThePracticeScreen) {
    const service::Video video = CatalogueVideo("core-01");
    OpenDetail(video);
    Click(Detail, "Canvas/Page/Foot/StartWorkout");
    Frames(2);
    ASSERT_TRUE(IsLoaded("Login"));
    EXPECT_FALSE(IsLoaded("DelayCamera"));
    // Starting practice opens the sign-in screen without the toast that the toggles show. The
    // redirect and the selected video stay set while that screen is open.
    EXPECT_TRUE(_toasts.empty());
    EXPECT_EQ(service::Store::RedirectFrom, service::RedirectFrom::ClassDetail);
    ASSERT_TRUE(service::Store::SelecetedVideo);
    EXPECT_EQ(service::Store::SelecetedVideo->Id, video.Id);

    // The sign-in screen's own path: the browser's answer carries a code of the service. This
    // person already follows the video's creator, which the page shows once it is back.
    auto earlier = SignIn("detail-starter");
    // Signing in once creates the account at the service; deleting the stored user makes the app a
    // guest again, while `earlier` still holds the id and token for the request below.
    service::Store::DeleteUser();
    {
        std::vector<platform::HttpHeader> headers{{"Authorization", "Bearer " + earlier->AccessToken.value_or("")},
                                                  {"Content-Type", "application/json"}};
        const std::string body = R"({"MySubscriptionId":"coach-lin","UserId":")" + *earlier->Id + R"("})";
        // Sent directly with that account's token, because the app itself is signed out. The
        // follow is therefore known to the service but not yet to the page.
        auto request = _http->Send(platform::HttpMethod::Put, Api() + "/api/workout/users/subscribe", headers, body);
        ASSERT_TRUE(FramesUntil([&] { return request->IsDone(); }));
        ASSERT_TRUE(request->Response().Succeeded()) << request->Response().Body;
    }
    // Still the plain label, so the followed label seen later can only come from the sign-in.
    EXPECT_EQ(SubscribeLabel(), "关注");
    auto& login = SceneOf("Login")->FindRoot("Login")->Get<account::Login>();
    // The code is issued for the same name, so it leads back to the same account, which the id
    // check below confirms.
    login.ReceiveMessage(R"({"Code":0,"Message":")" + SignInCode("detail-starter") + R"(","Type":"Login"})");
    ASSERT_TRUE(FramesUntil([&] { return !IsLoaded("Login"); }));
    Frames(2);
    ASSERT_TRUE(service::Store::GetUser());
    EXPECT_EQ(service::Store::GetUser()->Id, earlier->Id);
    ASSERT_TRUE(IsLoaded(Detail));
    EXPECT_EQ(SubscribeLabel(), "已关注");
    // Signing in only returns to the page; practice needs a second tap on the start button.
    EXPECT_FALSE(IsLoaded("DelayCamera"));

    Click(Detail, "Canvas/Page/Foot/StartWorkout");
    Frames(2);
    EXPECT_TRUE(IsLoaded("DelayCamera"));
    EXPECT_EQ(platform::ScreenRotation::Current(), platform::ScreenOrientation::AutoRotation);
    ASSERT_TRUE(service::Store::SelecetedVideo);
    EXPECT_EQ(service::Store::SelecetedVideo->Id, video.Id);
    EXPECT_EQ(service::Store::RedirectFrom, service::RedirectFrom::ClassDetail);
    // The detail page stays under the practice screen.
    EXPECT_TRUE(IsLoaded(Detail));
}

TEST_F(ClassDetails, TheCreatorsRowOpensTheirPageAndTheBackKeyClosesThePage) {
    const service::Video video = CatalogueVideo("dance-01");
    OpenDetail(video);
    // Taps the creator's row itself rather than the follow button inside it, which would ask to
    // sign in.
    Click(Detail, At("UserInfo"));
    Frames(2);
    ASSERT_TRUE(IsLoaded("UserPage"));
    ASSERT_TRUE(service::Store::SelectedUser);
    EXPECT_EQ(service::Store::SelectedUser->Id, "mei-dance");
    _app->UnloadScene("UserPage");
    Frames(2);
    _app->PressBack();
    Frames(2);
    EXPECT_FALSE(IsLoaded(Detail));
    // Opened without a video the page stays empty.
    service::Store::SelecetedVideo.reset();
    // With no video selected, the page must load and take a tap on the like button without filling
    // in any text.
    _app->LoadScene(Detail);
    Frames(2);
    Click(Detail, At("Actions/Like"));
    FramesFor(0.2);
    EXPECT_EQ(TextAt(Detail, At("Info/Name")), "");
}

}  // namespace
}  // namespace classdetail::testing
