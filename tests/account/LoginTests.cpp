// The sign-in screen against the real service on loopback: the agreement box, the answers of the
// sign-in activity that send nothing, the code exchange (new and known accounts, refused codes,
// codes that need encoding), cancel, the time limit, a closed screen, and the address shown when
// no browser opens.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "LoginSupport.h"
#include "account/UserInfoBinder.h"
#include "engine/Behaviour.h"
#include "engine/Image.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "platform/http/TinyServer.h"
#include "server/Accounts.h"
#include "server/Certificates.h"
#include "server/Catalogue.h"
#include "server/Database.h"
#include "server/Secrets.h"
#include "service/Store.h"
#include "service/User.h"
#include "shell/Screens.h"

namespace account::testing {
namespace {

// Shared by IssueCode and SetAutoSignIn: an account made through one has to be entered with the
// same passphrase through the other.
constexpr const char* kPassphrase = "correct horse";

// Builds the JSON text that the sign-in activity hands to ReceiveMessage, with the authorization
// code in the Message field. Message(0, "abc") gives {"Code":0,"Message":"abc","Type":"Login"}.
std::string Message(int code, const std::string& message, const std::string& type = "Login") {
    return nlohmann::json{{"Code", code}, {"Message", message}, {"Type", type}}.dump();
}

// Wall-clock milliseconds since the Unix epoch, the unit in which the service's expires_ms is
// written below.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A profile screen stand-in that counts how often it was asked to show the user again.
class CountingProfile : public engine::Behaviour, public account::UserInfoBinder {
public:
    void BindUserInfo() override { ++Binds; }
    int Binds = 0;
};

// The helpers open the running service's database file directly, so issuing or redeeming a code
// here makes no request through the app and leaves its log and toasts untouched.
class LoginFlowTest : public LoginTest {
protected:
    // A fresh sign-in code of the service for `name` (the account is made on first use).
    std::string IssueCode(const std::string& name) {
        // The checks are EXPECT because googletest's ASSERT cannot be used in a function that
        // returns a value; a failure yields an empty code instead.
        auto db = server::Database::Open(server::Service::DatabasePath(_dir.Path() + "/service"));
        EXPECT_TRUE(db) << db.Error();
        if (!db) return "";
        server::Accounts accounts(*db.Value(), 300);
        auto code = accounts.IssueCode(name, kPassphrase, "", NowMs());
        EXPECT_TRUE(code.Ok());
        return code.Ok() ? code.Value() : "";
    }
    // Whether `code` still buys a user from the service (it is used up if so).
    bool Redeemable(const std::string& code) {
        // Gives false too when the database cannot be opened. Asking is not neutral: a second call
        // with the same code gives false because the first one spent it.
        auto db = server::Database::Open(server::Service::DatabasePath(_dir.Path() + "/service"));
        if (!db) return false;
        server::Accounts accounts(*db.Value(), 300);
        server::Catalogue catalogue(*db.Value(), "https://127.0.0.1");
        return accounts.Redeem(code, NowMs(), catalogue).Ok();
    }
    // A tap flips the box, so call this while it is unticked; the assertion stops on a call that
    // would untick it.
    void TickAgreement() {
        Tap("Login/Page/Agreement/Toggle");
        ASSERT_TRUE(_app->Get<engine::Toggle>("Login/Page/Agreement/Toggle").IsOn());
    }
    CountingProfile& OpenProfile() {
        _app->Scenes().Register("Profile", [](engine::Scene& scene) {
            scene.CreateRoot("Canvas").AddChild("Controller").AddComponent<CountingProfile>();
        });
        _app->LoadScene("Profile");
        return _app->Get<CountingProfile>("Canvas/Controller");
    }
};

TEST_F(LoginFlowTest, WithoutTheAgreementNothingStartsAndWithItTheBrowserOpensUnderLoading) {
    std::vector<std::string> opened;
    // Takes the place of starting a real browser. Returning true reports that one opened, and the
    // recorded addresses show how often it was asked.
    platform::SignInActivity::SetOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    OpenLogin();
    EXPECT_FALSE(LoadingShown());
    Tap("Login/Page/WxLogin");
    EXPECT_TRUE(Toasted(account::Login::AgreementNeeded));
    EXPECT_FALSE(LoadingShown());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(platform::SignInActivity::IsWaiting());

    // Ticked and unticked again: still refused.
    TickAgreement();
    Tap("Login/Page/Agreement/Toggle");
    _toasts.clear();
    Tap("Login/Page/WxLogin");
    EXPECT_TRUE(Toasted(account::Login::AgreementNeeded));
    EXPECT_TRUE(opened.empty());

    TickAgreement();
    Tap("Login/Page/WxLogin");
    EXPECT_TRUE(LoadingShown());
    ASSERT_EQ(opened.size(), 1u);
    // rfind with position 0 finds a match at the very start or nothing, which makes this a prefix
    // test. The prefix ends at %3A, the encoded colon, because the port after it differs between
    // runs.
    EXPECT_EQ(opened[0].rfind(_settings->ApiOrigin() + "/signin/authorize?redirect_uri=http%3A%2F%2F127.0.0.1%3A", 0), 0u)
        << opened[0];
    EXPECT_TRUE(platform::SignInActivity::IsWaiting());
    EXPECT_EQ(_app->Get<engine::Text>("Login/Loading/Card/LoadingText").Content(), account::Login::WaitingText);
    // Loading covers the sign-in button: a second tap reaches the overlay, not the button.
    Tap("Login/Page/WxLogin");
    EXPECT_EQ(opened.size(), 1u);
}

// Shows that code 0 and type Login are both needed before anything is sent: three cases have the
// right type with a negative code, two have code 0 with another type or none.
TEST_F(LoginFlowTest, AnswersOtherThanASuccessfulLoginSendNothingAndKeepLoading) {
    platform::SignInActivity::SetOpener([](const std::string&) { return true; });
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    ASSERT_TRUE(LoadingShown());
    // Each carries a code the service would honour: had it been sent, the code would be used up.
    struct Case {
        int code;
        const char* type;
    };
    for (const Case c : {Case{-2, "Login"}, Case{-1, "Login"}, Case{-4, "Login"}, Case{0, "Share"}, Case{0, ""}}) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.code));
        // The name is built from the case, such as "answer-0Share" and "answer-0", so each case
        // gets an account and a code of its own.
        const std::string code = IssueCode("answer-" + std::to_string(c.code) + c.type);
        _log.clear();
        Controller()->ReceiveMessage(Message(c.code, code, c.type));
        // Leaves time for a request sent by mistake to reach the service; without these frames the
        // checks below could pass too early.
        FramesFor(0.3);
        EXPECT_TRUE(LoadingShown());
        EXPECT_FALSE(Controller()->IsExchanging());
        // Type and code are logged with nothing between them, so the case of 0 and "Share" is
        // looked up as "ReceiveMessage:Share0".
        EXPECT_TRUE(LogHas("ReceiveMessage:" + std::string(c.type) + std::to_string(c.code)));
        EXPECT_FALSE(LogHas("WxLogin:"));
        EXPECT_FALSE(LogHas(code)) << "the authorization code reached the log";
        EXPECT_TRUE(Redeemable(code)) << "the code was sent to the service";
    }
    // Not a BridgeMessage at all: ignored the same way.
    Controller()->ReceiveMessage("not json");
    EXPECT_TRUE(LoadingShown());
    EXPECT_EQ(service::Store::GetUser(), nullptr);
}

TEST_F(LoginFlowTest, TheServicesPageSignsANewAccountInClosesLoginAndGreetsIt) {
    CountingProfile& profile = OpenProfile();
    // Plays the person at the browser: signs in on the service's page with this name and
    // passphrase. The CA file is passed because that page is served with the service's own
    // certificate.
    platform::SignInActivity::SetAutoSignIn("新朋友", kPassphrase, _service->CaCertificateFile());
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("Login"); }));
    EXPECT_TRUE(Toasted(std::string("新朋友") + account::Login::SignedInSuffix)) << ::testing::PrintToString(_toasts);
    EXPECT_TRUE(IsOpen("NewUserAlert"));
    auto user = service::Store::GetUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Name.value_or(""), "新朋友");
    // This also gives the log check below its meaning: an empty token would be found in any line.
    EXPECT_FALSE(user->AccessToken.value_or("").empty());
    // The profile under the sign-in screen is asked once to show the new user; a count of 2 would
    // mean a repeated refresh.
    EXPECT_EQ(profile.Binds, 1);
    EXPECT_TRUE(LogHas("WxLogin:"));
    EXPECT_FALSE(LogHas(user->AccessToken.value_or("")));
}

TEST_F(LoginFlowTest, AKnownAccountIsNotGreetedAndAPendingPracticeLeavesTheProfileAlone) {
    IssueCode("老朋友");  // the account exists before this sign-in
    // Its first sign-in is over: the service reports it new only once.
    ASSERT_TRUE(Redeemable(IssueCode("老朋友")));
    CountingProfile& profile = OpenProfile();
    // Marks that the sign-in was started from a class. The count of 0 at the end, against 1 in the
    // test before, shows the effect. TearDown puts the value back to Unknown.
    service::Store::RedirectFrom = service::RedirectFrom::ClassDetail;
    platform::SignInActivity::SetAutoSignIn("老朋友", kPassphrase, _service->CaCertificateFile());
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("Login"); }));
    EXPECT_TRUE(Toasted(std::string("老朋友") + account::Login::SignedInSuffix));
    // The alert would open after the sign-in screen has closed, so some frames must pass before
    // its absence means anything.
    FramesFor(0.2);
    EXPECT_FALSE(IsOpen("NewUserAlert"));
    ASSERT_NE(service::Store::GetUser(), nullptr);
    EXPECT_EQ(profile.Binds, 0);
}

TEST_F(LoginFlowTest, ARefusedCodeIsToastedAndLeavesTheUserSignedOut) {
    // Reports an opened browser that nobody uses, so the wait stays open and the test supplies the
    // answer itself through ReceiveMessage.
    platform::SignInActivity::SetOpener([](const std::string&) { return true; });
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    const std::string code = IssueCode("一次性");
    ASSERT_TRUE(Redeemable(code));  // used up here
    Controller()->ReceiveMessage(Message(0, code));
    // The exchange is still running at this point because the service's answer needs later frames
    // to arrive.
    EXPECT_TRUE(Controller()->IsExchanging());
    ASSERT_TRUE(FramesUntil([&] { return !Controller()->IsExchanging(); }));
    EXPECT_FALSE(LoadingShown());
    ASSERT_FALSE(_toasts.empty());
    // Looks for the service's reason inside the toast, so wording around it may change without
    // breaking the test.
    EXPECT_NE(_toasts.back().find("code: unknown or already used"), std::string::npos) << _toasts.back();
    EXPECT_EQ(service::Store::GetUser(), nullptr);
    EXPECT_TRUE(IsOpen("Login"));
    EXPECT_FALSE(LogHas(code)) << "the authorization code reached the log";
}

TEST_F(LoginFlowTest, ACodeThatNeedsEncodingReachesTheServiceIntact) {
    // The service keeps only a hash of each code, so a code of any spelling can be planted.
    const std::string plain = IssueCode("特殊码");
    // The first sign-in is spent here, and the account it made becomes the owner of the code
    // planted below.
    ASSERT_TRUE(Redeemable(plain));
    // Each part breaks if it is put into an address unencoded: + can be read as a space, & and =
    // start another parameter, # cuts off the rest, and %20 would be decoded to a space. Sent raw
    // in a query, "a+b&code=x" would arrive as "a b" and a second code. The é adds a character of
    // more than one byte.
    const std::string code = "a+b&code=x/../y?z#frag %20é";
    {
        // The block closes this database connection before the app begins the exchange.
        auto db = server::Database::Open(server::Service::DatabasePath(_dir.Path() + "/service"));
        ASSERT_TRUE(db) << db.Error();
        auto id = db.Value()->Query("SELECT id FROM users WHERE name = ?1");
        id->Bind(1, "特殊码");
        ASSERT_TRUE(id->Step());
        const std::string userId(id->ColumnText(0));
        auto insert = db.Value()->Query("INSERT INTO signin_codes (hash, user_id, expires_ms) VALUES (?1, ?2, ?3)");
        // The hash is taken over the code as written, so one changed character on the way gives
        // another hash and no match. The expiry lies 60000 ms, one minute, ahead.
        insert->Bind(1, server::Secrets::Sha256Hex(code)).Bind(2, userId).Bind(3, NowMs() + 60000);
        ASSERT_TRUE(insert->Run());
    }
    platform::SignInActivity::SetOpener([](const std::string&) { return true; });
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    Controller()->ReceiveMessage(Message(0, code));
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("Login"); })) << ::testing::PrintToString(_toasts);
    auto user = service::Store::GetUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Name.value_or(""), "特殊码");
}

TEST_F(LoginFlowTest, CancelEndsTheWaitAndTheBrowsersLateReturnIsRefused) {
    std::string opened;
    platform::SignInActivity::SetOpener([&](const std::string& url) {
        opened = url;
        return true;
    });
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    ASSERT_TRUE(LoadingShown());
    Tap("Login/Loading/Card/Cancel");
    EXPECT_FALSE(LoadingShown());
    EXPECT_FALSE(platform::SignInActivity::IsWaiting());
    // Cancel is reported along the same path as an answer from the activity: type Login with code
    // -2.
    EXPECT_TRUE(LogHas("ReceiveMessage:Login-2"));
    EXPECT_TRUE(IsOpen("Login"));
    // And it can be started again.
    Tap("Login/Page/WxLogin");
    // The agreement is still ticked from before, which is why no second TickAgreement is needed;
    // another tap on it would untick it.
    EXPECT_TRUE(LoadingShown());
    EXPECT_TRUE(platform::SignInActivity::IsWaiting());
}

TEST_F(LoginFlowTest, CancelWhileTheServiceAnswersDropsTheAnswer) {
    platform::SignInActivity::SetOpener([](const std::string&) { return true; });
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    // The code is good, so if the answer were not dropped a user would be stored and the screen
    // would close.
    Controller()->ReceiveMessage(Message(0, IssueCode("取消者")));
    // Makes sure the request is still under way when Cancel is tapped; otherwise the test would
    // cover the plain wait instead.
    ASSERT_TRUE(Controller()->IsExchanging());
    Tap("Login/Loading/Card/Cancel");
    // A full second of frames gives the late answer time to arrive before the checks look for its
    // effects.
    FramesFor(1.0);
    EXPECT_EQ(service::Store::GetUser(), nullptr);
    EXPECT_TRUE(IsOpen("Login"));
    EXPECT_FALSE(LoadingShown());
}

TEST_F(LoginFlowTest, BackClosesTheScreenAndEndsTheWaitForTheBrowser) {
    platform::SignInActivity::SetOpener([](const std::string&) { return true; });
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    ASSERT_TRUE(platform::SignInActivity::IsWaiting());
    // Loading covers the page; the phone's back key still closes the screen.
    _app->PressBack();
    // The result is left unused because the EXPECT after it reports a screen that stayed open.
    FramesUntil([&] { return !IsOpen("Login"); }, 2);
    EXPECT_FALSE(IsOpen("Login"));
    EXPECT_FALSE(platform::SignInActivity::IsWaiting());

    // Opens the screen again with no sign-in started, so Loading does not cover the page and its
    // own Back button can be tapped.
    OpenLogin();
    Tap("Login/Page/Top/Back");
    FramesUntil([&] { return !IsOpen("Login"); }, 2);
    EXPECT_FALSE(IsOpen("Login"));
}

TEST_F(LoginFlowTest, TheLegalLinksOpenBothPagesOnTop) {
    OpenLogin();
    Tap("Login/Page/Agreement/OpenYHXY");
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("yhxy"); }, 5));
    // The page covers the sign-in screen until it is closed.
    Tap("Login/Page/Agreement/OpenYSZC");
    FramesFor(0.2);
    EXPECT_FALSE(IsOpen("yszc"));
    shell::Screens::Close("yhxy");
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("yhxy"); }, 5));
    Tap("Login/Page/Agreement/OpenYSZC");
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("yszc"); }, 5));
    // The legal pages open above the sign-in screen and do not replace it.
    EXPECT_TRUE(IsOpen("Login"));
}

TEST_F(LoginFlowTest, WithoutABrowserTheScreenShowsTheAddressAndItsQrCode) {
    std::string tried;
    // Returning false reports that no browser could be started. The wait goes on regardless, since
    // the address can still be opened by hand or on another device.
    platform::SignInActivity::SetOpener([&](const std::string& url) {
        tried = url;
        return false;
    });
    OpenLogin();
    EXPECT_FALSE(_app->Find("Login/Loading/Card/LinkPanel")->ActiveSelf());
    TickAgreement();
    Tap("Login/Page/WxLogin");
    // Must hold before the link text is compared, or two empty strings would count as a match.
    ASSERT_FALSE(tried.empty());
    EXPECT_TRUE(LoadingShown());
    EXPECT_TRUE(platform::SignInActivity::IsWaiting());
    EXPECT_TRUE(_app->Find("Login/Loading/Card/LinkPanel")->ActiveInHierarchy());
    EXPECT_EQ(_app->Get<engine::Text>("Login/Loading/Card/LinkPanel/LinkText").Content(), tried);
    EXPECT_EQ(_app->Get<engine::Text>("Login/Loading/Card/LoadingText").Content(), account::Login::NoBrowserText);
    auto& code = _app->Get<engine::Image>("Login/Loading/Card/LinkPanel/QRFrame/QRCode");
    // The picture is not there at once, so frames run until the texture is set.
    ASSERT_TRUE(FramesUntil([&] { return code.GetTexture() != nullptr; }, 20));
    // A lower bound instead of an exact size, because a QR code grows with the length of the
    // address it holds.
    EXPECT_GT(code.GetTexture()->Width(), 40);
    // Cancel takes the address away with the overlay.
    Tap("Login/Loading/Card/Cancel");
    EXPECT_FALSE(_app->Find("Login/Loading/Card/LinkPanel")->ActiveSelf());
    EXPECT_EQ(code.GetTexture(), nullptr);
}

TEST_F(LoginFlowTest, AnAnswerThatIsNotAUserHidesLoadingAndLeavesTheUserSignedOut) {
    // The service always answers a redeemed code with a user; answers that are not one come from
    // a stand-in on loopback with the service's own certificate, in its place.
    const auto files = server::Certificates::InDirectory(server::Service::CertificatePath(_dir.Path() + "/service"));
    testing_http::TinyServer standIn(nullptr, files.Certificate, files.Key);
    ASSERT_TRUE(service::Store::AppSettings().Set("api_port", std::to_string(standIn.Port())).Ok());
    platform::SignInActivity::SetOpener([](const std::string&) { return true; });
    OpenLogin();
    TickAgreement();
    // Each body comes with status 200, so the refusal must rest on the content: a string, an
    // array, an object with no fields, a user whose Id is empty, and text that is not JSON.
    for (const char* body : {R"("signed in")", "[]", "{}", R"({"Name":"无名","Id":""})", "<html></html>"}) {
        SCOPED_TRACE(body);
        standIn.Answer("/Workout/api/users/wx-login", testing_http::TinyAnswer(200, body));
        // Taken after the answer is set and before the tap, so the check below counts just this
        // round's request: one, with no retry.
        const int before = standIn.Hits("/Workout/api/users/wx-login");
        Tap("Login/Page/WxLogin");
        ASSERT_TRUE(LoadingShown());
        Controller()->ReceiveMessage(Message(0, "code-1"));
        ASSERT_TRUE(FramesUntil([&] { return !Controller()->IsExchanging(); }));
        EXPECT_EQ(standIn.Hits("/Workout/api/users/wx-login"), before + 1);
        EXPECT_FALSE(LoadingShown());
        EXPECT_EQ(service::Store::GetUser(), nullptr);
        EXPECT_TRUE(IsOpen("Login"));
        EXPECT_FALSE(IsOpen("NewUserAlert"));
        // _toasts is not cleared between rounds, so this looks again at the earlier ones too.
        for (const auto& toast : _toasts) EXPECT_EQ(toast.find(account::Login::SignedInSuffix), std::string::npos) << toast;
    }
}

TEST_F(LoginFlowTest, ThePageTheBrowserIsLeftOnSendsThePersonBackToTheApp) {
    std::string opened;
    platform::SignInActivity::SetOpener([&](const std::string& url) {
        opened = url;
        return true;
    });
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    // G_URI_FLAGS_ENCODED_QUERY keeps the query percent-encoded. g_uri_parse_params can then split
    // at the real & signs and decode each value itself; decoding first could split redirect_uri in
    // the wrong place.
    GUri* uri = g_uri_parse(opened.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
    ASSERT_NE(uri, nullptr) << opened;
    GHashTable* params = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
    // The values belong to the table, so they are copied into strings before it is released.
    const std::string redirect = static_cast<const char*>(g_hash_table_lookup(params, "redirect_uri"));
    const std::string state = static_cast<const char*>(g_hash_table_lookup(params, "state"));
    g_hash_table_unref(params);
    g_uri_unref(uri);
    // The browser's return, as the service's page sends it, with a code the service will take.
    const std::string code = IssueCode("回来的人");
    // Does what the browser would: follows the redirect with the code and the state taken from the
    // opened address. The request is asynchronous, so frames have to run before it is done.
    auto request = _http->Send(platform::HttpMethod::Get, redirect + "?code=" + code + "&state=" + state, {}, "");
    ASSERT_TRUE(FramesUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->Response().Status, 200);
    EXPECT_NE(request->Response().Body.find("登录完成，可以回到 Stepback 了"), std::string::npos) << request->Response().Body;
    // The page is answered first; the exchange it sets off still needs frames before the sign-in
    // screen closes.
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("Login"); }));
    ASSERT_NE(service::Store::GetUser(), nullptr);
    EXPECT_EQ(service::Store::GetUser()->Name.value_or(""), "回来的人");
}

// Shortens the sign-in wait for the test below. SetUp calls ExtraSettings as a virtual method
// after construction, so this override is the one used.
class LoginTimeLimitTest : public LoginFlowTest {
protected:
    std::vector<std::pair<std::string, std::string>> ExtraSettings() const override {
        // One second, given as text like the other setting pairs.
        return {{"signin_timeout_s", "1"}};
    }
};

TEST_F(LoginTimeLimitTest, AWaitPastTheTimeLimitEndsInAToastAndHidesLoading) {
    platform::SignInActivity::SetOpener([](const std::string&) { return true; });
    OpenLogin();
    TickAgreement();
    Tap("Login/Page/WxLogin");
    const auto start = std::chrono::steady_clock::now();
    // The toast is noted by the frames themselves, and the limit of 10 seconds leaves ample room
    // beyond the one-second wait.
    ASSERT_TRUE(FramesUntil([&] { return Toasted(account::Login::TimedOutText); }, 10));
    // The clock is read after the tap has already begun the wait, so the measured time may fall a
    // little short of 1000 ms; 900 allows for that and still rules out an immediate end.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(LoadingShown());
    EXPECT_FALSE(platform::SignInActivity::IsWaiting());
    EXPECT_TRUE(IsOpen("Login"));
}

}  // namespace
}  // namespace account::testing
