#pragma once
// The world the catalogue screens are tested in: the shared screen fixture with the catalogue's
// screens, cached lists as an earlier run left them, and the app pointed at no service at all.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/CatalogueNames.h"
#include "catalogue/CatalogueScenes.h"
#include "engine/AudioPlayer.h"
#include "engine/Image.h"
#include "engine/ScrollView.h"
#include "platform/http/HttpTestSupport.h"
#include "service/Category.h"
#include "service/Json.h"
#include "service/Video.h"
#include "support/ScreenServiceTest.h"

namespace catalogue::testing {

// A loopback port that nobody listens on: taken from the system and let go again at once.
inline int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

class CatalogueTest : public test::support::ScreenServiceTest {
protected:
    CatalogueTest() { _toastsAsAsked = true; }
    void RegisterScenes(engine::TestApp& app) override { catalogue::RegisterScenes(app.Scenes()); }

    // The app pointed at a service that is not there.
    void StartWithoutService() {
        _apiPort = UnusedPort();
        Start(375, 812);
    }

    // A GET of the service outside the app (as `as`, or signed out): the body.
    std::string Call(const std::string& path, const service::User* as = nullptr) {
        return Send(platform::HttpMethod::Get, path, as);
    }
    std::vector<service::Video> VideosAt(const std::string& path, const service::User* as = nullptr) {
        auto list = service::FromJson<std::vector<service::Video>>(Call(path, as));
        EXPECT_TRUE(list.Ok());
        return list.Ok() ? list.Value() : std::vector<service::Video>{};
    }

    // A cache file as an earlier run left it.
    template <class T>
    void WriteCache(const std::string& key, const T& value) {
        std::filesystem::create_directories(_dir.Path() + "/data");
        testing_http::WriteFile(service::CacheStore::CachePath(key), service::ToJson(value));
    }
    std::string CacheFile(const std::string& key) const { return service::CacheStore::CachePath(key); }

    static std::string TextOf(engine::Node& row, const char* path) {
        engine::Node* node = row.Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node ? node->Get<engine::Text>().Content() : "";
    }
    static engine::Color ColorOf(engine::Node& row, const char* path) {
        engine::Node* node = row.Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node ? node->Get<engine::Text>().GetColor() : engine::Color{};
    }
    int Clicks() {
        engine::Node* click = _app->Scenes().FindNode("click");
        return click ? click->Get<engine::AudioPlayer>().PlayCount() : -1;
    }

    // A video of the catalogue for a cached list: no pictures, so that binding asks nothing.
    static service::Video Made(const std::string& id, int width, int liked = 0) {
        service::Video video;
        video.Id = id;
        video.Title = "标题 " + id;
        video.Width = width;
        video.Height = width == 1280 ? 720 : 1280;
        video.VideoLengthInSecond = 65;
        video.Liked = liked;
        video.Creator = service::UserBasicInfo{"creator-" + id, "作者 " + id, std::nullopt};
        return video;
    }
};

}  // namespace catalogue::testing
