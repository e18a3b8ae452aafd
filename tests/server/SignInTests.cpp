// The sign-in page, the code exchange (single use, expiry, loopback redirects) and account
// deletion, over HTTPS on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/Database.h"
#include "server/FormCodec.h"
#include "server/Secrets.h"
#include "server/ServiceHarness.h"
#include "service/Json.h"

namespace server::test {
namespace {

// Gives each test a service with the default sign-in limits and a clock that runs on, so that only
// Advance makes time jump.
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
    // The case with the zero byte is built with an explicit length of 20, which is the 19
    // characters before the byte and the byte itself. Made from the bare literal, the string would
    // end before it and be an accepted address.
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
        // A line break would split the Location header; no address needs any control character.
        {"http://127.0.0.1/cb\r\nSet-Cookie: a=b", 400},
        {"http://127.0.0.1/cb\n", 400},
        {"http://localhost/c\tb", 400},
        {std::string("http://127.0.0.1/cb\0x", 20), 400},
        {"http://127.0.0.1/cb\x7f", 400},
    };
    for (const auto& c : cases) {
        // Escaping carries the control characters and the & and ? of an address through the query
        // intact, so the service judges the exact text of the case.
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
    // Two checks are needed: the first alone would also pass if the page dropped the state, and
    // the second shows that it is there in escaped form.
    EXPECT_EQ(answer.Body.find("<script>x"), std::string::npos);
    EXPECT_NE(answer.Body.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
}

// Goes through the sign-in in its separate steps instead of calling SignIn, because it has to
// choose an avatar and look at the raw redirect and the raw JSON. Afterwards it signs in again to
// compare the two accounts and their tokens.
TEST_F(SignIn, FirstSignInMakesANewUserWithWelcomeMessages) {
    HttpAnswer form;
    const std::string code = service.RequestCode("小明", "secret-1", &form, "signin-avatar-2.jpeg");
    ASSERT_FALSE(code.empty()) << form.Status << form.Body;
    // RequestCode cuts the code off at the &, so the returned state has to be looked for in the
    // header itself.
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
    // A set drops duplicates, so two threads that give a set of two types mean exactly one System
    // and one Task thread.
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

// Each refusal must give no code and its own status: 403 for a wrong pass phrase on a known name,
// 400 for a form that cannot be accepted. ANN gets 403 because it is matched to ann without regard
// to case; as a new name it would not have had a pass phrase to get wrong.
TEST_F(SignIn, WrongPassphraseAndBadFormsAreRefused) {
    service.SignIn("ann", "secret-1");
    HttpAnswer answer;
    EXPECT_EQ(service.RequestCode("ANN", "wrong-one", &answer), "");
    EXPECT_EQ(answer.Status, 403);
    EXPECT_EQ(service.RequestCode("", "secret-1", &answer), "");
    EXPECT_EQ(answer.Status, 400);
    EXPECT_EQ(service.RequestCode("bob", "abc", &answer), "") << "pass phrases have at least 4 characters";
    EXPECT_EQ(answer.Status, 400);
    // The name and the eight-character pass phrase are acceptable here, so the 400 can only come
    // from the avatar.
    EXPECT_EQ(service.RequestCode("bob", "secret-1", &answer, "../stepback.db"), "") << "only offered avatars";
    EXPECT_EQ(answer.Status, 400);
}

// Takes three codes through their lives: one used twice, one used after 301 s and one used after
// 240 s, with the limit at 300 s. The clock is moved on and not set back, so a code's age counts
// from the moment it was requested, not from the start of the test.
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

// The request carries a token twice, in the query and as the caller's own, and both must belong to
// the account named by unionId. The refusals are tried first, while the account still exists; the
// one accepted call comes last, and the checks after it look at what is left.
TEST_F(SignIn, DeleteAccountNeedsTheUsersTokenAndRemovesEverything) {
    const service::User dora = service.SignIn("dora");
    const service::User eve = service.SignIn("eve");
    const std::string like = R"({"VideoId":"yoga-01","UserId":")" + *dora.Id + R"("})";
    ASSERT_EQ(service.Call("PUT", "/api/workout/videos/like", like, *dora.AccessToken).Status, 200);
    ASSERT_EQ(service.Call("POST", "/api/workout/videos/yoga-01/comments",
                           R"({"CreatorId":")" + *dora.Id + R"(","Message":"好"})", *dora.AccessToken)
                  .Status,
              200);
    // Reads the counters from the public list, which needs no token and so still answers after the
    // account is gone. It gives -1 when the video is not in the list.
    auto count = [&](const char* member) {
        auto list = service::FromJson<std::vector<service::Video>>(
            service.Call("GET", "/api/workout/users/test/videos?type=Latest", "", "").Body);
        for (const auto& v : list.Value())
            if (v.Id == "yoga-01") return std::string(member) == "Liked" ? v.Liked : v.Comments;
        return -1;
    };
    // Taken after the like and the comment, so both numbers include dora's and must fall by
    // exactly one when she is deleted.
    const int likedBefore = count("Liked");
    const int commentsBefore = count("Comments");

    // Ends in an empty accessToken, so that each call below can append the token it wants to try,
    // or none for the 400 case.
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

// Sends the form by hand because RequestCode has a fixed redirect address. The name and the pass
// phrase are acceptable, so the redirect is the only ground for refusal, and the database is then
// asked directly whether a code or an account was written before the refusal.
TEST_F(SignIn, RedirectWithControlCharactersMakesNothing) {
    // Opens a connection for a single query and lets it go on return, so each count sees the
    // current state. A query without a row gives -1, which no COUNT can.
    auto count = [&](const char* sql) {
        auto db = service.Running().OpenDatabase();
        EXPECT_TRUE(db.Ok());
        auto query = db.Value()->Query(sql);
        return query->Step() ? query->ColumnInt(0) : int64_t{-1};
    };
    const int64_t codesBefore = count("SELECT COUNT(*) FROM signin_codes");
    for (const std::string redirect : {"http://127.0.0.1:9/cb\r\nX-Injected: 1", "http://127.0.0.1:9/cb\n",
                                       "http://[::1]:9/\x01"}) {
        HttpCall call;
        call.Method = "POST";
        call.Url = service.Url("/signin/authorize");
        call.ContentType = "application/x-www-form-urlencoded";
        call.Body = "redirect_uri=" + FormCodec::Escape(redirect) + "&state=s1&name=newcomer&passphrase=secret-12";
        const HttpAnswer answer = service.Client().Send(call);
        EXPECT_EQ(answer.Status, 400) << answer.Body;
        EXPECT_EQ(answer.Header("location"), "");
        EXPECT_EQ(answer.Header("x-injected"), "");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM signin_codes"), codesBefore) << "no sign-in code was made";
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE name_key = 'newcomer'"), 0) << "no account was made";
}

// The limit counts characters, not bytes: the seven Chinese characters are 21 bytes in UTF-8 and
// are still refused, while eight of them pass. The limit applies when a name is new; a stored
// shorter pass phrase has to go on working, which the second half checks.
TEST_F(SignIn, NewNamesNeedEightCharactersWhileOlderShortPassphrasesStillWork) {
    struct Case {
        std::string Name;
        std::string Passphrase;
        int Status;
    };
    const Case cases[] = {
        {"short1", "1234567", 400},
        {"short2", "abc", 400},
        {"short3", "一二三四五六七", 400},
        {"long1", "12345678", 303},
        {"long2", "一二三四五六七八", 303},
    };
    for (const auto& c : cases) {
        HttpAnswer answer;
        // The returned code is not needed, as the status already tells a 303 with a code from a
        // 400.
        service.RequestCode(c.Name, c.Passphrase, &answer);
        EXPECT_EQ(answer.Status, c.Status) << c.Name;
        if (c.Status == 400) {
            EXPECT_NE(answer.Body.find("8 characters"), std::string::npos) << answer.Body;
        }
    }
    // An account from when four characters were enough keeps its pass phrase.
    service.SignIn("veteran", "secret-1");
    {
        // The form would not take a four-character pass phrase for a new name, so the account is
        // made with a longer one and its hash is replaced in the database. The braces close this
        // connection before the service signs the user in.
        auto db = service.Running().OpenDatabase();
        ASSERT_TRUE(db.Ok());
        auto update = db.Value()->Query("UPDATE users SET password_hash = ?1 WHERE name_key = 'veteran'");
        update->Bind(1, Secrets::HashPassphrase("abcd"));
        ASSERT_TRUE(update->Run());
    }
    EXPECT_FALSE(service.SignIn("veteran", "abcd").IsNewUser);
}

// One sign-in attempt of a back-off table: the clock moves on by AdvanceMs, then Name tries
// Passphrase and gets Status with the Retry-After header RetryAfter ("" for none).
struct SignInStep {
    // Counted from the previous step, not from the start, and applied before the attempt; 0 means
    // the same millisecond as the step before.
    int64_t AdvanceMs;
    std::string Name;
    std::string Passphrase;
    int Status;
    // Whole seconds, rounded up: with 1 ms of the wait left the header still says 1.
    std::string RetryAfter;
};

// Runs the table's attempts in order; every 429 must say `waitText`.
template <size_t N>
void RunSignInSteps(ServiceHarness& service, const SignInStep (&steps)[N], const std::string& waitText) {
    // Names the failing step by its place in the table, starting at 0, since many steps look
    // alike.
    int index = 0;
    for (const auto& step : steps) {
        service.Advance(step.AdvanceMs);
        HttpAnswer answer;
        service.RequestCode(step.Name, step.Passphrase, &answer);
        EXPECT_EQ(answer.Status, step.Status) << "step " << index << " " << answer.Body.substr(0, 200);
        EXPECT_EQ(answer.Header("retry-after"), step.RetryAfter) << "step " << index;
        if (step.Status == 429) {
            EXPECT_NE(answer.Body.find(waitText), std::string::npos) << answer.Body;
        }
        ++index;
    }
}

// Has small limits, so that a table can walk through the whole back-off: three free failures, then
// waits of 1, 2 and 4 s, with 4 s as the longest.
class SignInBackOff : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Started()) << service.StartError();
        // With the clock standing still, time passes only through AdvanceMs, so the edges of a
        // wait can be tested to the millisecond however slow the machine is.
        service.Freeze();
    }
    // The limits have to be given here because the service starts inside the harness's
    // constructor, before SetUp runs.
    ServiceHarness service{[](ServiceOptions& options) {
        options.SignInBackOff.FreeFailures = 3;
        options.SignInBackOff.FirstWaitMs = 1000;
        options.SignInBackOff.LongestWaitMs = 4000;
    }};
};

TEST_F(SignInBackOff, WrongPassphrasesMakeTheNameWaitLongerUntilASuccess) {
    service.SignIn("ann", "secret-1");
    // In time from the first step: the fourth failure at 0 holds the name until 1000. Guess-07
    // fails at 1000 and doubles the wait to 2000, until 3000; guess-09 fails then and waits 4000,
    // until 7000. Guess-11 would make it 8000 but stays at the longest, 4000. Attempts answered
    // 429 do not count as failures or lengthen the wait, or guess-07 would not be answered at
    // 1000. ANN, Ann and ann share one count.
    const SignInStep steps[] = {
        // Three failures are free.
        {0, "ann", "guess-01", 403, ""},
        {0, "ann", "guess-02", 403, ""},
        {0, "ANN", "guess-03", 403, ""},
        // The fourth is answered, and from then on every attempt waits, the right one too.
        {0, "ann", "guess-04", 403, ""},
        {0, "ann", "guess-05", 429, "1"},
        {0, "ann", "secret-1", 429, "1"},
        {999, "Ann", "guess-06", 429, "1"},
        // Other names are not held back.
        {0, "bob", "secret-1", 303, ""},
        // Each further failure doubles the wait, up to the longest.
        {1, "ann", "guess-07", 403, ""},
        {1000, "ann", "guess-08", 429, "1"},
        {1000, "ann", "guess-09", 403, ""},
        {3000, "ann", "guess-10", 429, "1"},
        {1000, "ann", "guess-11", 403, ""},
        {0, "ann", "guess-12", 429, "4"},
        {4000, "ann", "guess-13", 403, ""},
        {0, "ann", "guess-14", 429, "4"},
        // A success starts afresh: three free failures again.
        {4000, "ann", "secret-1", 303, ""},
        {0, "ann", "guess-15", 403, ""},
        {0, "ann", "guess-16", 403, ""},
        {0, "ann", "guess-17", 403, ""},
        {0, "ann", "guess-18", 403, ""},
        {0, "ann", "guess-19", 429, "1"},
    };
    RunSignInSteps(service, steps, "try again in");
}

// Sends 40 wrong guesses for one name from four threads and sorts the answers by status. The
// frozen clock keeps the wait from running out during the test, so the number of answered guesses
// does not depend on how long the threads take.
TEST_F(SignInBackOff, ParallelGuessesOverSeveralConnectionsGainNothing) {
    service.SignIn("cleo", "secret-1");
    constexpr int kConnections = 4;
    constexpr int kGuessesEach = 10;
    std::atomic<int> answered{0};
    std::atomic<int> held{0};
    std::atomic<int> other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kConnections; ++t) {
        // The thread's number is copied because the loop changes t while the threads run; the
        // counters are shared by reference, and so have to be atomic and to outlive the join
        // below.
        threads.emplace_back([&, t] {
            // A client for each thread gives each its own connection, so that the guesses can
            // really overlap.
            HttpsClient client(service.Running().CaCertificateFile());
            for (int i = 0; i < kGuessesEach; ++i) {
                HttpCall call;
                call.Method = "POST";
                call.Url = service.Url("/signin/authorize");
                call.ContentType = "application/x-www-form-urlencoded";
                call.Body = "redirect_uri=" + FormCodec::Escape("http://127.0.0.1:9/cb") +
                            "&state=s&name=cleo&passphrase=guess-" + std::to_string(t) + "-" + std::to_string(i);
                // A 403 means that the pass phrase was checked and a 429 that the attempt was held
                // back; the line below picks the counter to raise.
                const int status = client.Send(call).Status;
                (status == 403 ? answered : status == 429 ? held : other)++;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(other.load(), 0);
    // The clock stands still: past the three free failures, at most one attempt per API worker
    // (two) was already under way when the wait began.
    EXPECT_LE(answered.load(), 3 + 2);
    // Three free failures and the one that starts the wait are answered in any order of the
    // threads, so fewer than four would mean that the wait began too early.
    EXPECT_GE(answered.load(), 4);
    EXPECT_EQ(answered.load() + held.load(), kConnections * kGuessesEach);
}

// Turns the limits round: a name may fail 100 times, while the address has three free failures and
// then waits of 1 to 4 s.
class SignInBackOffPerAddress : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Started()) << service.StartError();
        service.Freeze();
    }
    // Names never reach their own limit here: only the address's count holds attempts back.
    ServiceHarness service{[](ServiceOptions& options) {
        options.SignInBackOff.FreeFailures = 100;
        options.SignInBackOff.AddressFreeFailures = 3;
        options.SignInBackOff.AddressFirstWaitMs = 1000;
        options.SignInBackOff.AddressLongestWaitMs = 4000;
    }};
};

// Spreads the failures over several names, so that no name has more than two and only the
// address's count can explain a 429. The five accounts are made first, because a new name would
// itself be held back once the wait has begun.
TEST_F(SignInBackOffPerAddress, WrongPassphrasesAcrossNamesMakeTheAddressWait) {
    for (const std::string name : {"amy", "ben", "cat", "dan", "eva"}) service.SignIn(name, "secret-1");
    // The fourth failure at 0 holds the address until 1000, and guess-06 then doubles the wait,
    // until 3000. Eva's success at 3000 leaves the count at five, so guess-08 is the sixth failure
    // and brings a wait of 4000. Had the success cleared the count, guess-08 would have been free
    // and guess-09 would get 403.
    const SignInStep steps[] = {
        // One wrong pass phrase on each of several names: three are free for the address.
        {0, "amy", "guess-01", 403, ""},
        {0, "ben", "guess-02", 403, ""},
        {0, "cat", "guess-03", 403, ""},
        // The fourth is answered, and from then on every attempt from here waits, whatever the
        // name, the right pass phrase and a new account too.
        {0, "dan", "guess-04", 403, ""},
        {0, "eva", "guess-05", 429, "1"},
        {0, "eva", "secret-1", 429, "1"},
        {0, "someone-new", "secret-1", 429, "1"},
        // The wait doubles with each further failure.
        {1000, "amy", "guess-06", 403, ""},
        {1000, "ben", "guess-07", 429, "1"},
        {1000, "eva", "secret-1", 303, ""},
        // A success does not wipe the address's failures: the next failure waits longer still.
        {0, "cat", "guess-08", 403, ""},
        {0, "dan", "guess-09", 429, "4"},
    };
    // The text must name the address, which tells this refusal from the one for a single name.
    RunSignInSteps(service, steps, "from this address; try again in");
}

}  // namespace
}  // namespace server::test
