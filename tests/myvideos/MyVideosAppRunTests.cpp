// The `stepback` binary itself, headless, with its in-process service: a new user signs in, likes,
// keeps and follows through the service, opens "MyVideos" from the profile, opens a video and a
// creator from it and unsubscribes one creator in place; what the run left in User.json.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "service/Json.h"
#include "service/TempDirectory.h"
#include "service/User.h"
#include "support/RunCommand.h"

namespace music::testing {
namespace {

namespace fs = std::filesystem;

TEST(MyVideosAppRun, FromTheProfileThroughTheThreeTabsWithAnUnsubscribeInPlace) {
    service::testing::TempDirectory dir;
    // The app takes every STEPBACK_* variable for a setting, so the screenshots' folder is kept from it.
    const std::string command = "cd '" + dir.Path() + "' && env -u STEPBACK_LAYOUT_SHOTS '" STEPBACK_BINARY
                                "' --headless --fast --set data_dir='" + dir.Path() +
                                "/data' --set camera=synthetic --set local_service=on --set signal_port=0"
                                " --signin my-videos-runner --set signin_passphrase=practice-pass-1 --script '" +
                                std::string(STEPBACK_MYVIDEOS_SCRIPTS) + "/my-videos.script' 2>&1";
    const auto run = test::support::RunCommand(command);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const char* keep = std::getenv("STEPBACK_LAYOUT_SHOTS");
    for (const char* shot : {"myvideos-liked.png", "myvideos-collected.png", "myvideos-subscriptions.png", "myvideos-unsubscribed.png"}) {
        const fs::path path = fs::path(dir.Path()) / shot;
        EXPECT_TRUE(fs::exists(path)) << shot;
        if (keep && *keep && fs::exists(path)) fs::copy_file(path, fs::path(keep) / shot, fs::copy_options::overwrite_existing);
    }
    std::ifstream in(fs::path(dir.Path()) / "data" / "User.json");
    auto user = service::FromJson<service::User>(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(user.Ok()) << user.Error();
    ASSERT_EQ(user.Value().Liked.size(), 2u);
    EXPECT_EQ(user.Value().Liked[0].Id, "dance-01");
    EXPECT_EQ(user.Value().Liked[1].Id, "hiit-01");
    ASSERT_EQ(user.Value().MyFavorite.size(), 1u);
    ASSERT_EQ(user.Value().MySubscriptions.size(), 1u);
    EXPECT_EQ(user.Value().MySubscriptions[0].Id, "ajie");
}

}  // namespace
}  // namespace music::testing
