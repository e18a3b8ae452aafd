#pragma once
// The world the account screens' tests run in: the shared screen fixture with the account
// screens, avatars in the service's media folder, and a look at which tokens the service knows.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "account/AccountScenes.h"
#include "render/PngWriter.h"
#include "server/Accounts.h"
#include "server/Catalogue.h"
#include "server/Database.h"
#include "server/Service.h"
#include "service/User.h"
#include "support/ScreenServiceTest.h"

namespace account::testing {

using test::support::TempFolder;

class AccountTest : public test::support::ScreenServiceTest {
protected:
    void RegisterScenes(engine::TestApp& app) override { account::RegisterScenes(app.Scenes()); }

    // Signs `name` in at the service with the avatar file `avatar` of the service's media folder
    // when one is given, and keeps the answer as the signed-in user, as the sign-in screen does.
    std::shared_ptr<service::User> SignIn(const std::string& name, const std::string& avatar = {}) {
        return ScreenServiceTest::SignIn(
            name, avatar.empty() ? std::string() : std::string(server::Catalogue::MediaPrefix) + avatar);
    }

    // Whether the service still knows the account whose access token this is.
    static bool ServiceKnowsToken(const std::string& token) {
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        EXPECT_TRUE(db) << db.Error();
        if (!db) return false;
        return server::Accounts(*db.Value(), 300).UserForToken(token).has_value();
    }

    // A `side` x `side` PNG of one colour (0xRRGGBBAA) in the service's media folder.
    static void WriteAvatar(const std::string& file, int side, std::uint32_t rgba) {
        const std::string folder = server::Service::MediaPath(ServiceData());
        std::filesystem::create_directories(folder);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side * 4));
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
            pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
            pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
            pixels[i + 3] = static_cast<std::uint8_t>(rgba);
        }
        auto written = render::PngWriter::Write(folder + "/" + file, side, side, pixels.data());
        ASSERT_TRUE(written.Ok()) << written.Error();
    }
};

}  // namespace account::testing
