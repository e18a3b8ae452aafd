// The catalogue endpoints and the toggles, over HTTPS on loopback: answer forms, counts from
// relations, idempotence, raw-text and JSON-string answers.

#include <gtest/gtest.h>

#include <algorithm>

#include "server/ServiceHarness.h"
#include "service/Json.h"

namespace server::test {
namespace {

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.Started()) << service.StartError(); }

    // Fetches one list and parses it. The defaults ask as user "test" with no token, which is the
    // signed-out form. A wrong status or a body that does not parse is recorded as a failure, and
    // the caller gets an empty list if parsing failed, so callers that index into it assert the
    // size first.
    std::vector<service::Video> HomeList(const std::string& type, const std::string& userId = "test",
                                         const std::string& token = "") {
        auto answer = service.Call("GET", "/api/workout/users/" + userId + "/videos?type=" + type, "", token);
        EXPECT_EQ(answer.Status, 200) << answer.Body;
        auto videos = service::FromJson<std::vector<service::Video>>(answer.Body);
        EXPECT_TRUE(videos.Ok()) << answer.Body;
        return videos.Ok() ? videos.Value() : std::vector<service::Video>{};
    }

    // Asks the service again on every call, so comparing two results shows what a request in
    // between changed. It searches only the "Latest" list. An unknown id fails the test and yields
    // a default video.
    service::Video Find(const std::string& id) {
        for (auto& video : HomeList("Latest"))
            if (video.Id == id) return video;
        ADD_FAILURE() << "no video " << id;
        return {};
    }

    // Builds the body the toggles expect: "dance-01" and "u1" give
    // {"VideoId":"dance-01","UserId":"u1"}. The ids are pasted in without escaping, so they must
    // not contain quotes or backslashes.
    static std::string Action(const std::string& videoId, const std::string& userId) {
        return R"({"VideoId":")" + videoId + R"(","UserId":")" + userId + R"("})";
    }

    ServiceHarness service;
};

TEST_F(Catalogue, HomeListsAreOrderedAndCarryTheVideoForm) {
    const auto hottest = HomeList("Index");
    const auto latest = HomeList("Latest");
    // Fatal, because the loop and front() below rely on the list having entries.
    ASSERT_EQ(hottest.size(), 20u);
    ASSERT_EQ(latest.size(), hottest.size());
    // "Index" is ordered by the sum of likes, favourites and comments, highest first. Equal sums
    // may stand next to each other in either order.
    for (size_t i = 1; i < hottest.size(); ++i)
        EXPECT_GE(hottest[i - 1].Liked + hottest[i - 1].Favorited + hottest[i - 1].Comments,
                  hottest[i].Liked + hottest[i].Favorited + hottest[i].Comments);
    const auto& first = hottest.front();
    // The address carries the port this run is listening on, so it has to be taken from the
    // running service.
    EXPECT_TRUE(first.Url->starts_with("https://localhost:" + std::to_string(service.Running().ApiPort()) +
                                       "/video-game/files/"));
    EXPECT_TRUE(first.ImageUrl->ends_with(".jpeg"));
    ASSERT_TRUE(first.Creator.has_value());
    EXPECT_TRUE(first.Creator->Name.has_value());
    EXPECT_TRUE(first.CategoryName.has_value());
    EXPECT_TRUE(first.Width == 1280 || first.Width == 720);
    EXPECT_EQ(first.Type, service::VideoType::Public);
    // Portrait videos for the strip are in the list too.
    EXPECT_TRUE(std::any_of(latest.begin(), latest.end(), [](const auto& v) { return v.Width == 720; }));
    // Both lists have the same length, so this shows that the type changes what comes back or its
    // order.
    EXPECT_NE(hottest, latest);

    // An unknown type, "Category" and a missing type are all refused, rather than falling back to
    // a default list.
    EXPECT_EQ(service.Call("GET", "/api/workout/users/test/videos?type=Hot", "", "").Status, 400);
    EXPECT_EQ(service.Call("GET", "/api/workout/users/test/videos?type=Category", "", "").Status, 400);
    EXPECT_EQ(service.Call("GET", "/api/workout/users/test/videos", "", "").Status, 400);
}

// Separates two kinds of refusal: no token or an unknown one gives 401, while gus's valid token
// used on fay's list gives 403.
TEST_F(Catalogue, SignedInHomeListNeedsThatUsersToken) {
    const auto fay = service.SignIn("fay");
    const auto gus = service.SignIn("gus");
    EXPECT_EQ(HomeList("Index", *fay.Id, *fay.AccessToken).size(), 20u);
    EXPECT_EQ(service.Call("GET", "/api/workout/users/" + *fay.Id + "/videos?type=Index", "", "").Status, 401);
    EXPECT_EQ(service.Call("GET", "/api/workout/users/" + *fay.Id + "/videos?type=Index", "", "bogus").Status, 401);
    EXPECT_EQ(service.Call("GET", "/api/workout/users/" + *fay.Id + "/videos?type=Index", "", *gus.AccessToken).Status,
              403);
}

TEST_F(Catalogue, CategoriesCommentsAndProfiles) {
    auto categories = service::FromJson<std::vector<service::Category>>(
        service.Call("GET", "/api/workout/categories", "", "").Body);
    ASSERT_TRUE(categories.Ok());
    ASSERT_GE(categories.Value().size(), 8u);
    auto yoga = service::FromJson<std::vector<service::Video>>(
        service.Call("GET", "/api/workout/categories/yoga", "", "").Body);
    ASSERT_TRUE(yoga.Ok());
    ASSERT_FALSE(yoga.Value().empty());
    for (const auto& video : yoga.Value()) EXPECT_EQ(video.CategoryId, "yoga");
    // An unknown category is an error, not an empty list.
    EXPECT_EQ(service.Call("GET", "/api/workout/categories/nope", "", "").Status, 404);

    auto comments = service.Call("GET", "/api/workout/videos/fat-burn-01/comments", "", "");
    ASSERT_EQ(comments.Status, 200);
    auto list = service::FromJson<std::vector<service::Comment>>(comments.Body);
    ASSERT_TRUE(list.Ok());
    ASSERT_FALSE(list.Value().empty());
    EXPECT_TRUE(list.Value()[0].Creator->Name.has_value());
    EXPECT_EQ(service.Call("GET", "/api/workout/videos/nope/comments", "", "").Status, 404);

    // Posting a comment raises the video's count and tells its creator.
    const auto hal = service.SignIn("hal");
    // Taken before posting, because the seeded number of comments is not fixed here; the check
    // afterwards is relative to it.
    const int before = Find("fat-burn-01").Comments;
    auto posted = service.Call("POST", "/api/workout/videos/fat-burn-01/comments",
                               R"({"CreatorId":")" + *hal.Id + R"(","Message":"练完了！"})", *hal.AccessToken);
    ASSERT_EQ(posted.Status, 200) << posted.Body;
    // The answer has to parse as a JSON string, unlike the raw text that posting a video returns.
    EXPECT_TRUE(service::FromJson<std::string>(posted.Body).Ok());
    EXPECT_EQ(Find("fat-burn-01").Comments, before + 1);
    auto newest = service::FromJson<std::vector<service::Comment>>(
        service.Call("GET", "/api/workout/videos/fat-burn-01/comments", "", "").Body);
    // The list already had comments before this one, so finding the new one at index 0 shows that
    // the newest comes first.
    EXPECT_EQ(newest.Value()[0].Message, "练完了！");
    EXPECT_EQ(newest.Value()[0].Creator->Id, hal.Id);

    auto profile = service.Call("GET", "/api/workout/users/coach-lin/profile", "", "");
    ASSERT_EQ(profile.Status, 200);
    auto detail = service::FromJson<service::UserDetail>(profile.Body);
    ASSERT_TRUE(detail.Ok());
    EXPECT_FALSE(detail.Value().Videos.empty());
    // Adds up the likes of the listed videos and expects the same total in the profile: likes of 3
    // and 4 would need "LikeCount":7. The search runs on the raw body, so it depends on there
    // being no space after the colon.
    int sum = 0;
    for (const auto& v : detail.Value().Videos) {
        EXPECT_EQ(v.Creator->Id, "coach-lin");
        sum += v.Liked;
    }
    EXPECT_NE(profile.Body.find("\"LikeCount\":" + std::to_string(sum)), std::string::npos);
    EXPECT_EQ(service.Call("GET", "/api/workout/users/nobody/profile", "", "").Status, 404);
}

TEST_F(Catalogue, TogglesAnswerJsonStringsAreIdempotentAndCountRelations) {
    const auto ivy = service.SignIn("ivy");
    const auto jon = service.SignIn("jon");
    struct Case {
        const char* On;
        const char* Off;
        // A pointer to the member that the toggle should change, so one loop can check likes and
        // favourites alike through Find(...).*c.Count.
        int service::Video::*Count;
    };
    const Case cases[] = {{"like", "unlike", &service::Video::Liked},
                          {"favorite", "unfavorite", &service::Video::Favorited}};
    for (const auto& c : cases) {
        const int start = Find("dance-01").*c.Count;
        // Three requests from two people: the second one from ivy must succeed without counting
        // again, so the total rises by 2. The list holds pointers to avoid copying the sign-in
        // answers.
        for (const auto* who : {&ivy, &ivy, &jon}) {
            auto answer = service.Call("PUT", std::string("/api/workout/videos/") + c.On, Action("dance-01", *who->Id),
                                       *who->AccessToken);
            ASSERT_EQ(answer.Status, 200) << answer.Body;
            auto text = service::FromJson<std::string>(answer.Body);
            EXPECT_TRUE(text.Ok()) << "a JSON string: " << answer.Body;
        }
        EXPECT_EQ(Find("dance-01").*c.Count, start + 2) << c.On << " twice by one person counts once";
        // The first removal takes ivy's mark away and the second changes nothing but still answers
        // 200. Jon's mark stays, which leaves start + 1.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(service.Call("PUT", std::string("/api/workout/videos/") + c.Off, Action("dance-01", *ivy.Id),
                                   *ivy.AccessToken)
                          .Status,
                      200);
        EXPECT_EQ(Find("dance-01").*c.Count, start + 1);
    }

    // My list, with the picker's body order for the removal; the next sign-in carries the lists.
    ASSERT_EQ(service.Call("PUT", "/api/workout/videos/add-to-my-list", Action("yoga-02", *ivy.Id), *ivy.AccessToken)
                  .Status,
              200);
    ASSERT_EQ(service.Call("PUT", "/api/workout/videos/add-to-my-list", Action("core-01", *ivy.Id), *ivy.AccessToken)
                  .Status,
              200);
    // Sends UserId before VideoId, the reverse of Action, so the service must not depend on the
    // order of the members.
    auto picker = service.Call("PUT", "/api/workout/videos/remove-from-my-list",
                               R"({"UserId":")" + *ivy.Id + R"(","VideoId":"core-01"})", *ivy.AccessToken);
    ASSERT_EQ(picker.Status, 200);
    EXPECT_TRUE(service::FromJson<std::string>(picker.Body).Ok());
    ASSERT_EQ(service.Call("PUT", "/api/workout/videos/like", Action("yoga-02", *ivy.Id), *ivy.AccessToken).Status, 200);
    // The first sign-in answer is a snapshot from before these changes, so ivy signs in again to
    // see the lists as they are now.
    const auto again = service.SignIn("ivy");
    // Two videos were added and core-01 was removed again, so only yoga-02 is left.
    ASSERT_EQ(again.MyWorkoutList.size(), 1u);
    EXPECT_EQ(again.MyWorkoutList[0].Id, "yoga-02");
    // The like for dance-01 was withdrawn in the loop above, so yoga-02 is the only one.
    ASSERT_EQ(again.Liked.size(), 1u);
    EXPECT_EQ(again.Liked[0].Id, "yoga-02");
    EXPECT_TRUE(again.MyFavorite.empty()) << "ivy took her favourite back; jon's is his own";
}

TEST_F(Catalogue, SubscriptionsAreIdempotentAndShowInProfiles) {
    const auto kim = service.SignIn("kim");
    // Reads the fan count from the public profile on each call. A profile without a Fans member
    // counts as zero.
    auto fans = [&]() {
        auto detail = service::FromJson<service::UserDetail>(
            service.Call("GET", "/api/workout/users/mei-dance/profile", "", "").Body);
        return detail.Value().Fans.value_or(std::vector<std::string>{}).size();
    };
    const size_t before = fans();
    // The same body serves for subscribing and unsubscribing; only the endpoint differs.
    const std::string body = R"({"MySubscriptionId":"mei-dance","UserId":")" + *kim.Id + R"("})";
    for (int i = 0; i < 2; ++i) {
        auto answer = service.Call("PUT", "/api/workout/users/subscribe", body, *kim.AccessToken);
        ASSERT_EQ(answer.Status, 200);
        EXPECT_TRUE(service::FromJson<std::string>(answer.Body).Ok()) << answer.Body;
    }
    // Two equal requests add one fan, and the two removals below bring the count back to where it
    // began.
    EXPECT_EQ(fans(), before + 1);
    const auto again = service.SignIn("kim");
    ASSERT_EQ(again.MySubscriptions.size(), 1u);
    EXPECT_EQ(again.MySubscriptions[0].Id, "mei-dance");
    EXPECT_TRUE(again.MySubscriptions[0].Name.has_value());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(service.Call("PUT", "/api/workout/users/unsubscribe", body, *kim.AccessToken).Status, 200);
    EXPECT_EQ(fans(), before);
    // A creator who does not exist gives 404, while subscribing to oneself, tried next, gives 400.
    EXPECT_EQ(service.Call("PUT", "/api/workout/users/subscribe",
                           R"({"MySubscriptionId":"ghost","UserId":")" + *kim.Id + R"("})", *kim.AccessToken)
                  .Status,
              404);
    EXPECT_EQ(service.Call("PUT", "/api/workout/users/subscribe",
                           R"({"MySubscriptionId":")" + *kim.Id + R"(","UserId":")" + *kim.Id + R"("})",
                           *kim.AccessToken)
                  .Status,
              400);
}

TEST_F(Catalogue, PhoneVideoAnswersItsIdAsRawText) {
    const auto leo = service.SignIn("leo");
    // Adjacent literals are joined into one JSON object. The paths are local to the phone, and the
    // length is sent as VideoLength but read back below as VideoLengthInSecond.
    const std::string body = R"({"CreatorId":")" + *leo.Id +
                             R"(","Url":"/storage/emulated/0/DCIM/a.mp4","ImageUrl":"/data/File/a.png",)"
                             R"("Width":1080,"Height":1920,"VideoLength":42,"Type":0})";
    auto answer = service.Call("POST", "/api/workout/videos", body, *leo.AccessToken);
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    // A JSON string would bring its own quotes, so the absence of any quote shows that the body is
    // the bare id.
    EXPECT_EQ(answer.Body.find('"'), std::string::npos) << "raw text, not a JSON string: " << answer.Body;
    // A match at position 0 is a prefix test, so a charset may follow the media type.
    EXPECT_EQ(answer.Header("content-type").rfind("text/plain", 0), 0u);
    const std::string id = answer.Body;
    const auto again = service.SignIn("leo");
    // Nothing was added to the list by hand: posting the video is what puts it in the creator's
    // own list.
    ASSERT_EQ(again.MyWorkoutList.size(), 1u);
    const auto& video = again.MyWorkoutList[0];
    EXPECT_EQ(video.Id, id);
    EXPECT_EQ(video.Url, "/storage/emulated/0/DCIM/a.mp4") << "a phone path is not turned into an address";
    // The 0 sent as Type comes back as Local.
    EXPECT_EQ(video.Type, service::VideoType::Local);
    EXPECT_EQ(video.Height, 1920);
    EXPECT_EQ(video.VideoLengthInSecond, 42);
    // A phone video is not in the public catalogue.
    for (const auto& v : HomeList("Latest")) EXPECT_NE(v.Id, id);
    // Registering it twice makes two videos.
    auto second = service.Call("POST", "/api/workout/videos", body, *leo.AccessToken);
    EXPECT_NE(second.Body, id);
    // Sent with leo's own valid token, so the 400 is about the body and not about who is asking.
    EXPECT_EQ(service.Call("POST", "/api/workout/videos",
                           R"({"CreatorId":")" + *leo.Id + R"(","Url":"/a.mp4","Type":2})", *leo.AccessToken)
                  .Status,
              400);
}

}  // namespace
}  // namespace server::test
