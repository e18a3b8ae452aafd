#pragma once
// A headless app with every screen registered, the shell's app objects installed and the Store
// configured over a fresh temporary data directory; "Relaunch" starts a new run over the same
// directory, as a restart of the app would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "platform/bridges/ScreenRotation.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenRegistry.h"
#include "ui/Kit.h"

namespace shell::testing {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stepback-shell-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        _path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    const std::string& Path() const { return _path; }

private:
    std::string _path;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { Launch(); }
    void TearDown() override {
        _app.reset();
        MySceneManager::Reset();
        MySceneManager::SetRefresh("Profile", nullptr);
        MySceneManager::SetRefresh("SelectVideo", nullptr);
        platform::ScreenRotation::Reset();
    }

    // A new run of the app over the same data directory.
    void Launch() {
        _app.reset();
        MySceneManager::Reset();
        platform::ScreenRotation::Reset();
        auto settings = service::Settings::Load(
            service::SettingsSources{{}, {{"data_dir", _dir.Path() + "/data"}}, {{"HOME", _dir.Path()}}});
        ASSERT_TRUE(settings.Ok()) << settings.Error();
        service::Store::Configure(std::move(settings).Value());
        _app = std::make_unique<engine::TestApp>();
        ScreenRegistry::RegisterScreens(_app->Scenes());
        ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }

    engine::TestApp& App() { return *_app; }
    engine::Scene* SceneOf(const std::string& name) { return _app->Scenes().GetSceneByName(name); }
    bool IsLoaded(const std::string& name) { return SceneOf(name) != nullptr; }
    // A node by path inside one loaded screen.
    engine::Node* In(const std::string& screen, const std::string& path) {
        engine::Scene* scene = SceneOf(screen);
        return scene ? scene->Find(path) : nullptr;
    }
    void Click(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        node->Get<engine::Button>().Click();
    }
    int DrawOrderOf(const std::string& screen, const std::string& root = "Canvas") {
        engine::Node* node = In(screen, root);
        return node ? node->Get<engine::Canvas>().DrawOrder() : -1;
    }

    TempDir _dir;
    std::unique_ptr<engine::TestApp> _app;
};

}  // namespace shell::testing
