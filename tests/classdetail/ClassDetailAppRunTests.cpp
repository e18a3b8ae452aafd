// The `stepback` binary itself, headless, with its in-process service, the synthetic camera and a
// sign-in completed by --signin: a script goes from a fresh start on Home to a card's detail page,
// through the sign-in screen into the practice screen, back to the page and back Home, and its
// screenshots show the video playing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "render/PngWriter.h"
#include "service/TempDirectory.h"
#include "support/RunCommand.h"

namespace classdetail::testing {
namespace {

namespace fs = std::filesystem;

// How many pixels of the upper half of `image` (the reference video's area upright) are of the
// strong red that the sample clip of "hiit-01" draws its figure in; nothing else there is red.
int RedPixelsInUpperHalf(const render::RgbaImage& image) {
    int red = 0;
    for (int y = 0; y < image.Height / 2; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const std::uint32_t p = image.At(x, y);
            const int r = static_cast<int>(p >> 24), g = static_cast<int>((p >> 16) & 0xFF), b = static_cast<int>((p >> 8) & 0xFF);
            red += r > 170 && g < 110 && b < 110 ? 1 : 0;
        }
    return red;
}

TEST(DetailAppRun, FromHomeThroughTheDetailPageAndSignInIntoPracticeAndBackHome) {
    service::testing::TempDirectory dir;
    const std::string command = "cd '" + dir.Path() + "' && '" STEPBACK_BINARY "' --headless --set data_dir='" + dir.Path() +
                                "/data' --set camera=synthetic --set local_service=on --set signal_port=0"
                                " --signin detail-runner --set signin_passphrase=practice-pass-1 --script '" +
                                std::string(STEPBACK_CLASSDETAIL_SCRIPTS) + "/catalogue-flow.script' 2>&1";
    const auto run = test::support::RunCommand(command);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const char* keep = std::getenv("STEPBACK_LAYOUT_SHOTS");
    for (const char* shot : {"flow-1-home.png", "flow-2-detail.png", "flow-3-detail-signed-in.png", "flow-4-practice.png",
                             "flow-5-detail-again.png", "flow-6-home.png"}) {
        const fs::path path = fs::path(dir.Path()) / shot;
        ASSERT_TRUE(fs::exists(path)) << shot;
        if (keep && *keep) fs::copy_file(path, fs::path(keep) / (std::string("app-") + shot), fs::copy_options::overwrite_existing);
    }
    // The practice screen's video area shows the clip's picture; the detail page's cover is the
    // same figure, and the page the sign-in came back to shows no practice yet.
    auto read = [&](const char* name) {
        auto image = render::PngWriter::Read((fs::path(dir.Path()) / name).string());
        EXPECT_TRUE(image.Ok()) << name;
        return image.Ok() ? image.Value() : render::RgbaImage{};
    };
    EXPECT_GT(RedPixelsInUpperHalf(read("flow-4-practice.png")), 2000);
    EXPECT_GT(RedPixelsInUpperHalf(read("flow-2-detail.png")), 500);
}

}  // namespace
}  // namespace classdetail::testing
