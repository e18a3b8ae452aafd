#pragma once
// The world the detail page and the creator page are tested in: the shared screen fixture with
// the sign-in screen and these two registered, and the catalogue and profiles as the service
// gives them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/AccountScenes.h"
#include "classdetail/ClassDetailScenes.h"
#include "service/Json.h"
#include "service/User.h"
#include "service/UserDetail.h"
#include "service/Video.h"
#include "support/ScreenServiceTest.h"

namespace classdetail::testing {

using test::support::TempFolder;

class ClassDetailTest : public test::support::ScreenServiceTest {
protected:
    void RegisterScenes(engine::TestApp& app) override {
        account::RegisterScenes(app.Scenes());
        classdetail::RegisterScenes(app.Scenes());
        RegisterMore(app);
    }
    // Registers further screens on a new app (the practice screens in the flow test).
    virtual void RegisterMore(engine::TestApp&) {}

    // A GET of the service outside the app, as `as` (or signed out): the answer's body.
    std::string Call(const std::string& path, const service::User* as = nullptr, int* status = nullptr) {
        int answered = 0;
        const std::string body = Send(platform::HttpMethod::Get, path, as, {}, &answered);
        if (status) *status = answered;
        return body;
    }
    // A catalogue video as the home list gives it.
    service::Video CatalogueVideo(const std::string& id) {
        auto list = service::FromJson<std::vector<service::Video>>(Call("/api/workout/users/test/videos?type=Latest"));
        EXPECT_TRUE(list.Ok());
        if (list.Ok())
            for (const service::Video& video : list.Value())
                if (video.Id == id) return video;
        ADD_FAILURE() << "no catalogue video " << id;
        return {};
    }
    service::UserDetail Profile(const std::string& creatorId) {
        auto detail = service::FromJson<service::UserDetail>(Call("/api/workout/users/" + creatorId + "/profile"));
        EXPECT_TRUE(detail.Ok());
        return detail.Ok() ? detail.Value() : service::UserDetail{};
    }

    // Opens the detail page on `video` and lets it start.
    engine::Scene& OpenDetail(const service::Video& video) {
        service::Store::SelecetedVideo = std::make_shared<service::Video>(video);
        engine::Scene& scene = _app->LoadScene("ClassDetails");
        Frames(2);
        return scene;
    }
};

}  // namespace classdetail::testing
