// The sign-in page, the code exchange (single use, expiry, loopback redirects) and account
// deletion, over HTTPS on loopback.

#include <gtest/gtest.h>

#include "server/FormCodec.h"
#include "server/ServiceHarness.h"
#include "service/Json.h"

namespace server::test {
namespace {

class SignIn : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.Started()) << service.StartError(); }
    ServiceHarness service;
};

TEST_F(SignIn, PageAcceptsOnlyLoopbackRedirects) {
    struct Case {
        std::string Redirect;
        int Status;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5000/cb", 200},
        {"http://localhost/cb", 200},
        {"https://[::1]:7/x?y=1", 200},
        {"http://192.168.1.2/cb", 400},
        {"https://evil.example/cb", 400},
        {"http://127.0.0.1.evil.example/cb", 400},
        {"http://user@127.0.0.1/cb", 400},
        {"javascript:alert(1)", 400},
        {"", 400},
    };
    for (const auto& c : cases) {
        auto answer = service.Client().Get(
            service.Url("/signin/authorize?redirect_uri=" + FormCodec::Escape(c.Redirect) + "&state=abc"));
        EXPECT_EQ(answer.Status, c.Status) << c.Redirect;
        if (c.Status == 200) {
            EXPECT_NE(answer.Body.find("name=\"passphrase\""), std::string::npos);
            EXPECT_NE(answer.Body.find("signin-avatar-1.jpeg"), std::string::npos) << "the seed's avatars are offered";
            EXPECT_EQ(answer.Header("cache-control"), "no-store");
        }
    }
    // The state is written back into the form escaped, never as markup.
    auto answer = service.Client().Get(service.Url("/signin/authorize?redirect_uri=" +
                                                   FormCodec::Escape("http://127.0.0.1/cb") + "&state=" +
                                                   FormCodec::Escape("\"><script>x</script>")));
    EXPECT_EQ(answer.Body.find("<script>x"), std::string::npos);
    EXPECT_NE(answer.Body.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
}

TEST_F(SignIn, FirstSignInMakesANewUserWithWelcomeMessages) {
    HttpAnswer form;
    const std::string code = service.RequestCode("小明", "secret-1", &form, "signin-avatar-2.jpeg");
    ASSERT_FALSE(code.empty()) << form.Status << form.Body;
    EXPECT_NE(form.Header("location").find("&state=s1"), std::string::npos);

    auto answer = service.Client().Get(service.ApiUrl("/api/users/wx-login?code=" + code));
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    // Every member of the User form is written, in its order.
    for (const char* member : {"\"Id\":", "\"openid\":", "\"Name\":\"小明\"", "\"Image\":", "\"AccessToken\":",
                               "\"LastLoginTime\":", "\"IsNewUser\":true", "\"MyWorkoutList\":[]", "\"Liked\":[]",
                               "\"MyFavorite\":[]", "\"MySubscriptions\":[]"})
        EXPECT_NE(answer.Body.find(member), std::string::npos) << member << " in " << answer.Body;
    auto user = service::FromJson<service::User>(answer.Body);
    ASSERT_TRUE(user.Ok());
    EXPECT_TRUE(user.Value().Image->ends_with("/video-game/files/signin-avatar-2.jpeg")) << *user.Value().Image;
    EXPECT_GE(user.Value().AccessToken->size(), 40u);

    auto messages = service.Call("GET", "/api/workout/users/" + *user.Value().Id + "/messages", "",
                                 *user.Value().AccessToken);
    ASSERT_EQ(messages.Status, 200);
    auto threads = service::FromJson<std::vector<service::Message>>(messages.Body);
    ASSERT_TRUE(threads.Ok());
    ASSERT_EQ(threads.Value().size(), 2u);
    std::set<service::MessageType> types;
    for (const auto& m : threads.Value()) {
        types.insert(m.Type);
        EXPECT_FALSE(m.IsRead);
        EXPECT_EQ(m.Receiver->Id, user.Value().Id);
    }
    EXPECT_EQ(types, (std::set<service::MessageType>{service::MessageType::System, service::MessageType::Task}));

    // A second sign-in with the same name and pass phrase is the same account, no longer new, with
    // a different token; both tokens work.
    const service::User again = service.SignIn("小明", "secret-1");
    EXPECT_EQ(again.Id, user.Value().Id);
    EXPECT_FALSE(again.IsNewUser);
    EXPECT_NE(again.AccessToken, user.Value().AccessToken);
    for (const auto& token : {*again.AccessToken, *user.Value().AccessToken})
        EXPECT_EQ(service.Call("GET", "/api/workout/users/" + *again.Id + "/has-new-message", "", token).Status, 200);
}

TEST_F(SignIn, WrongPassphraseAndBadFormsAreRefused) {
    service.SignIn("ann", "secret-1");
    HttpAnswer answer;
    EXPECT_EQ(service.RequestCode("ANN", "wrong-one", &answer), "");
    EXPECT_EQ(answer.Status, 403);
    EXPECT_EQ(service.RequestCode("", "secret-1", &answer), "");
    EXPECT_EQ(answer.Status, 400);
    EXPECT_EQ(service.RequestCode("bob", "abc", &answer), "") << "pass phrases have at least 4 characters";
    EXPECT_EQ(answer.Status, 400);
    EXPECT_EQ(service.RequestCode("bob", "secret-1", &answer, "../stepback.db"), "") << "only offered avatars";
    EXPECT_EQ(answer.Status, 400);
}

TEST_F(SignIn, CodeIsGoodOnceAndExpiresAfterFiveMinutes) {
    const std::string code = service.RequestCode("carol", "secret-1");
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(service.Client().Get(service.ApiUrl("/api/users/wx-login?code=" + code)).Status, 200);
    auto reused = service.Client().Get(service.ApiUrl("/api/users/wx-login?code=" + code));
    EXPECT_EQ(reused.Status, 400);
    EXPECT_NE(reused.Body.find("code"), std::string::npos);

    const std::string late = service.RequestCode("carol", "secret-1");
    service.Advance(5 * 60 * 1000 + 1000);
    auto expired = service.Client().Get(service.ApiUrl("/api/users/wx-login?code=" + late));
    EXPECT_EQ(expired.Status, 400);
    EXPECT_NE(expired.Body.find("expired"), std::string::npos);
    // An expired code stays used up.
    EXPECT_EQ(service.Client().Get(service.ApiUrl("/api/users/wx-login?code=" + late)).Status, 400);

    const std::string inTime = service.RequestCode("carol", "secret-1");
    service.Advance(4 * 60 * 1000);
    EXPECT_EQ(service.Client().Get(service.ApiUrl("/api/users/wx-login?code=" + inTime)).Status, 200);

    EXPECT_EQ(service.Client().Get(service.ApiUrl("/api/users/wx-login?code=made-up")).Status, 400);
    EXPECT_EQ(service.Client().Get(service.ApiUrl("/api/users/wx-login")).Status, 400);
}

TEST_F(SignIn, DeleteAccountNeedsTheUsersTokenAndRemovesEverything) {
    const service::User dora = service.SignIn("dora");
    const service::User eve = service.SignIn("eve");
    const std::string like = R"({"VideoId":"yoga-01","UserId":")" + *dora.Id + R"("})";
    ASSERT_EQ(service.Call("PUT", "/api/workout/videos/like", like, *dora.AccessToken).Status, 200);
    ASSERT_EQ(service.Call("POST", "/api/workout/videos/yoga-01/comments",
                           R"({"CreatorId":")" + *dora.Id + R"(","Message":"好"})", *dora.AccessToken)
                  .Status,
              200);
    auto count = [&](const char* member) {
        auto list = service::FromJson<std::vector<service::Video>>(
            service.Call("GET", "/api/workout/users/test/videos?type=Latest", "", "").Body);
        for (const auto& v : list.Value())
            if (v.Id == "yoga-01") return std::string(member) == "Liked" ? v.Liked : v.Comments;
        return -1;
    };
    const int likedBefore = count("Liked");
    const int commentsBefore = count("Comments");

    const std::string path = "/api/Users/delete-account?unionId=" + *dora.Id + "&accessToken=";
    EXPECT_EQ(service.Call("GET", path + *dora.AccessToken, "", "").Status, 401);
    EXPECT_EQ(service.Call("GET", path + *dora.AccessToken, "", *eve.AccessToken).Status, 403);
    EXPECT_EQ(service.Call("GET", path + *eve.AccessToken, "", *dora.AccessToken).Status, 403);
    EXPECT_EQ(service.Call("GET", path, "", *dora.AccessToken).Status, 400);
    auto deleted = service.Call("GET", path + *dora.AccessToken, "", *dora.AccessToken);
    EXPECT_EQ(deleted.Status, 200);
    EXPECT_TRUE(service::FromJson<std::string>(deleted.Body).Ok()) << deleted.Body;

    EXPECT_EQ(service.Call("GET", "/api/workout/users/" + *dora.Id + "/messages", "", *dora.AccessToken).Status, 401);
    EXPECT_EQ(count("Liked"), likedBefore - 1);
    EXPECT_EQ(count("Comments"), commentsBefore - 1);
    // Signing in with the name again makes a new account.
    EXPECT_TRUE(service.SignIn("dora", "another-1").IsNewUser);
}

}  // namespace
}  // namespace server::test
