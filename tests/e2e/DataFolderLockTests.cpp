// The real `stepback` binary and its data folder: a second app on the folder is refused while the
// first runs, `stepback camera` runs beside it, and the folder is free again once the first app
// has ended, whether it quit or was killed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using test::support::ChildProcess;
using test::support::ExitCode;

constexpr const char* Refusal = "is in use by another Stepback";

class DataFolderLockRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "stepback-e2e-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a folder from " << pattern;
        _folder = pattern;
        _data = (_folder / "data").string();
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(_folder);
    }

    // The app headless on the test's data folder with the demo scene and no local service;
    // `extra` steers the run.
    std::vector<std::string> AppArguments(const std::vector<std::string>& extra) const {
        std::vector<std::string> arguments{"--headless"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const std::vector<std::string> sets{"start_scene=Demo", "local_service=off", "data_dir=" + _data};
        for (const std::string& set : sets) {
            arguments.push_back("--set");
            arguments.push_back(set);
        }
        return arguments;
    }
    // An app that runs in real time until the test ends it (at most a minute and a half).
    std::unique_ptr<ChildProcess> StartLongApp(const std::string& name) {
        return std::make_unique<ChildProcess>(STEPBACK_BINARY, AppArguments({"--seconds", "90"}),
                                              _folder / (name + "-output.txt"));
    }
    // Runs a short app to its end: its exit code and output.
    std::pair<int, std::string> RunShortApp(const std::string& name) {
        ChildProcess app(STEPBACK_BINARY, AppArguments({"--fast", "--seconds", "1"}), _folder / (name + "-output.txt"));
        const auto status = app.Wait(90);
        return {status ? ExitCode(*status) : -1, app.Output()};
    }
    // Whether `app` took the folder's lock: its pid is in the lock file once it holds it.
    bool HoldsTheLock(ChildProcess& app) {
        if (!app.Started()) return false;
        const std::string pid = std::to_string(app.Pid());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end && app.Running()) {
            std::ifstream in(_data + "/stepback.lock");
            std::string written;
            if ((in >> written) && written == pid) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    fs::path _folder;
    std::string _data;
};

TEST_F(DataFolderLockRun, ASecondAppIsRefusedWhileTheCameraClientRunsBeside) {
    auto first = StartLongApp("first");
    const pid_t firstPid = first->Pid();
    ASSERT_TRUE(HoldsTheLock(*first)) << first->Output();

    const auto [code, output] = RunShortApp("second");
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find("the data folder " + _data + " " + Refusal + " (pid " + std::to_string(firstPid) + ")"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("--set data_dir="), std::string::npos) << output;
    EXPECT_TRUE(first->Running()) << "the first app goes on: " << first->Output();

    // The camera client of the signed-in user on the same folder. Its signalling address is a
    // loopback port nothing listens on, so it keeps trying to connect until its time is up.
    std::ofstream(_data + "/User.json") << R"({"Id":"e2e-user","AccessToken":"e2e-token"})";
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(closed, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ChildProcess camera(STEPBACK_BINARY,
                        {"camera", "--seconds", "2", "--set", "data_dir=" + _data, "--set", "camera=synthetic", "--set",
                         "service_host=127.0.0.1", "--set", "signal_port=" + std::to_string(ntohs(address.sin_port)),
                         "--set", "stun_host=", "--set", "turn_host="},
                        _folder / "camera-output.txt");
    const auto cameraStatus = camera.Wait(60);
    ::close(closed);
    ASSERT_TRUE(cameraStatus) << camera.Output();
    EXPECT_EQ(ExitCode(*cameraStatus), 0) << camera.Output();
    EXPECT_EQ(camera.Output().find(Refusal), std::string::npos) << camera.Output();
    EXPECT_TRUE(camera.OutputContains("The camera client's time is up")) << camera.Output();
    EXPECT_TRUE(first->Running()) << first->Output();

    first->Signal(SIGTERM);
    const auto firstStatus = first->Wait(60);
    ASSERT_TRUE(firstStatus) << first->Output();
    EXPECT_EQ(ExitCode(*firstStatus), 0) << first->Output();
    const auto [afterCode, afterOutput] = RunShortApp("after");
    EXPECT_EQ(afterCode, 0) << "the folder is free once the first app quit: " << afterOutput;
}

TEST_F(DataFolderLockRun, AKilledAppLeavesTheFolderFreeForTheNextStart) {
    auto crashed = StartLongApp("crashed");
    ASSERT_TRUE(HoldsTheLock(*crashed)) << crashed->Output();
    crashed->Signal(SIGKILL);
    ASSERT_TRUE(crashed->Wait(30));
    EXPECT_TRUE(fs::exists(_data + "/stepback.lock")) << "the lock file stays behind";

    const auto [code, output] = RunShortApp("next");
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output.find(Refusal), std::string::npos) << output;
}

}  // namespace
