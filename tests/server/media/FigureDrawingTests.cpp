#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "server/media/FigureDrawing.h"

namespace {

using server::FigureDrawing;

constexpr int Width = 320;
constexpr int Height = 180;
constexpr uint32_t Figure = 0xFFFFFFFFu;      // luma 235
constexpr uint32_t Background = 0xFF000000u;  // luma 16

std::vector<uint8_t> Frame(double seconds, uint8_t fill = 0x55) {
    std::vector<uint8_t> frame(FigureDrawing::I420Size(Width, Height), fill);
    FigureDrawing::DrawI420(frame.data(), Width, Height, seconds, Figure, Background);
    return frame;
}

uint8_t Luma(const std::vector<uint8_t>& frame, double x, double y) {
    return frame[static_cast<size_t>(std::lround(y)) * Width + static_cast<size_t>(std::lround(x))];
}

TEST(FigureDrawing, JumpsOpenAndClosedOnTheBeat) {
    EXPECT_NEAR(FigureDrawing::Openness(0.0), 0.0, 1e-9);
    EXPECT_NEAR(FigureDrawing::Openness(FigureDrawing::SecondsPerJack / 2), 1.0, 1e-9);
    EXPECT_NEAR(FigureDrawing::Openness(FigureDrawing::SecondsPerJack), 0.0, 1e-9);

    const std::vector<uint8_t> closed = Frame(0.0);
    const std::vector<uint8_t> open = Frame(FigureDrawing::SecondsPerJack / 2);
    // Figure units as the drawing lays them out: the head above the frame's middle, a raised
    // hand up and to the side of it.
    const double unit = Height * 0.55;
    const double ground = Height / 2.0 + unit * 0.56;
    const double headY = ground - 0.96 * unit;
    const double handX = Width / 2.0 + 0.34 * unit, handY = ground - 1.12 * unit;
    EXPECT_EQ(Luma(closed, Width / 2.0, headY), 235);
    EXPECT_EQ(Luma(open, Width / 2.0, headY), 235);
    EXPECT_EQ(Luma(open, handX, handY), 235);
    EXPECT_EQ(Luma(closed, handX, handY), 16);
    EXPECT_EQ(Luma(closed, 0, 0), 16);
    // Every byte of every plane is written: what was in the buffer before does not show.
    EXPECT_EQ(Frame(0.0, 0x00), Frame(0.0, 0xFF));
    // White and black carry no colour.
    EXPECT_EQ(closed[Width * Height], 128);
    // Between the two poses every frame is different: the figure moves all the time.
    EXPECT_NE(Frame(0.1), Frame(0.2));
    EXPECT_EQ(Frame(0.3), Frame(0.3 + FigureDrawing::SecondsPerJack));
}

TEST(FigureDrawing, PortraitAndTinyFramesStayInside) {
    for (auto [w, h] : {std::pair{720, 1280}, std::pair{16, 16}, std::pair{2, 2}}) {
        std::vector<uint8_t> frame(FigureDrawing::I420Size(w, h) + 16, 0xAB);
        FigureDrawing::DrawI420(frame.data(), w, h, 0.25, Figure, Background);
        // Nothing is written past the frame's end.
        for (size_t i = FigureDrawing::I420Size(w, h); i < frame.size(); ++i) EXPECT_EQ(frame[i], 0xAB) << w;
    }
}

}  // namespace
