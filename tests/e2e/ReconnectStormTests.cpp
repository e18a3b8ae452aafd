// The real `stepback` app (its practice screen's remote-camera panel) and a `stepback camera`
// process, each signed in as a user of its own, against a signalling relay on 127.0.0.1 that
// ends every connection as soon as the client registers (its message limit is below any
// registration, so the relay's libsoup drops the connection at once). Counted at the relay over
// 20 s, each process comes back a handful of times, not once per frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "server/signal/SignalRelay.h"
#include "service/Store.h"
#include "service/User.h"
#include "support/ChildProcess.h"
#include "support/SignalService.h"

namespace {

namespace fs = std::filesystem;
using test::support::ChildProcess;
using test::support::ExitCode;
using test::support::ReadFile;

TEST(ReconnectStormTest, ARelayThatClosesEveryConnectionSeesAHandfulOfConnectionsIn20Seconds) {
    server::SignalOptions closing;
    closing.MaxMessageBytes = 64;
    auto service = test::support::SignalService::Start("stepback-e2e-storm", "service", closing);
    ASSERT_TRUE(service);
    const std::string appDir = service->Folder() + "/app";
    const std::string cameraDir = service->Folder() + "/camera";
    // Each process finds its signed-in user in its data folder.
    const service::User appUser = service->SignIn("storm-app");
    const service::User cameraUser = service->SignIn("storm-camera");
    ASSERT_TRUE(appUser.AccessToken && cameraUser.AccessToken);
    service->ConfigureStore(appDir);
    ASSERT_TRUE(service::Store::UpdateUser(std::make_shared<service::User>(appUser)));
    service->ConfigureStore(cameraDir);
    ASSERT_TRUE(service::Store::UpdateUser(std::make_shared<service::User>(cameraUser)));

    std::vector<std::string> sets;
    auto settings = service->Settings();
    settings.insert(settings.end(), {{"ca_file", service->CaFile()}, {"local_service", "off"}, {"camera", "synthetic"}});
    for (const auto& [name, value] : settings) {
        sets.push_back("--set");
        sets.push_back(name + "=" + value);
    }
    const std::string script = service->Folder() + "/storm.txt";
    std::ofstream(script) << "wait 1\n"
                             "tap DelayCamera/Canvas/TopMenuPanel/AddBtn\n"
                             "wait 20\n";
    // Headless but in real time: the panel's pauses are the app clock's, which keeps pace.
    std::vector<std::string> appArguments{"--headless", "--open", "DelayCamera", "--script", script,
                                          "--set", "data_dir=" + appDir};
    appArguments.insert(appArguments.end(), sets.begin(), sets.end());
    std::vector<std::string> cameraArguments{"camera", "--name", "storm camera", "--seconds", "21",
                                             "--set", "data_dir=" + cameraDir};
    cameraArguments.insert(cameraArguments.end(), sets.begin(), sets.end());

    const fs::path appOutput = fs::path(service->Folder()) / "app-output.txt";
    const fs::path cameraOutput = fs::path(service->Folder()) / "camera-output.txt";
    ChildProcess app(STEPBACK_BINARY, appArguments, appOutput);
    ChildProcess camera(STEPBACK_BINARY, cameraArguments, cameraOutput);
    ASSERT_TRUE(app.Started() && camera.Started());
    const auto appStatus = app.Wait(90);
    const auto cameraStatus = camera.Wait(30);
    ASSERT_TRUE(appStatus && cameraStatus) << ReadFile(appOutput) << ReadFile(cameraOutput);
    EXPECT_EQ(ExitCode(*appStatus), 0) << ReadFile(appOutput);
    EXPECT_EQ(ExitCode(*cameraStatus), 0) << ReadFile(cameraOutput);

    struct Client {
        const char* Name;
        std::string Token;
        fs::path Output;
    };
    for (const Client& c : {Client{"app", *appUser.AccessToken, appOutput},
                            Client{"camera client", *cameraUser.AccessToken, cameraOutput}}) {
        SCOPED_TRACE(c.Name);
        const std::string output = ReadFile(c.Output);
        // At about 0, 1, 3, 7 and 15 s (each pause up to a quarter shorter): five, with room for
        // a slow machine either way. At once after every close it would be hundreds.
        const int connections = service->UpgradesWith(c.Token);
        EXPECT_GE(connections, 3) << output;
        EXPECT_LE(connections, 6) << output;
        EXPECT_NE(output.find("); connecting again in "), std::string::npos) << output;
        EXPECT_EQ(output.find(c.Token), std::string::npos) << "the access token was logged";
    }
}

}  // namespace
