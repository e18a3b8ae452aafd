/*
 * Writes small pictures to PNG files and reads them back, expecting the same size and bytes, and
 * checks that bad paths, wrong buffer sizes and files that are not PNG come back as errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "render/PngWriter.h"

namespace {

TEST(PngWriter, WritesAndReadsBackExactPixels) {
    render::RgbaImage image;
    image.Width = 3;
    image.Height = 2;
    // Six pixels of four bytes, row by row. Partly and fully transparent ones are included, so
    // colours must survive unchanged by their alpha.
    image.Pixels = {255, 0, 0, 255,  0, 255, 0, 255,  0, 0, 255, 255,
                    10, 20, 30, 40,  0, 0, 0, 0,      255, 255, 255, 128};
    const auto path = (std::filesystem::temp_directory_path() / "stepback-png-test.png").string();
    auto written = render::PngWriter::Write(path, image);
    ASSERT_TRUE(written.Ok()) << written.Error();
    // No file with the .part suffix may remain beside the finished picture.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    auto read = render::PngWriter::Read(path);
    ASSERT_TRUE(read.Ok()) << read.Error();
    EXPECT_EQ(read.Value().Width, 3);
    EXPECT_EQ(read.Value().Height, 2);
    EXPECT_EQ(read.Value().Pixels, image.Pixels);
    // Packed with red in the highest byte and alpha in the lowest.
    EXPECT_EQ(read.Value().At(2, 0), 0x0000FFFFu);
    std::filesystem::remove(path);
}

TEST(PngWriter, ReportsFailuresWithoutLeavingFiles) {
    render::RgbaImage image;
    image.Width = 1;
    image.Height = 1;
    image.Pixels = {1, 2, 3, 4};
    auto missingFolder = render::PngWriter::Write("/nonexistent-folder/x.png", image);
    EXPECT_FALSE(missingFolder.Ok());
    EXPECT_NE(missingFolder.Error().find("/nonexistent-folder/x.png"), std::string::npos);

    // Three bytes remain where 1 x 1 x 4 are needed, so the write must be refused.
    image.Pixels.pop_back();
    EXPECT_FALSE(render::PngWriter::Write("/tmp/stepback-bad-size.png", image).Ok());

    const auto garbage = (std::filesystem::temp_directory_path() / "stepback-not-a.png").string();
    std::ofstream(garbage) << "not a png";
    EXPECT_FALSE(render::PngWriter::Read(garbage).Ok());
    std::filesystem::remove(garbage);
}

}  // namespace
