// Who may call what, and how bad requests are answered: 401 without a valid token, 403 when the
// acting id is someone else, 400 naming the problem, 404 for unknown ids, 405 for the wrong method,
// 413 for oversized bodies.

#include <gtest/gtest.h>

#include "server/ServiceHarness.h"
#include "service/Json.h"

namespace server::test {
namespace {

class Security : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Started()) << service.StartError();
        rae = service.SignIn("rae");
        sam = service.SignIn("sam");
    }

    struct Endpoint {
        std::string Method;
        std::string Path;
        std::string Body;
    };

    // Every endpoint that changes something or reads one person's data, acting as `user`.
    std::vector<Endpoint> Protected(const service::User& user) {
        const std::string id = *user.Id;
        const std::string action = R"({"VideoId":"yoga-01","UserId":")" + id + R"("})";
        const std::string subscription = R"({"MySubscriptionId":"coach-lin","UserId":")" + id + R"("})";
        const std::string content = R"({"CreatorId":")" + id + R"(","Content":"hi"})";
        return {
            {"GET", "/api/workout/users/" + id + "/videos?type=Index", ""},
            {"GET", "/api/workout/users/" + id + "/messages", ""},
            {"GET", "/api/workout/users/" + id + "/has-new-message", ""},
            {"PUT", "/api/workout/videos/like", action},
            {"PUT", "/api/workout/videos/unlike", action},
            {"PUT", "/api/workout/videos/favorite", action},
            {"PUT", "/api/workout/videos/unfavorite", action},
            {"PUT", "/api/workout/videos/add-to-my-list", action},
            {"PUT", "/api/workout/videos/remove-from-my-list", action},
            {"PUT", "/api/workout/users/subscribe", subscription},
            {"PUT", "/api/workout/users/unsubscribe", subscription},
            {"POST", "/api/workout/videos/yoga-01/comments", R"({"CreatorId":")" + id + R"(","Message":"m"})"},
            {"POST", "/api/workout/videos", R"({"CreatorId":")" + id + R"(","Url":"/a.mp4","Type":0})"},
            {"POST", "/api/workout/users/feedback", content},
            {"POST", "/api/workout/users/messages",
             R"({"CreatorId":")" + id + R"(","ReceiverId":"coach-lin","Content":"hi"})"},
            {"GET", "/api/Users/delete-account?unionId=" + id + "&accessToken=" + *user.AccessToken, ""},
        };
    }

    ServiceHarness service;
    service::User rae;
    service::User sam;
};

TEST_F(Security, EveryProtectedEndpointNeedsTheActingUsersToken) {
    for (const auto& endpoint : Protected(rae)) {
        for (const std::string& token : {std::string(), std::string("not-a-token")}) {
            auto answer = service.Call(endpoint.Method, endpoint.Path, endpoint.Body, token);
            EXPECT_EQ(answer.Status, 401) << endpoint.Method << " " << endpoint.Path;
            EXPECT_NE(answer.Body.find("\"error\""), std::string::npos);
        }
        // Sam's valid token may not act as Rae.
        auto answer = service.Call(endpoint.Method, endpoint.Path, endpoint.Body, *sam.AccessToken);
        EXPECT_EQ(answer.Status, 403) << endpoint.Method << " " << endpoint.Path << " " << answer.Body;
    }
    // Nothing of the refused calls happened.
    const auto again = service.SignIn("rae");
    EXPECT_TRUE(again.Liked.empty());
    EXPECT_TRUE(again.MySubscriptions.empty());
    // A reply to a thread checks the token as well.
    EXPECT_EQ(service.Call("POST", "/api/workout/messages/x/reply", R"({"CreatorId":"x","Content":"c"})", "").Status,
              401);
    EXPECT_EQ(service.Call("GET", "/api/workout/messages/x", "", "").Status, 401);
}

TEST_F(Security, BadBodiesAreNamedInA400) {
    struct Case {
        std::string Body;
        std::string Named;
    };
    const std::string id = *rae.Id;
    const Case cases[] = {
        {"", "body"},
        {"{not json", "body"},
        {"[1,2]", "body"},
        {R"({"VideoId":7,"UserId":")" + id + R"("})", "VideoId"},
        {R"({"UserId":")" + id + R"("})", "VideoId"},
        {R"({"VideoId":"yoga-01"})", "UserId"},
    };
    for (const auto& c : cases) {
        auto answer = service.Call("PUT", "/api/workout/videos/like", c.Body, *rae.AccessToken);
        EXPECT_EQ(answer.Status, 400) << c.Body;
        EXPECT_NE(answer.Body.find(c.Named), std::string::npos) << c.Body << " -> " << answer.Body;
    }
    auto empty = service.Call("POST", "/api/workout/users/feedback", R"({"CreatorId":")" + id + R"(","Content":""})",
                              *rae.AccessToken);
    EXPECT_EQ(empty.Status, 400);
    EXPECT_NE(empty.Body.find("Content"), std::string::npos);
}

TEST_F(Security, UnknownIdsMethodsAndPaths) {
    const std::string unknown = R"({"VideoId":"no-such-video","UserId":")" + *rae.Id + R"("})";
    EXPECT_EQ(service.Call("PUT", "/api/workout/videos/like", unknown, *rae.AccessToken).Status, 404);
    EXPECT_EQ(service.Call("PUT", "/api/workout/videos/add-to-my-list", unknown, *rae.AccessToken).Status, 404);
    EXPECT_EQ(service.Call("POST", "/api/workout/videos/no-such-video/comments",
                           R"({"CreatorId":")" + *rae.Id + R"(","Message":"m"})", *rae.AccessToken)
                  .Status,
              404);

    auto wrong = service.Call("GET", "/api/workout/videos/like", "", *rae.AccessToken);
    EXPECT_EQ(wrong.Status, 405);
    EXPECT_EQ(wrong.Header("allow"), "PUT");
    EXPECT_EQ(service.Call("DELETE", "/api/workout/categories", "", "").Status, 405);
    EXPECT_EQ(service.Call("POST", "/api/users/wx-login?code=x", "", "").Status, 405);
    EXPECT_EQ(service.Call("GET", "/api/workout/nothing-here", "", "").Status, 404);
    // Paths are matched without regard to case, as the app spells "Users" and "users" both.
    EXPECT_EQ(service.Call("GET", "/API/Workout/Categories", "", "").Status, 200);
}

TEST_F(Security, OversizedBodiesAre413) {
    const std::string big(2 * 1024 * 1024, 'x');
    auto answer = service.Call("POST", "/api/workout/users/feedback", big, *rae.AccessToken);
    EXPECT_EQ(answer.Status, 413) << answer.Error;
    // A body without a length, sent in chunks, is cut off as it grows.
    HttpCall chunked;
    chunked.Method = "POST";
    chunked.Url = service.ApiUrl("/api/workout/users/feedback");
    chunked.Token = *rae.AccessToken;
    chunked.Body = big;
    chunked.Headers = {{"Transfer-Encoding", "chunked"}};
    auto cut = service.Client().Send(chunked);
    EXPECT_EQ(cut.Status, 413) << cut.Error;
    // The service still answers afterwards.
    EXPECT_EQ(service.Call("GET", "/api/workout/categories", "", "").Status, 200);
}

}  // namespace
}  // namespace server::test
