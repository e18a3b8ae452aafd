// The new-message markers, the guided tour, the generated click sound and the shell's start-up
// wiring.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ShellTestSupport.h"
#include "engine/AudioPlayer.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "platform/bridges/SignInActivity.h"
#include "platform/bridges/StoragePermission.h"
#include "platform/http/Http.h"
#include "service/AppServices.h"
#include "service/Json.h"
#include "service/ScopedAppServices.h"
#include "shell/AppShell.h"
#include "shell/ClickWav.h"
#include "shell/LayoutController.h"
#include "shell/ShellTexts.h"
#include "shell/TipController.h"
#include "shell/TourBuilder.h"

namespace shell::testing {
namespace {

// Stands in for the service's HTTP answers: every request stays open until the test answers it,
// so the test sees what was asked and decides when and how the answer comes.
class HeldHttp final : public platform::Http {
public:
    // One request as both sides see it. The list in the fake and the Request handed to the caller
    // share ownership, so the test can still answer an exchange whose request the caller has
    // already dropped.
    struct Exchange {
        std::string Url;
        platform::HttpResponse Answer;
        bool Done = false;
    };

    // Records only the address; method, headers and body are ignored. Exchanges keeps the order of
    // sending, so the position of a request in it is the index that Answer takes.
    std::unique_ptr<platform::HttpRequest> Send(platform::HttpMethod, std::string_view url,
                                                const std::vector<platform::HttpHeader>&, std::string) override {
        Exchanges.push_back(std::make_shared<Exchange>(Exchange{std::string(url), {}, false}));
        return std::make_unique<Request>(Exchanges.back());
    }
    std::unique_ptr<platform::HttpRequest> Download(std::string_view url, const std::vector<platform::HttpHeader>&,
                                                    std::string) override {
        return Unexpected(url);
    }
    std::unique_ptr<platform::HttpRequest> GetPicture(std::string_view url,
                                                      const std::vector<platform::HttpHeader>&) override {
        return Unexpected(url);
    }
    std::unique_ptr<platform::HttpRequest> PostForm(std::string_view url, const std::vector<platform::HttpHeader>&,
                                                    const std::vector<platform::FormPart>&) override {
        return Unexpected(url);
    }

    // Completes the request at `index` with `status` and `body`.
    void Answer(std::size_t index, int status, std::string body) {
        // at() throws for a request that was never sent, so a wrong index fails the test instead
        // of touching memory outside the list.
        Exchange& exchange = *Exchanges.at(index);
        exchange.Answer.TransferCompleted = true;
        exchange.Answer.Status = status;
        exchange.Answer.Body = std::move(body);
        // An HTTP error is a completed transfer that also carries an error text: status 500 gives
        // "HTTP/1.1 500", while 200 leaves Error as it was.
        if (status >= 400) exchange.Answer.Error = "HTTP/1.1 " + std::to_string(status);
        // Nothing is called back here. The caller learns of the answer when it next polls
        // IsDone(), which is why the tests run frames after each Answer.
        exchange.Done = true;
    }

    std::vector<std::shared_ptr<Exchange>> Exchanges;

private:
    class Request final : public platform::HttpRequest {
    public:
        explicit Request(std::shared_ptr<Exchange> exchange) : _exchange(std::move(exchange)) {}
        bool IsDone() const override { return _exchange->Done; }
        const platform::HttpResponse& Response() const override { return _exchange->Answer; }
        float DownloadProgress() const override { return _exchange->Done ? 1.0f : 0.0f; }
        float UploadProgress() const override { return 1.0f; }
        // Ends an open exchange with an error but leaves TransferCompleted and Status untouched.
        // Once the exchange is done, cancelling has no effect, so an answer already given is kept.
        void Cancel() override {
            if (_exchange->Done) return;
            _exchange->Answer.Error = "Cancelled";
            _exchange->Done = true;
        }

    private:
        std::shared_ptr<Exchange> _exchange;
    };

    // Reports the failure without stopping the test, and returns a request that is already done
    // with an empty answer, so the caller does not wait for something the test will never answer.
    std::unique_ptr<platform::HttpRequest> Unexpected(std::string_view url) {
        ADD_FAILURE() << "the tab bar asked for something other than a JSON answer: " << url;
        Exchanges.push_back(std::make_shared<Exchange>(Exchange{std::string(url), {}, true}));
        return std::make_unique<Request>(Exchanges.back());
    }
};

class TabBarTest : public ShellTest {
protected:
    bool FlagShown() { return In("Layout", "Canvas/TabBar/Tabs/MessageIcon/NewMessageFlag")->ActiveSelf(); }
};

TEST_F(TabBarTest, MarkersFollowTheServicesAnswerAndNothingIsAskedWithoutAUser) {
    // The request helper and the app-wide runner come from the installed services, as in the app.
    HeldHttp http;
    // The order of these locals matters: they are destroyed in reverse, so the installation ends
    // first, while the services and the HTTP fake they point to still exist.
    service::AppServices services;
    services.Http = &http;
    const service::ScopedAppServices installed(services);
    App().LoadScene("Layout");
    auto& controller = In("Layout", "Main Camera")->Get<LayoutController>();
    EXPECT_FALSE(FlagShown());

    controller.UpdateMessageFlagStatus();
    // Frames run before the check so that a request started a little later than the call would be
    // caught too.
    App().RunFor(0.1);
    EXPECT_TRUE(http.Exchanges.empty());

    auto user = std::make_shared<service::User>();
    user->Id = "u-17";
    ASSERT_TRUE(service::Store::UpdateUser(user));
    controller.UpdateMessageFlagStatus();
    // No frame has run since the call, so the request must go out within UpdateMessageFlagStatus
    // itself. The assertion also guards the indexing below.
    ASSERT_EQ(http.Exchanges.size(), 1u);
    EXPECT_EQ(http.Exchanges[0]->Url, service::Store::ApiServiceUrl() + "/api/workout/users/u-17/has-new-message");
    http.Answer(0, 200, "true");
    EXPECT_TRUE(App().RunUntil([&] { return FlagShown(); }, 2));
    controller.UpdateMessageFlagStatus();
    ASSERT_EQ(http.Exchanges.size(), 2u);
    http.Answer(1, 200, "false");
    EXPECT_TRUE(App().RunUntil([&] { return !FlagShown(); }, 2));

    // A failed request, or an answer that is not a boolean, leaves the markers as they are.
    controller.UpdateMessageFlagStatus();
    // Two calls with no answer in between must give two separate requests, numbers 2 and 3,
    // bringing the total from 2 to 4.
    controller.UpdateMessageFlagStatus();
    ASSERT_EQ(http.Exchanges.size(), 4u);
    // The body says "true" on purpose: the markers are hidden at this point, so code that read the
    // body without looking at the status would show them and fail the check below.
    http.Answer(2, 500, "true");
    // Valid JSON, but a string, so this tests the type of the answer and not the parsing.
    http.Answer(3, 200, "\"yes\"");
    App().RunFor(0.2);
    EXPECT_FALSE(FlagShown());

    // An answer that arrives after the tab bar is gone changes nothing and does not crash.
    controller.UpdateMessageFlagStatus();
    ASSERT_EQ(http.Exchanges.size(), 5u);
    // The request is still open here, so its answer arrives with no tab bar to receive it. The
    // controller reference belongs to this scene and must not be used from here on.
    App().UnloadScene("Layout");
    http.Answer(4, 200, "true");
    App().RunFor(0.2);
}

// Builds a small tour of three steps by hand, without TourBuilder, and records what the steps do:
// _actions lists the step numbers in the order their actions ran, and _delayClicks counts taps
// that reach the real button.
class TourTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        App().Scenes().Register("Tour", [this](engine::Scene& scene) {
            engine::Node& canvas = ui::ScreenCanvas(scene);
            ui::MakeBox(canvas, true, ui::Box{0, {20, 0, 100, 0}});
            engine::Node& delay = ui::TextButton(canvas, "DelayBtn", "延时", ui::ButtonStyle{.Width = 80}).GetNode();
            delay.Get<engine::Button>().OnClick.AddListener([this] { ++_delayClicks; });
            engine::Node& tour = ui::FullRect(canvas, "Tour");
            auto& tips = tour.AddComponent<TipController>();
            for (int i = 0; i < 3; ++i) {
                engine::Node& info = ui::Caption(tour, "Info" + std::to_string(i), "step").GetNode();
                // Each text starts hidden, so one that is visible later was shown by the
                // controller.
                info.SetActive(false);
                Tip tip;
                tip.TipInfo = &info;
                // Steps 0 and 2 highlight the same button and step 1 highlights nothing, which
                // covers going from an element to none and back.
                if (i != 1) tip.UIElement = &delay;
                // The step number is captured by value because the action runs after the loop has
                // ended.
                tip.Action.AddListener([this, i] { _actions.push_back(i); });
                tips.Tips.push_back(std::move(tip));
            }
        });
        App().LoadScene("Tour");
    }
    TipController& Tips() { return In("Tour", "Canvas/Tour")->Get<TipController>(); }
    bool InfoShown(int i) { return In("Tour", "Canvas/Tour/Info" + std::to_string(i))->ActiveSelf(); }

    int _delayClicks = 0;
    std::vector<int> _actions;
};

TEST_F(TourTest, StepsShowTheirTextAndAnInertCopyOfTheirElementInPlace) {
    // Loading the scene in SetUp is enough to show step 0 and run its action; no Next() has been
    // called yet.
    EXPECT_EQ(_actions, std::vector<int>{0});
    EXPECT_TRUE(InfoShown(0));
    engine::Node* copy = Tips().targetObj.Get();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), In("Tour", "Canvas/Tour"));
    EXPECT_EQ(copy->GetComponent<engine::Button>(), nullptr);
    // A frame runs first so that the corners are compared after the scene has been laid out with
    // the copy in it.
    App().Frame();
    const auto original = In("Tour", "Canvas/DelayBtn")->WorldCorners();
    const auto copied = copy->WorldCorners();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(copied[i].x, original[i].x, 0.01f);
        EXPECT_NEAR(copied[i].y, original[i].y, 0.01f);
    }
    // The copy lies on top but takes no taps; nothing reaches the real button either.
    App().Tap(engine::TestApp::CenterOf(*copy));
    // The copy's centre is also the button's centre, so a count of 0 rules out both a copy that
    // kept the click listener and a tap that fell through to the original.
    EXPECT_EQ(_delayClicks, 0);

    // A step without an element keeps the highlight as it is (none, after Next removed it).
    Tips().Next();
    EXPECT_FALSE(InfoShown(0));
    EXPECT_TRUE(InfoShown(1));
    EXPECT_EQ(Tips().targetObj.Get(), nullptr);
    EXPECT_EQ(Tips().CurrentIndex, 1);
    Tips().Next();
    EXPECT_NE(Tips().targetObj.Get(), nullptr);
    // The index stays at 2 and the action of step 2 does not run again, as the recorded list
    // shows.
    Tips().Next();  // past the last step: nothing to show
    EXPECT_EQ(Tips().CurrentIndex, 2);
    Tips().Prev();
    // Going back runs the action of the step it returns to: start, Next and Next give 0, 1, 2, the
    // third Next adds nothing, and Prev adds 1.
    EXPECT_EQ(_actions, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_TRUE(InfoShown(1));
    EXPECT_FALSE(InfoShown(2));

    Tips().xxx();
    EXPECT_EQ(service::Store::RedirectFrom, service::RedirectFrom::TipEnd);
    Launch();
    EXPECT_FALSE(service::Store::GetAppData()->NeedShowTip);
}

TEST_F(ShellTest, TheBuiltTourWalksThroughItsStepsByTapsAndItsLastButtonEndsIt) {
    App().Scenes().Register("Practice", [](engine::Scene& scene) {
        engine::Node& canvas = ui::ScreenCanvas(scene);
        ui::MakeBox(canvas, true, ui::Box{0, {300, 0, 60, 0}});
        engine::Node& delay = ui::TextButton(canvas, "DelayBtn", "10s", ui::ButtonStyle{.Width = 60}).GetNode();
        std::vector<TourBuilder::Step> steps;
        const auto texts = TourBuilder::PracticeTexts();
        // Only the first step gets an element to highlight; the others show their text alone.
        for (std::size_t i = 0; i < texts.size(); ++i) steps.push_back({i == 0 ? &delay : nullptr, texts[i]});
        TourBuilder::Build(canvas, steps);
    });
    App().LoadScene("Practice");
    auto shown = [&](int i) { return In("Practice", "Canvas/Tour/Info" + std::to_string(i))->ActiveSelf(); };
    EXPECT_TRUE(shown(0));
    // There is nothing before the first step, so it has no back button; likewise the last step,
    // Info3, has DoneBtn in place of NextBtn.
    EXPECT_EQ(In("Practice", "Canvas/Tour/Info0/PrevBtn"), nullptr);
    EXPECT_NE(In("Practice", "Canvas/Tour")->Get<TipController>().targetObj.Get(), nullptr);
    App().Tap("Canvas/Tour/Info0/NextBtn");
    EXPECT_TRUE(shown(1));
    App().Tap("Canvas/Tour/Info1/PrevBtn");
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1));
    // The tour is back at step 0, so tapping NextBtn on Info0, Info1 and Info2 in turn leads to
    // step 3.
    for (int i = 0; i < 3; ++i) App().Tap("Canvas/Tour/Info" + std::to_string(i) + "/NextBtn");
    EXPECT_TRUE(shown(3));
    EXPECT_EQ(In("Practice", "Canvas/Tour/Info3/NextBtn"), nullptr);
    EXPECT_EQ(In("Practice", "Canvas/Tour/Info3/Text")->Get<engine::Text>().Content(), Texts::TourRecord);
    App().Tap("Canvas/Tour/Info3/DoneBtn");
    EXPECT_FALSE(In("Practice", "Canvas/Tour")->ActiveSelf());
    EXPECT_FALSE(service::Store::GetAppData()->NeedShowTip);
    EXPECT_EQ(service::Store::RedirectFrom, service::RedirectFrom::TipEnd);
}

TEST(ClickWavTest, TheClickIsAShortDecayingMonoWaveFile) {
    const auto bytes = ClickWav::FileBytes();
    // Checked first because the lines below read the first 16 bytes.
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // Bytes 4 to 7 are skipped: in a RIFF file they hold a size, not text.
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    const auto samples = ClickWav::Samples();
    // The usual PCM header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for
    // the data chunk's head. Each mono 16-bit sample then adds 2.
    EXPECT_EQ(bytes.size(), 44 + samples.size() * 2);
    EXPECT_NEAR(samples.size() / double(ClickWav::SampleRate), ClickWav::LengthSeconds, 0.001);
    // The largest absolute sample in the range from `from` up to but not including `to`; 0 for an
    // empty range.
    auto peak = [&](std::size_t from, std::size_t to) {
        int p = 0;
        for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(int(samples[i])));
        return p;
    };
    const std::size_t n = samples.size();
    EXPECT_EQ(samples[0], 0);
    EXPECT_GT(peak(0, n / 4), 10000);
    // The decay is measured by quarters: if the first quarter peaks at 12000, the last must stay
    // below 1200.
    EXPECT_LT(peak(3 * n / 4, n), peak(0, n / 4) / 10);

    TempDir dir;
    const std::string path = dir.Path() + "/click.wav";
    ASSERT_TRUE(ClickWav::Ensure(path));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::vector<char> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.size(), bytes.size());
    // Ensure does not create missing folders; it reports the failure by returning false.
    EXPECT_FALSE(ClickWav::Ensure(dir.Path() + "/missing/click.wav"));
}

TEST_F(ShellTest, StartWiresTheShellFromTheSettings) {
    // The fixture's app goes before the store is configured anew; a fresh one is made below for
    // Start to wire.
    _app.reset();
    auto settings = service::Settings::Load(
        service::SettingsSources{{},
                                 {{"data_dir", _dir.Path() + "/data2"},
                                  {"storage_permission", "deny"},
                                  {"signin_url", "https://127.0.0.1:9/custom/signin"}},
                                 {{"HOME", _dir.Path()}}},
        AppShell::SettingDefinitions());
    ASSERT_TRUE(settings.Ok()) << settings.Error();
    EXPECT_EQ(AppShell::SignInAddress(settings.Value()), "https://127.0.0.1:9/custom/signin");
    service::Store::Configure(settings.Value());
    _app = std::make_unique<engine::TestApp>();
    service::AppServices services;
    // The services keep a pointer into `settings`, which is declared earlier and so outlives them.
    services.Settings = &settings.Value();
    // Start returns the name of the first scene but does not load it; the test does that further
    // down. The click and Toast nodes checked below therefore exist before any scene is loaded
    // here.
    EXPECT_EQ(AppShell::Start(_app->GetApp(), services, {}), "Layout");
    EXPECT_TRUE(std::filesystem::exists(_dir.Path() + "/data2/click.wav"));
    EXPECT_NE(App().Find("click"), nullptr);
    EXPECT_NE(App().Find("Toast"), nullptr);
    // Follows from "storage_permission" being "deny" in the settings above.
    EXPECT_FALSE(platform::StoragePermission::HasUserAuthorizedPermission(platform::StoragePermission::ExternalStorageRead));
    EXPECT_TRUE(platform::SignInActivity::IsWxAvailable());
    App().LoadScene("Layout");
    EXPECT_TRUE(App().RunUntil([] { return MySceneManager::LastScene == "Home"; }));

    // With no sign-in address set, it is derived from the API origin, where the custom one above
    // was used unchanged.
    auto defaults = service::Settings::Load(service::SettingsSources{{}, {}, {{"HOME", _dir.Path()}}},
                                            AppShell::SettingDefinitions());
    ASSERT_TRUE(defaults.Ok());
    EXPECT_EQ(AppShell::SignInAddress(defaults.Value()), defaults.Value().ApiOrigin() + "/signin/authorize");
    // Both states are static and outlast this test, so the denial and the sign-in set-up are
    // undone for the tests that follow.
    platform::StoragePermission::SetGranted(true);
    platform::SignInActivity::Reset();
}

}  // namespace
}  // namespace shell::testing
