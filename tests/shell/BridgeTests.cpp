// The desktop bridges: the loopback sign-in flow (state check, one-shot listener, cancel and time
// limit) with a fake browser, its delivery to the sign-in screen, automatic sign-in against the
// local service, the storage permission stand-in, the gallery pick for scripts and the background
// service call.

#include <gtest/gtest.h>

#include <glib.h>
#include <libsoup/soup.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>

#include <nlohmann/json.hpp>

#include "ShellTestSupport.h"
#include "engine/Behaviour.h"
#include "engine/Log.h"
#include "platform/bridges/BackgroundServicePlugin.h"
#include "platform/bridges/GalleryPicker.h"
#include "platform/bridges/LoopbackSignIn.h"
#include "platform/bridges/SignInActivity.h"
#include "platform/bridges/SignInMessageReceiver.h"
#include "platform/bridges/StoragePermission.h"
#include "server/Service.h"

namespace shell::testing {
namespace {

using platform::LoopbackSignIn;

// Iterates the default main context (where the listener lives) until `done` or `seconds` passed.
bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
    // The monotonic clock counts microseconds, so the default of 5 seconds adds 5,000,000, and
    // changes to the wall clock cannot move the deadline.
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    // The condition is tested before the deadline, so a result that arrives in the last iteration
    // still counts, and one that already holds returns true without running the context.
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        // FALSE makes the iteration non-blocking. A blocking one could sit in an idle context past
        // the deadline, and the 1 ms sleep below keeps the loop from spinning.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// What a browser does when the page sends it back: GET the address, on the main context.
class FakeBrowser {
public:
    explicit FakeBrowser(const std::string& caFile = "") : _session(soup_session_new()) {
        // Without a CA file the session keeps its default trust, which is enough for the plain
        // HTTP callback address. The local HTTPS service needs its own CA file.
        if (caFile.empty()) return;
        GTlsDatabase* database = g_tls_file_database_new(caFile.c_str(), nullptr);
        EXPECT_NE(database, nullptr);
        soup_session_set_tls_database(_session, database);
        // The session holds its own reference to the database, so the local one can be released
        // here.
        g_object_unref(database);
    }
    ~FakeBrowser() { g_object_unref(_session); }

    // The status of GET `url`; 0 when the connection failed.
    unsigned Get(const std::string& url, std::string* bodyText = nullptr) {
        // Gives null when the address cannot be parsed. That is reported as a test failure and
        // then returned as 0, like a failed connection.
        SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
        EXPECT_NE(message, nullptr) << url;
        if (!message) return 0;
        // The completion callback is passed as a plain C function pointer and cannot capture, so
        // it hands back its result through this struct as user data.
        struct Outcome {
            bool done = false;
            unsigned status = 0;
            std::string body;
        } outcome;
        // The request must be asynchronous because the listener answers on this same main context.
        // A blocking call would wait for a reply that nothing could produce.
        soup_session_send_and_read_async(
            _session, message, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* o = static_cast<Outcome*>(data);
                GError* error = nullptr;
                GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
                SoupMessage* m = soup_session_get_async_result_message(SOUP_SESSION(source), result);
                // A null body means the transfer failed, which leaves 0. An HTTP refusal such as
                // 400 still delivers a body, so its real status is returned.
                o->status = body ? soup_message_get_status(m) : 0;
                if (body) {
                    gsize size = 0;
                    const char* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
                    // An empty GBytes may have a null data pointer, hence the fallback to an empty
                    // literal with size 0.
                    o->body.assign(bytes ? bytes : "", size);
                    g_bytes_unref(body);
                }
                g_clear_error(&error);
                o->done = true;
            },
            &outcome);
        EXPECT_TRUE(PumpUntil([&] { return outcome.done; }));
        g_object_unref(message);
        if (bodyText) *bodyText = outcome.body;
        return outcome.status;
    }

private:
    SoupSession* _session;
};

// The address handed to the browser, together with the two query values the tests need to play the
// page's part.
struct OpenedPage {
    std::string url;
    std::string redirect;
    std::string state;
};

std::optional<OpenedPage> ParsePage(const std::string& url) {
    // Keeps the query percent-encoded so that it is split at "&" first and each value is decoded
    // afterwards. Decoding earlier could break a redirect_uri that contains an escaped separator.
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
    if (!uri || !g_uri_get_query(uri)) return std::nullopt;
    GHashTable* params = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
    // A missing key comes back as an empty string, so callers cannot tell it from a key with an
    // empty value.
    auto value = [&](const char* key) {
        const char* v = static_cast<const char*>(g_hash_table_lookup(params, key));
        return std::string(v ? v : "");
    };
    // The values are copied into strings before the table that owns the originals is released.
    OpenedPage page{url, value("redirect_uri"), value("state")};
    g_hash_table_unref(params);
    g_uri_unref(uri);
    return page;
}

nlohmann::json Parse(const std::string& text) { return nlohmann::json::parse(text); }

TEST(LoopbackSignInTest, ReturnsTheCodeOnlyForTheStateItSentAndListensOnce) {
    std::optional<OpenedPage> opened;
    // The opener stands in for launching a browser. It records the address, and returning true
    // tells the flow that the page was opened.
    LoopbackSignIn flow("https://service.test/signin/authorize", [&](const std::string& url) {
        opened = ParsePage(url);
        return true;
    });
    std::vector<std::string> answers;
    ASSERT_TRUE(flow.Start([&](const std::string& json) { answers.push_back(json); }));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->url.rfind("https://service.test/signin/authorize?redirect_uri=", 0), 0u) << opened->url;
    EXPECT_TRUE(std::regex_match(opened->redirect, std::regex(R"(http://127\.0\.0\.1:\d+/callback)"))) << opened->redirect;
    // 64 hexadecimal digits make 256 bits of state.
    EXPECT_TRUE(std::regex_match(opened->state, std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(opened->redirect, flow.RedirectUri());

    FakeBrowser browser;
    std::string wrongState = opened->state;
    // Changes one digit and keeps the length and alphabet valid, so the refusal can only come from
    // comparing the value. The later request with 63 digits checks that a correct prefix is not
    // enough.
    wrongState[0] = wrongState[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(browser.Get(opened->redirect + "?code=stolen&state=" + wrongState), SOUP_STATUS_BAD_REQUEST);
    EXPECT_EQ(browser.Get(opened->redirect + "?code=stolen"), SOUP_STATUS_BAD_REQUEST);
    EXPECT_EQ(browser.Get(opened->redirect + "?code=stolen&state=" + opened->state.substr(0, 63)), SOUP_STATUS_BAD_REQUEST);
    // Three refused requests neither end the flow nor reach the callback, so a stray request
    // cannot use up the sign-in.
    EXPECT_TRUE(flow.IsWaiting());
    EXPECT_TRUE(answers.empty());

    EXPECT_EQ(browser.Get(opened->redirect + "?code=c0de-42&state=" + opened->state), SOUP_STATUS_OK);
    // The answer has already been delivered when the browser's request completes, so no further
    // pumping is needed before this check.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Parse(answers[0]), Parse(R"({"Code":0,"Message":"c0de-42","Type":"Login"})"));
    EXPECT_FALSE(flow.IsWaiting());
    // The listener is gone: a replay reaches nobody.
    EXPECT_EQ(browser.Get(opened->redirect + "?code=c0de-42&state=" + opened->state), 0u);
    EXPECT_EQ(answers.size(), 1u);
}

// Each block builds its own flow and ends it in a different way. The first three expect the same
// cancelled message exactly once, and the last expects no message at all.
TEST(LoopbackSignInTest, TimeLimitErrorAnswerAndCancelEndTheFlowAsCancelled) {
    EXPECT_EQ(LoopbackSignIn::DefaultTimeoutSeconds, 300);
    std::optional<OpenedPage> opened;
    auto opener = [&](const std::string& url) {
        opened = ParsePage(url);
        return true;
    };
    const std::string cancelled = R"({"Code":-2,"Message":"","Type":"Login"})";

    {
        LoopbackSignIn flow("https://service.test/signin/authorize", opener, 0.2);
        std::vector<std::string> answers;
        const gint64 start = g_get_monotonic_time();
        ASSERT_TRUE(flow.Start([&](const std::string& json) { answers.push_back(json); }));
        ASSERT_TRUE(PumpUntil([&] { return !answers.empty(); }));
        // The limit is 0.2 s, or 200,000 microseconds. Accepting 190,000 leaves 10 ms for timer
        // rounding while still catching a flow that ends at once.
        EXPECT_GE(g_get_monotonic_time() - start, 190000);
        EXPECT_EQ(Parse(answers[0]), Parse(cancelled));
        // The condition is never true, so this simply runs the context for another 0.1 s to give a
        // second, unwanted answer the chance to appear.
        PumpUntil([] { return false; }, 0.1);
        EXPECT_EQ(answers.size(), 1u);
    }
    {
        LoopbackSignIn flow("https://service.test/signin/authorize", opener);
        std::vector<std::string> answers;
        ASSERT_TRUE(flow.Start([&](const std::string& json) { answers.push_back(json); }));
        FakeBrowser browser;
        // An error with the right state is a valid reply: the browser gets 200, and the app is
        // told the sign-in was cancelled.
        EXPECT_EQ(browser.Get(opened->redirect + "?error=access_denied&state=" + opened->state), SOUP_STATUS_OK);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(Parse(answers[0]), Parse(cancelled));
    }
    {
        LoopbackSignIn flow("https://service.test/signin/authorize", opener);
        std::vector<std::string> answers;
        ASSERT_TRUE(flow.Start([&](const std::string& json) { answers.push_back(json); }));
        // A flow that is already waiting refuses a second Start. The single answer after Cancel
        // shows that the refused callback was not kept.
        EXPECT_FALSE(flow.Start([&](const std::string& json) { answers.push_back(json); }));
        flow.Cancel();
        // Cancelling an ended flow does nothing, so the list still holds one answer.
        flow.Cancel();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(Parse(answers[0]), Parse(cancelled));
    }
    {
        LoopbackSignIn flow("https://service.test/signin/authorize", [](const std::string&) { return false; });
        bool called = false;
        // When the browser cannot be opened, the return value is the sole report: the callback
        // stays silent and the flow is not left waiting.
        EXPECT_FALSE(flow.Start([&](const std::string&) { called = true; }));
        EXPECT_FALSE(flow.IsWaiting());
        EXPECT_FALSE(called);
    }
}

// A sign-in screen that keeps what it was told.
class FakeLogin : public engine::Behaviour, public platform::SignInMessageReceiver {
public:
    void ReceiveMessage(const std::string& json) override { Messages.push_back(json); }
    std::vector<std::string> Messages;
};

class SignInActivityTest : public ShellTest {
protected:
    // SignInActivity is used through static calls, so its address, opener and receiver would
    // otherwise carry over into the next test. One test here even finishes with a flow still
    // waiting.
    void TearDown() override {
        platform::SignInActivity::Reset();
        ShellTest::TearDown();
    }
};

TEST_F(SignInActivityTest, TheAnswerGoesToTheOpenSignInScreenAndFailuresAnswerMinusOne) {
    EXPECT_FALSE(platform::SignInActivity::IsWxAvailable());
    App().Scenes().Register("Login", [](engine::Scene& scene) {
        scene.CreateRoot("Login").AddChild("Controller").AddComponent<FakeLogin>();
    });
    App().LoadScene("Login");
    FakeLogin& login = App().Find("Login/Controller")->Get<FakeLogin>();

    // No address: the flow cannot start, the screen is told.
    platform::SignInActivity::Start();
    ASSERT_EQ(login.Messages.size(), 1u);
    EXPECT_EQ(Parse(login.Messages[0])["Code"], -1);

    std::optional<OpenedPage> opened;
    platform::SignInActivity::Configure("https://service.test/signin/authorize");
    platform::SignInActivity::SetOpener([&](const std::string& url) {
        opened = ParsePage(url);
        return true;
    });
    // Availability depends on the configured address: it was false at the top of the test and
    // turns true once Configure has run.
    EXPECT_TRUE(platform::SignInActivity::IsWxAvailable());
    platform::SignInActivity::Start();
    ASSERT_TRUE(opened);
    FakeBrowser browser;
    EXPECT_EQ(browser.Get(opened->redirect + "?code=xyz&state=" + opened->state), SOUP_STATUS_OK);
    ASSERT_EQ(login.Messages.size(), 2u);
    EXPECT_EQ(Parse(login.Messages[1]), Parse(R"({"Code":0,"Message":"xyz","Type":"Login"})"));

    // Starting again while the browser is open replaces the first flow, which answers cancelled.
    platform::SignInActivity::Start();
    // This has to be a copy, because the opener overwrites opened on the next Start and the first
    // address and state are needed below.
    const OpenedPage first = *opened;
    platform::SignInActivity::Start();
    ASSERT_EQ(login.Messages.size(), 3u);
    EXPECT_EQ(Parse(login.Messages[2])["Code"], -2);
    EXPECT_NE(first.state, opened->state);
    // Even with its own correct state, the replaced flow cannot be reached, because its listener
    // has closed. Only the second flow is still waiting.
    EXPECT_EQ(browser.Get(first.redirect + "?code=old&state=" + first.state), 0u);
    EXPECT_TRUE(platform::SignInActivity::IsWaiting());
}

// Runs the whole path against a real local service: the page is completed automatically, the code
// arrives through the receiver, and the code is then exchanged for a user record.
TEST_F(SignInActivityTest, AutomaticSignInCompletesTheServicesPageAndReturnsARedeemableCode) {
    TempDir serviceDir;
    server::ServiceOptions options;
    options.DataDirectory = serviceDir.Path() + "/service";
    options.Host = "127.0.0.1";
    // Port 0 lets the system pick a free port, which avoids clashes with other processes. The
    // address is therefore built from ApiPort after the start.
    options.ApiPort = 0;
    options.Port = 0;
    auto running = server::Service::Start(options);
    ASSERT_TRUE(running.Ok()) << running.Error();
    auto& service = *running.Value();
    const std::string origin = "https://localhost:" + std::to_string(service.ApiPort());

    std::vector<std::string> answers;
    // No sign-in screen is loaded in this test, so the answers are taken through a receiver
    // function instead.
    platform::SignInActivity::SetReceiver([&](const std::string& json) { answers.push_back(json); });
    platform::SignInActivity::Configure(origin + "/signin/authorize");
    // The service's CA file goes along because the page is fetched over HTTPS with a certificate
    // that the service issued itself.
    platform::SignInActivity::SetAutoSignIn("练习者", "correct horse", service.CaCertificateFile());
    platform::SignInActivity::Start();
    ASSERT_TRUE(PumpUntil([&] { return !answers.empty(); }, 20));
    const auto answer = Parse(answers[0]);
    EXPECT_EQ(answer["Code"], 0) << answers[0];
    const std::string code = answer["Message"].get<std::string>();
    ASSERT_FALSE(code.empty());
    // The sign-in screen's next step: the code buys the user record once.
    FakeBrowser client(service.CaCertificateFile());
    std::string user;
    EXPECT_EQ(client.Get(service.ApiBaseUrl() + "/api/users/wx-login?code=" + code, &user), SOUP_STATUS_OK);
    EXPECT_EQ(Parse(user)["Name"], "练习者") << user;
    // The same code is sent again and must fail, which shows that the first exchange used it up.
    EXPECT_NE(client.Get(service.ApiBaseUrl() + "/api/users/wx-login?code=" + code), SOUP_STATUS_OK);

    // A second sign-in with another pass phrase for the same name is refused by the page, so no
    // answer comes until the flow is cancelled.
    answers.clear();
    platform::SignInActivity::SetAutoSignIn("练习者", "wrong phrase", service.CaCertificateFile());
    platform::SignInActivity::Start();
    // Waits a fixed 1.5 s, since a refusal sends nothing that could be awaited. The list was
    // cleared earlier, so any entry would belong to this second attempt.
    PumpUntil([] { return false; }, 1.5);
    EXPECT_TRUE(answers.empty());
    platform::SignInActivity::Cancel();
    // Cancel delivers its answer before returning, so no pumping is needed.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Parse(answers[0])["Code"], -2);
}

TEST_F(ShellTest, StoragePermissionAnswersNextFrameGrantedOrDeniedBySetting) {
    for (const bool granted : {true, false}) {
        platform::StoragePermission::SetGranted(granted);
        EXPECT_EQ(platform::StoragePermission::HasUserAuthorizedPermission(platform::StoragePermission::ExternalStorageWrite),
                  granted);
        std::vector<std::string> yes, no;
        // The first callback collects granted permissions and the second denied ones. Each is
        // called once per permission, in the order requested.
        platform::StoragePermission::RequestUserPermissions(
            {platform::StoragePermission::ExternalStorageRead, platform::StoragePermission::ExternalStorageWrite},
            {[&](const std::string& p) { yes.push_back(p); }, [&](const std::string& p) { no.push_back(p); }});
        // Nothing may arrive inside the request itself, so callers can rely on their own code
        // finishing before a callback runs.
        EXPECT_TRUE(yes.empty() && no.empty());
        App().Frame();
        const std::vector<std::string> both = {platform::StoragePermission::ExternalStorageRead,
                                               platform::StoragePermission::ExternalStorageWrite};
        // With granted false, yes stays empty and no holds the read and write permissions. With
        // granted true the two lists swap roles.
        EXPECT_EQ(yes, granted ? both : std::vector<std::string>{});
        EXPECT_EQ(no, granted ? std::vector<std::string>{} : both);
    }
    // The setting is static, so it is put back to granted for the tests that follow.
    platform::StoragePermission::SetGranted(true);
}

TEST_F(ShellTest, AScriptedPickAnswersOnceWithTheAbsolutePathThenTheChooserAnswers) {
    const std::string file = _dir.Path() + "/clip.mp4";
    std::ofstream(file) << "x";
    const auto previous = std::filesystem::current_path();
    // The relative name is resolved while the temporary directory is current, and the old
    // directory returns before the pick. The right answer then proves that the path was made
    // absolute in SetNextPick, not at pick time.
    std::filesystem::current_path(_dir.Path());
    platform::GalleryPicker::SetNextPick("clip.mp4");
    std::filesystem::current_path(previous);

    std::vector<std::pair<std::string, std::string>> asked;
    platform::GalleryPicker::SetChooser([&](const std::string& title, const std::string& mime,
                                            platform::GalleryPicker::Callback done) {
        asked.emplace_back(title, mime);
        done(std::nullopt);
    });
    std::vector<std::optional<std::string>> answers;
    platform::GalleryPicker::PickVideo([&](std::optional<std::string> path) { answers.push_back(path); });
    // The scripted pick takes precedence over the chooser and answers on the next frame, not
    // inside the call.
    EXPECT_TRUE(answers.empty());
    App().Frame();
    ASSERT_EQ(answers.size(), 1u);
    // canonical resolves links in the temporary directory's path, which the answer must match as
    // well.
    EXPECT_EQ(answers[0], std::filesystem::canonical(file).string());

    platform::GalleryPicker::PickVideo([&](std::optional<std::string> path) { answers.push_back(path); });
    platform::GalleryPicker::PickAudio([&](std::optional<std::string> path) { answers.push_back(path); });
    // The scripted pick was used up by the first call, so both of these reach the chooser. It
    // answers inside the call, so no frame is needed.
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[1]);
    EXPECT_FALSE(answers[2]);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"Select a video", "video/*"}, {"", "audio/*"}}));
    // The chooser captures a local list by reference and is held statically, so it must be removed
    // before this test returns.
    platform::GalleryPicker::SetChooser(nullptr);
    EXPECT_NE(platform::GalleryPicker::PatternsFor("audio/*").find("*.mp3"), std::string::npos);
    EXPECT_NE(platform::GalleryPicker::PatternsFor("video/*").find("*.mp4"), std::string::npos);
}

TEST(GalleryCommandTest, ZenityAnswersTheChosenPathOrNullOnCancel) {
    TempDir dir;
    const std::string zenity = dir.Path() + "/zenity";
    // A stand-in zenity: records its arguments, answers the path in $PICK or cancels when unset.
    std::ofstream(zenity) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                             "[ -n \"$PICK\" ] || exit 1\necho \"$PICK\"\n";
    // The script needs the execute permission, or it could not be started as a command.
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
    const std::string oldPath = g_getenv("PATH") ? g_getenv("PATH") : "";
    // Putting the temporary directory first makes the lookup find this script before any installed
    // zenity, while the rest of the path still supplies dirname for the script.
    g_setenv("PATH", (dir.Path() + ":" + oldPath).c_str(), TRUE);

    std::vector<std::optional<std::string>> answers;
    auto done = [&](std::optional<std::string> path) { answers.push_back(std::move(path)); };
    // The space and the non-ASCII characters check that the path survives unchanged, and the exact
    // comparison below also requires the line break added by echo to be removed.
    g_setenv("PICK", "/home/me/Videos/舞蹈 1.mp4", TRUE);
    ASSERT_TRUE(platform::GalleryPicker::PickWithCommand("Select a video", "video/*", done));
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], "/home/me/Videos/舞蹈 1.mp4");
    std::ifstream argsFile(dir.Path() + "/args");
    std::string args((std::istreambuf_iterator<char>(argsFile)), std::istreambuf_iterator<char>());
    // The script writes one argument per line, so the line breaks in this text mark argument
    // boundaries. It shows that a title with spaces is passed as a single argument.
    EXPECT_NE(args.find("--file-selection\n--title=Select a video\n--file-filter=video/* | *.mp4"), std::string::npos)
        << args;

    // Without PICK the script exits with status 1 and prints nothing, as a cancelled dialog does,
    // and the answer must be null.
    g_unsetenv("PICK");
    ASSERT_TRUE(platform::GalleryPicker::PickWithCommand("", "audio/*", done));
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers[1]);
    // The command succeeds here but prints a relative path, which is answered with null like a
    // cancel.
    g_setenv("PICK", "relative/path.mp3", TRUE);
    ASSERT_TRUE(platform::GalleryPicker::PickWithCommand("", "audio/*", done));
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }));
    EXPECT_FALSE(answers[2]);
    g_unsetenv("PICK");
    // The environment belongs to the whole process, so the old search path is restored for later
    // tests.
    g_setenv("PATH", oldPath.c_str(), TRUE);
}

TEST(BackgroundServiceTest, StartingTheServiceIsOnlyLogged) {
    std::vector<std::string> warnings;
    engine::Log::SetSink([&](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Warning) warnings.emplace_back(line);
    });
    // The counter is shared by the whole process, so the test compares it with its earlier value
    // and does not expect 1.
    const int before = platform::BackgroundServicePlugin::StartCount();
    platform::BackgroundServicePlugin::StartService();
    // The sink refers to the local warnings list, so it is removed before the checks and before
    // that list goes out of scope.
    engine::Log::SetSink({});
    EXPECT_EQ(platform::BackgroundServicePlugin::StartCount(), before + 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("startService"), std::string::npos);
}

}  // namespace
}  // namespace shell::testing
