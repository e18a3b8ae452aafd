// Headless Chromium with its fake camera opens the pairing link of a practice screen (here a test
// WebSocket client registered with the relay) and becomes that screen's camera: it registers as a
// "Client", offers VP8 video to the linked client id on its own, trickles its candidates, answers
// camera requests (or refuses them), and its video reaches a webrtcbin receiver. Chromium and ICE
// skip loopback, so every case runs inside a network namespace of its own (lo plus a veth pair).

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrowserRun.h"
#include "NetworkNamespace.h"
#include "remote/AnswerDescription.h"
#include "remote/ClientInfo.h"
#include "remote/ConnectionCloseMessage.h"
#include "remote/IceCandidateNotification.h"
#include "remote/MessageJson.h"
#include "remote/OfferDescription.h"
#include "remote/PairingLinkMessage.h"
#include "remote/RequestRejectedMessage.h"
#include "remote/ServerRequestMessage.h"
#include "service/Json.h"
#include "server/Certificates.h"
#include "server/FormCodec.h"
#include "server/ServiceHarness.h"
#include "server/pairing/PairingPage.h"
#include "server/signal/SignalPeer.h"
#include "server/signal/SignalRelay.h"
#include "support/TurnServer.h"
#include "service/Uuid.h"
#include "engine/Texture.h"
#include "platform/gst/webrtc/GstWebRtc.h"

namespace server::test {
namespace {

constexpr const char* PracticeId = "practice-1";

std::string Registration(const std::string& user) {
    remote::ClientInfo info;
    info.SenderClientId = PracticeId;
    info.UserId = user;
    info.DeviceName = "跳舞测试";
    info.ClientType = "Stepback";
    info.CleintRoleType = "Server";
    return remote::WriteSocketMessage(info);
}

// Signs `name` in through the API listener at the namespace's address (the harness's own
// SignIn goes to localhost, where nothing listens in the namespace).
service::User SignInInNamespace(ServiceHarness& service, const std::string& name) {
    const std::string base = "https://" + std::string(NetworkNamespace::ServiceAddress) + ":" +
                             std::to_string(service.Running().ApiPort());
    const std::string callback = "http://127.0.0.1:9/callback";
    HttpCall call;
    call.Method = "POST";
    call.Url = base + "/signin/authorize";
    call.ContentType = "application/x-www-form-urlencoded";
    call.Body = "redirect_uri=" + FormCodec::Escape(callback) + "&state=s1&name=" + FormCodec::Escape(name) +
                "&passphrase=secret-1";
    const HttpAnswer form = service.Client().Send(call);
    const std::string location = form.Header("location");
    const std::string prefix = callback + "?code=";
    EXPECT_EQ(location.rfind(prefix, 0), 0u) << form.Status << " " << form.Body;
    if (location.rfind(prefix, 0) != 0) return {};
    const size_t end = location.find('&', prefix.size());
    const HttpAnswer answer =
        service.Client().Get(base + "/Workout/api/users/wx-login?code=" + location.substr(prefix.size(), end - prefix.size()));
    auto user = service::FromJson<service::User>(answer.Body);
    EXPECT_TRUE(user.Ok()) << answer.Status << " " << answer.Body;
    return user.Ok() ? user.Value() : service::User{};
}

// What the practice screen tells the relay as its panel shows a QR code ("" as it hides it).
std::string ShowLink(const std::string& secret) {
    remote::PairingLinkMessage link;
    link.SenderClientId = PracticeId;
    if (!secret.empty()) link.PairingSecret = secret;
    return remote::WriteSocketMessage(link);
}

template <class T>
std::unique_ptr<T> As(const std::string& text) {
    auto parsed = remote::ParseSocketObject(text);
    if (!parsed) return nullptr;
    auto* message = dynamic_cast<T*>(parsed.Value().get());
    if (!message) return nullptr;
    parsed.Value().release();
    return std::unique_ptr<T>(message);
}

class PairingBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NetworkNamespace::Inside()) return;
        const std::string network = NetworkNamespace::SetUp();
        ASSERT_TRUE(network.empty()) << network;
        _service = std::make_unique<ServiceHarness>([this](ServiceOptions& o) {
            o.Host = NetworkNamespace::ServiceAddress;
            o.ConfigurePairingServer = PairingPage::After(SignalRelay::Configurer());
            Configure(o);
        });
        ASSERT_TRUE(_service->Started()) << _service->StartError();
        _origin = std::string("https://") + NetworkNamespace::ServiceAddress + ":" +
                  std::to_string(_service->Running().Port());
        _context = std::make_unique<SignalContext>(_service->Running().CaCertificateFile());
        // The practice screen is a signed-in user's app; the page comes with no token.
        _account = SignInInNamespace(*_service, "practice");
        ASSERT_TRUE(_account.Id && _account.AccessToken);
        _practiceUser = *_account.Id;
        _practice = std::make_unique<SignalPeer>(
            *_context,
            "wss://" + std::string(NetworkNamespace::ServiceAddress) + ":" + std::to_string(_service->Running().Port()) +
                "/",
            *_account.AccessToken);
        ASSERT_TRUE(_practice->Open()) << "the practice screen's WebSocket got no SocketConnectSuccess";
        _practice->Send(Registration(_practiceUser));
        // Its panel shows the QR code of the link the page opens.
        _practice->Send(ShowLink(_linkSecret));
        Mark("registered-mark");
    }
    // A message to itself marks the point where the relay has taken what the practice screen sent.
    void Mark(const std::string& name) {
        remote::ConnectionCloseMessage mark;
        mark.SenderClientId = PracticeId;
        mark.ReceiverClientId = PracticeId;
        mark.ConnectionId = name;
        _practice->Send(remote::WriteSocketMessage(mark));
        ASSERT_TRUE(_practice->WaitFor(name));
    }
    void TearDown() override {
        _browser.reset();
        _practice.reset();
        _context.reset();
        _service.reset();
    }

    // The outer run: the case again, inside a namespace of its own.
    void RunInNamespace() {
        if (BrowserRun::FindChromium().empty()) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";
        const NamespaceRun run = NetworkNamespace::RunCurrentTest();
        if (run.Result == NamespaceRun::Outcome::Skipped) GTEST_SKIP() << run.Output;
        EXPECT_TRUE(run.Result == NamespaceRun::Outcome::Passed) << "inside the network namespace:\n" << run.Output;
    }

    void OpenPage(bool grantCamera) {
        const auto files = Certificates::InDirectory(Service::CertificatePath(_service->DataDirectory()));
        BrowserOptions options;
        options.Url = _origin + "/?clientId=" + PracticeId + "&pairing=" + _linkSecret;
        options.SpkiHash = BrowserRun::SpkiHash(files.Certificate);
        options.GrantCamera = grantCamera;
        ASSERT_FALSE(options.SpkiHash.empty()) << "cannot read " << files.Certificate;
        _browser = std::make_unique<BrowserRun>(BrowserRun::FindChromium(), options);
        ASSERT_TRUE(_browser->Started()) << _browser->Error();
    }

    // The first text from the page (after `skip` texts) that reads as a T and passes `match`.
    template <class T>
    std::unique_ptr<T> Next(const std::function<bool(const T&)>& match, double seconds, size_t* seen = nullptr) {
        std::unique_ptr<T> found;
        size_t index = seen ? *seen : 0;
        _context->RunUntil(
            [&] {
                const auto& texts = _practice->Received();
                for (; index < texts.size() && !found; ++index) {
                    auto message = As<T>(texts[index]);
                    if (message && match(*message)) {
                        found = std::move(message);
                        _raw = texts[index];
                    }
                }
                return found != nullptr;
            },
            seconds);
        if (seen) *seen = index;
        return found;
    }

    std::string BrowserLog() const { return _browser ? _browser->Log() : std::string(); }
    // More of the service's options, for fixtures of particular cases.
    virtual void Configure(ServiceOptions&) {}


    std::unique_ptr<ServiceHarness> _service;
    std::unique_ptr<SignalContext> _context;
    std::unique_ptr<SignalPeer> _practice;
    std::unique_ptr<BrowserRun> _browser;
    std::string _origin;
    std::string _raw;  // the text of the message Next found last
    service::User _account;  // the practice screen's signed-in user
    std::string _practiceUser;  // its id
    // The secret of the pairing link on the practice screen.
    const std::string _linkSecret = "link-" + service::NewUuid();
};

TEST_F(PairingBrowserTest, ChromiumBecomesTheLinkedClientsCameraAndAnswersRequests) {
    if (!NetworkNamespace::Inside()) return RunInNamespace();
    OpenPage(true);
    size_t seen = 0;

    // Registration: a camera client, announced to the client id of its link.
    auto info = Next<remote::ClientInfo>([](const remote::ClientInfo& i) { return i.CleintRoleType == "Client"; }, 45,
                                         &seen);
    ASSERT_TRUE(info) << "no registration from the page; browser log:\n" << BrowserLog();
    const std::string page = info->SenderClientId.value_or("");
    EXPECT_EQ(page.size(), 36u) << page;
    EXPECT_EQ(info->Type, "ClientInfo");
    EXPECT_EQ(info->ClientType, "Stepback");
    EXPECT_FALSE(info->ReceiverClientId.has_value());
    EXPECT_FALSE(info->DeviceName.value_or("").empty());
    ASSERT_FALSE(info->Cameras.empty()) << _raw;
    const remote::Camera camera = info->Cameras.front();
    ASSERT_TRUE(camera.Name.has_value());
    ASSERT_FALSE(camera.Resolutions.empty()) << _raw;
    for (size_t i = 1; i < camera.Resolutions.size(); ++i) {
        const auto& a = camera.Resolutions[i - 1];
        const auto& b = camera.Resolutions[i];
        EXPECT_TRUE(a.Height < b.Height || (a.Height == b.Height && a.Width <= b.Width)) << _raw;
    }
    // Written as the app writes it: "$type" first, lists wrapped, one DeviceName.
    const auto json = nlohmann::ordered_json::parse(_raw);
    EXPECT_EQ(json.begin().key(), "$type");
    EXPECT_EQ(json["Cameras"]["$type"], "Stepback.Remote.List[Stepback.Remote.Camera, Stepback], Stepback");
    EXPECT_EQ(_raw.find("\"DeviceName\""), _raw.rfind("\"DeviceName\""));

    // The offer, on its own, to the link's client id.
    auto offer = Next<remote::OfferDescription>([](const remote::OfferDescription&) { return true; }, 30, &seen);
    ASSERT_TRUE(offer) << "no offer from the page; browser log:\n" << BrowserLog();
    const std::string first = offer->ConnectionId.value_or("");
    EXPECT_EQ(offer->SenderClientId, page);
    EXPECT_EQ(offer->ReceiverClientId, PracticeId);
    EXPECT_EQ(offer->Type, "OfferDescription");
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(offer->System, "web");
    EXPECT_EQ(offer->Description.type, platform::RTCSdpType::Offer);
    EXPECT_NE(_raw.find("\"type\":0"), std::string::npos) << "the SDP type travels as a number";
    const std::string& sdp = offer->Description.sdp;
    EXPECT_NE(sdp.find("m=video "), std::string::npos) << sdp;
    EXPECT_NE(sdp.find("VP8/90000"), std::string::npos) << sdp;
    EXPECT_EQ(sdp.find("m=audio"), std::string::npos) << sdp;

    // Its candidates, on the namespace's own interface.
    auto candidate = Next<remote::IceCandidateNotification>(
        [&](const remote::IceCandidateNotification& n) { return n.ConnectionId == first; }, 20, &seen);
    ASSERT_TRUE(candidate) << "no candidate from the page; browser log:\n" << BrowserLog();
    EXPECT_EQ(candidate->SenderClientId, page);
    EXPECT_EQ(candidate->ReceiverClientId, PracticeId);
    EXPECT_EQ(candidate->IceCandidateInit.candidate.rfind("candidate:", 0), 0u) << _raw;
    EXPECT_NE(candidate->IceCandidateInit.candidate.find("10.77.0."), std::string::npos) << _raw;
    EXPECT_TRUE(candidate->IceCandidateInit.sdpMid || candidate->IceCandidateInit.sdpMLineIndex) << _raw;

    auto request = [&](const std::string& cameraName, const remote::ClientResolution& resolution) {
        remote::ServerRequestMessage message;
        message.SenderClientId = PracticeId;
        message.ReceiverClientId = page;
        message.UserId = _practiceUser;
        message.DeviceName = "Tarnhollow";
        message.CameraName = cameraName;
        message.Resolution = resolution;
        _practice->Send(remote::WriteSocketMessage(message));
    };

    // A camera it does not have is refused, with the one Type that stays null.
    request("没有这个摄像头", {640, 480, 30});
    auto rejected = Next<remote::RequestRejectedMessage>([](const remote::RequestRejectedMessage&) { return true; },
                                                         15, &seen);
    ASSERT_TRUE(rejected) << "no refusal; browser log:\n" << BrowserLog();
    EXPECT_FALSE(rejected->Type.has_value());
    EXPECT_NE(_raw.find("\"Type\":null"), std::string::npos) << _raw;
    EXPECT_EQ(rejected->SenderClientId, page);
    EXPECT_EQ(rejected->ReceiverClientId, PracticeId);

    // Its own camera at one of its sizes: the camera opens at that size, the earlier connection
    // ends and a new offer follows.
    const remote::ClientResolution asked = camera.Resolutions.front();
    const std::string askedSize = "camera-size " + std::to_string(asked.Width) + "x" + std::to_string(asked.Height);
    EXPECT_FALSE(_browser->LogContains(askedSize)) << "the page opened its camera at the asked size before the ask";
    request(*camera.Name, asked);
    auto closed = Next<remote::ConnectionCloseMessage>(
        [&](const remote::ConnectionCloseMessage& c) { return c.SenderClientId == page; }, 15, &seen);
    ASSERT_TRUE(closed) << "the earlier connection was not closed; browser log:\n" << BrowserLog();
    EXPECT_EQ(closed->ConnectionId, first);
    auto second = Next<remote::OfferDescription>([](const remote::OfferDescription&) { return true; }, 20, &seen);
    ASSERT_TRUE(second) << "no offer for the request; browser log:\n" << BrowserLog();
    EXPECT_NE(second->ConnectionId, first);
    EXPECT_NE(second->Description.sdp.find("VP8/90000"), std::string::npos);
    EXPECT_TRUE(_browser->LogContains("stepback-pairing: " + askedSize)) << BrowserLog();
}

TEST_F(PairingBrowserTest, ChromiumsCameraPicturesReachAWebRtcReceiver) {
    if (!NetworkNamespace::Inside()) return RunInNamespace();
    GMainContext* mainContext = g_main_context_new();
    auto created = platform::GstWebRtc::Create(mainContext);
    ASSERT_TRUE(created) << created.Error();
    std::unique_ptr<platform::GstWebRtc> webrtc = std::move(created).Value();
    OpenPage(true);
    size_t seen = 0;
    auto offer = Next<remote::OfferDescription>([](const remote::OfferDescription&) { return true; }, 45, &seen);
    ASSERT_TRUE(offer) << "no offer from the page; browser log:\n" << BrowserLog();
    const std::string page = offer->SenderClientId.value_or("");
    const std::string theirs = offer->ConnectionId.value_or("");
    const std::string ours = "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab";

    std::unique_ptr<platform::RTCPeerConnection> receiver = webrtc->CreatePeerConnection({});
    ASSERT_TRUE(receiver);
    std::shared_ptr<engine::Texture> picture;
    std::shared_ptr<platform::VideoStreamTrack> track;
    // Our candidates are held until the first one is there and then all sent before the answer, so
    // that the page must keep them until it has applied the answer. Called on mainContext's
    // thread, which is this one (pumped below).
    std::vector<std::string> held;
    bool answered = false;
    receiver->OnIceCandidate = [&](const platform::RTCIceCandidate& c) {
        remote::IceCandidateNotification n;
        n.SenderClientId = PracticeId;
        n.ReceiverClientId = page;
        n.UserId = _practiceUser;
        n.ConnectionId = ours;
        n.IceCandidateInit = {c.Candidate, c.SdpMid, c.SdpMLineIndex};
        if (answered) {
            _practice->Send(remote::WriteSocketMessage(n));
        } else {
            held.push_back(remote::WriteSocketMessage(n));
        }
    };
    receiver->OnTrack = [&](const platform::RTCTrackEvent& event) {
        track = std::dynamic_pointer_cast<platform::VideoStreamTrack>(event.Track);
        if (track) track->OnVideoReceived = [&](const std::shared_ptr<engine::Texture>& t) { picture = t; };
    };
    std::uint64_t frame = 0;
    auto pump = [&](const std::function<bool()>& done, double seconds) {
        return _context->RunUntil(
            [&] {
                while (g_main_context_pending(mainContext)) g_main_context_iteration(mainContext, FALSE);
                ++frame;
                webrtc->UpdateOnce(frame, static_cast<double>(frame) / 60.0);
                return done();
            },
            seconds);
    };
    auto remote = receiver->SetRemoteDescription(offer->Description);
    ASSERT_TRUE(pump([&] { return remote->IsDone(); }, 10));
    ASSERT_FALSE(remote->IsError()) << remote->Error();
    auto answer = receiver->CreateAnswer();
    ASSERT_TRUE(pump([&] { return answer->IsDone(); }, 10));
    ASSERT_FALSE(answer->IsError()) << answer->Error();
    auto local = receiver->SetLocalDescription(answer->Desc);
    ASSERT_TRUE(pump([&] { return local->IsDone(); }, 10));
    remote::AnswerDescription reply;
    reply.SenderClientId = PracticeId;
    reply.ReceiverClientId = page;
    reply.UserId = _practiceUser;
    reply.ConnectionId = theirs;
    reply.PeerId = ours;
    reply.Description = answer->Desc;
    ASSERT_TRUE(pump([&] { return !held.empty(); }, 10)) << "the receiver gathered no candidate";
    for (const std::string& text : held) _practice->Send(text);
    _practice->Send(remote::WriteSocketMessage(reply));
    answered = true;

    // The page's candidates, as they come; ours reach it through the relay (it holds those that
    // come before it has applied the answer).
    size_t index = seen;
    const bool arrived = pump(
        [&] {
            const auto& texts = _practice->Received();
            for (; index < texts.size(); ++index) {
                auto n = As<remote::IceCandidateNotification>(texts[index]);
                if (n && n->ConnectionId == theirs) receiver->AddIceCandidate(n->Candidate());
            }
            return picture != nullptr;
        },
        30);
    ASSERT_TRUE(arrived) << "no picture from the page's camera; browser log:\n" << BrowserLog();
    EXPECT_GT(picture->Width(), 0);
    EXPECT_GT(picture->Height(), 0);
    EXPECT_TRUE(pump([&] { return _browser->LogContains("stepback-pairing: connected"); }, 10))
        << "the page did not show the connected state; browser log:\n" << BrowserLog();
    EXPECT_FALSE(_browser->LogContains("candidate was not added")) << BrowserLog();

    receiver->Close();
    track.reset();
    receiver.reset();
    webrtc.reset();
    while (g_main_context_pending(mainContext)) g_main_context_iteration(mainContext, FALSE);
    g_main_context_unref(mainContext);
}

TEST_F(PairingBrowserTest, APracticeScreenThatComesBackGetsTheOfferAndItsGoingIsShown) {
    if (!NetworkNamespace::Inside()) return RunInNamespace();
    OpenPage(true);
    ASSERT_TRUE(_context->RunUntil([&] { return _browser->LogContains("stepback-pairing: offer-sent"); }, 45))
        << BrowserLog();
    // The practice screen goes: the page says so.
    _practice->Close();
    ASSERT_TRUE(_practice->WaitClosed());
    EXPECT_TRUE(_context->RunUntil([&] { return _browser->LogContains("stepback-pairing: target-gone"); }, 15))
        << BrowserLog();

    // It comes back (its registration and the link on screen again): the page, still a camera of
    // that screen's user, registers again and offers on its own.
    _practice = std::make_unique<SignalPeer>(*_context,
                                             "wss://" + std::string(NetworkNamespace::ServiceAddress) + ":" +
                                                 std::to_string(_service->Running().Port()) + "/",
                                             *_account.AccessToken);
    ASSERT_TRUE(_practice->Open());
    _practice->Send(Registration(_practiceUser));
    _practice->Send(ShowLink(_linkSecret));
    size_t seen = 0;
    auto info = Next<remote::ClientInfo>([](const remote::ClientInfo& i) { return i.CleintRoleType == "Client"; }, 15,
                                         &seen);
    ASSERT_TRUE(info) << "the page did not register again; browser log:\n" << BrowserLog();
    const std::string page = info->SenderClientId.value_or("");
    EXPECT_EQ(info->UserId, _practiceUser);
    auto offer = Next<remote::OfferDescription>([](const remote::OfferDescription&) { return true; }, 15, &seen);
    ASSERT_TRUE(offer) << "no offer to the practice screen that came back; browser log:\n" << BrowserLog();
    EXPECT_EQ(offer->SenderClientId, page);
    EXPECT_EQ(offer->ReceiverClientId, PracticeId);
    const HttpAnswer clients = _service->Client().Get(std::string("https://") + NetworkNamespace::ServiceAddress + ":" +
                                                      std::to_string(_service->Running().Port()) + "/user/" +
                                                      _practiceUser + "/clients",
                                                      *_account.AccessToken);
    EXPECT_NE(clients.Body.find(page), std::string::npos) << clients.Body;
}

// The phone scans a code the practice screen no longer shows (its panel closed, or the screen
// went): the link pairs no more, and the page says what to do.
TEST_F(PairingBrowserTest, ALinkWhoseCodeIsNoLongerShownIsExplainedAndNothingIsRegistered) {
    if (!NetworkNamespace::Inside()) return RunInNamespace();
    _practice->Send(ShowLink(""));
    Mark("withdrawn-mark");
    OpenPage(true);
    const bool explained =
        _context->RunUntil([&] { return _browser->LogContains("stepback-pairing: link-expired"); }, 45);
    ASSERT_TRUE(explained) << "the page did not report the stale link; browser log:\n" << BrowserLog();
    EXPECT_TRUE(_practice->NeverGets("\"CleintRoleType\":\"Client\"", 1.0));
    EXPECT_TRUE(_practice->NeverGets("OfferDescription", 0.1));
    // It does not keep knocking.
    EXPECT_FALSE(_browser->LogContains("stepback-pairing: service-lost")) << BrowserLog();
}

TEST_F(PairingBrowserTest, ARefusedCameraIsExplainedAndNothingIsRegistered) {
    if (!NetworkNamespace::Inside()) return RunInNamespace();
    OpenPage(false);
    const bool explained =
        _context->RunUntil([&] { return _browser->LogContains("stepback-pairing: camera-denied"); }, 45);
    ASSERT_TRUE(explained) << "the page did not report the refused camera; browser log:\n" << BrowserLog();
    EXPECT_TRUE(_practice->NeverGets("\"CleintRoleType\":\"Client\"", 1.0));
    EXPECT_TRUE(_practice->NeverGets("OfferDescription", 0.1));
}

// The service hands its TURN relay's credentials to the page too (it has no token): a coturn
// relay with use-auth-secret on the namespace's address, and the page's offer comes with a relay
// candidate there, allocated with credentials made for the page's own client id.
class PairingBrowserRelayTest : public PairingBrowserTest {
protected:
    static constexpr int TurnPort = 3479;
    static constexpr const char* Secret = "9d2b6f0a4c8e1357b9d2f4a6c8e0b1d3";

    void Configure(ServiceOptions& o) override {
        o.Turn.Urls = {std::string("turn:") + NetworkNamespace::ServiceAddress + ":" + std::to_string(TurnPort) +
                       "?transport=udp"};
        o.Turn.Secret = Secret;
        o.Turn.LifetimeSeconds = 600;
    }
    void SetUp() override {
        PairingBrowserTest::SetUp();
        if (!NetworkNamespace::Inside() || HasFatalFailure()) return;
        std::string folder = (std::filesystem::temp_directory_path() / "stepback-pairing-turn-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        _turnFolder = folder;
        ::test::support::TurnServer::Options turn;
        turn.Address = NetworkNamespace::ServiceAddress;
        turn.Port = TurnPort;
        turn.Secret = Secret;
        turn.Folder = _turnFolder;
        _turn = std::make_unique<::test::support::TurnServer>(turn);
        ASSERT_EQ(_turn->Error(), "");
        ASSERT_TRUE(_turn->WaitReady(15)) << _turn->Log();
    }
    void TearDown() override {
        PairingBrowserTest::TearDown();
        _turn.reset();
        std::error_code ec;
        if (!_turnFolder.empty() && !HasFailure()) std::filesystem::remove_all(_turnFolder, ec);
    }

    std::unique_ptr<::test::support::TurnServer> _turn;
    std::string _turnFolder;
};

TEST_F(PairingBrowserRelayTest, ThePageGathersOnTheServicesTurnRelay) {
    if (!NetworkNamespace::Inside()) {
        if (::test::support::TurnServer::Program().empty())
            GTEST_SKIP() << "coturn is not installed (scripts/install-deps installs it)";
        return RunInNamespace();
    }
    OpenPage(true);
    size_t seen = 0;
    auto info = Next<remote::ClientInfo>([](const remote::ClientInfo& i) { return i.CleintRoleType == "Client"; }, 45,
                                         &seen);
    ASSERT_TRUE(info) << "no registration from the page; browser log:\n" << BrowserLog();
    const std::string page = info->SenderClientId.value_or("");
    auto offer = Next<remote::OfferDescription>([](const remote::OfferDescription&) { return true; }, 30, &seen);
    ASSERT_TRUE(offer) << "no offer from the page; browser log:\n" << BrowserLog();
    const std::string connection = offer->ConnectionId.value_or("");
    // A relayed candidate on the relay's address, for the offer's connection.
    auto relayed = Next<remote::IceCandidateNotification>(
        [&](const remote::IceCandidateNotification& n) {
            const std::string& c = n.IceCandidateInit.candidate;
            return n.ConnectionId == connection && c.find(" typ relay") != std::string::npos;
        },
        20, &seen);
    ASSERT_TRUE(relayed) << "the page gathered no relay candidate; browser log:\n"
                         << BrowserLog() << "\nrelay log:\n" << _turn->Log();
    EXPECT_NE(relayed->IceCandidateInit.candidate.find(std::string(" ") + NetworkNamespace::ServiceAddress + " "),
              std::string::npos)
        << _raw;
    // The relay took credentials made for the page's id: "<expiry>:<page id>".
    EXPECT_NE(_turn->Log().find(":" + page + ">: incoming packet ALLOCATE processed, success"), std::string::npos)
        << _turn->Log();
    EXPECT_EQ(BrowserLog().find(Secret), std::string::npos);
}

}  // namespace
}  // namespace server::test
