#pragma once
// The world the music picker and the my-videos screen are tested in: the shared screen fixture
// with these two screens, the service's sample music made alone when asked for, and a stand-in
// gallery that answers what the test says.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "music/MusicScenes.h"
#include "myvideos/MyVideosScenes.h"
#include "server/Service.h"
#include "server/media/SampleMedia.h"
#include "support/ScreenServiceTest.h"

namespace music::testing {

using test::support::TempFolder;

class MusicTest : public test::support::ScreenServiceTest {
protected:
    // `music`: whether the service's media folder holds its sample music (made here alone: the
    // whole sample catalogue would take most of a test's time on a small machine).
    static void StartService(bool music) {
        ScreenServiceTest::StartService(false, [music](const std::string& serviceData) {
            if (!music) return;
            server::SampleFile sample;
            sample.Type = server::SampleFile::Kind::Music;
            sample.Name = "sample-music.mp3";
            sample.Seconds = 2;
            auto made = server::SampleMedia::EnsureFiles(server::Service::MediaPath(serviceData), {sample}, {});
            ASSERT_TRUE(made.Ok()) << made.Error();
        });
    }

    void RegisterScenes(engine::TestApp& app) override {
        music::RegisterScenes(app.Scenes());
        myvideos::RegisterScenes(app.Scenes());
    }
    void AddServices(service::AppServices& services) override {
        services.PickFromGallery = [this](const std::string& title, const std::string& mime,
                                          service::AppServices::PickDone done) {
            _picks.push_back({title, mime});
            done(_nextPick);
        };
    }

    using ScreenServiceTest::TextAt;
    int LoadedCount(const std::string& name) {
        int n = 0;
        for (const auto& scene : _app->Scenes().LoadedScenes()) n += scene->Name() == name ? 1 : 0;
        return n;
    }
    bool Active(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        EXPECT_NE(node, nullptr) << screen << ": " << path;
        return node && node->ActiveSelf();
    }
    std::string TextAt(engine::Node& row, const std::string& path) {
        engine::Node* node = row.Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node ? node->Get<engine::Text>().Content() : std::string();
    }
    // The active rows of a list's content node.
    std::vector<engine::Node*> Rows(const std::string& screen, const std::string& container) {
        std::vector<engine::Node*> rows;
        if (engine::Node* list = In(screen, container))
            for (std::size_t i = 0; i < list->ChildCount(); ++i)
                if (list->Child(i)->ActiveSelf()) rows.push_back(list->Child(i));
        return rows;
    }
    struct Pick {
        std::string Title;
        std::string Mime;
    };

    // What the stand-in gallery answers, and what it was asked.
    std::optional<std::string> _nextPick;
    std::vector<Pick> _picks;
};

}  // namespace music::testing
