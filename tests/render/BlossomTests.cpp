// The drawn flower checked by pixels: a closed bud is small and green, the open flower spreads its
// petals in their colour over a wider disc, and half open lies between.
#include "RenderFixture.h"
#include "engine/Blossom.h"

namespace rendertest {
namespace {

struct Cover {
    int Petal = 0;  // pixels mostly of the petal colour's red-pink
    int Any = 0;    // pixels not of the background
};

Cover Measure(const render::RgbaImage& image) {
    Cover cover;
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const std::uint32_t rgba = image.At(x, y);
            const int r = static_cast<int>(rgba >> 24), g = static_cast<int>((rgba >> 16) & 255);
            const int b = static_cast<int>((rgba >> 8) & 255);
            if (r == 0 && g == 0 && b == 0) continue;
            ++cover.Any;
            if (r > 180 && r > g + 60 && b > 80) ++cover.Petal;
        }
    }
    return cover;
}

TEST_F(RenderFixture, AFlowerOpensFromABudToSpreadPetals) {
    Load("Flower", [](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, engine::Color::Black());
        engine::Node& flower = Place(canvas, "Flower", 100, 50, 0, 0);
        auto& blossom = flower.AddComponent<engine::Blossom>();
        blossom.SetRadius(40);
    });
    auto& blossom = Find("Flower", "Canvas/Flower")->Get<engine::Blossom>();
    Cover seen[3];
    const float openness[3] = {0, 0.5f, 1};
    for (int i = 0; i < 3; ++i) {
        blossom.SetOpenness(openness[i]);
        Frame();
        seen[i] = Measure(Pixels());
    }
    EXPECT_GT(seen[0].Any, 200);       // a bud is drawn
    EXPECT_LT(seen[0].Petal, 20);      // in its own colour, not the petals'
    EXPECT_GT(seen[1].Any, seen[0].Any);
    EXPECT_GT(seen[2].Any, seen[1].Any);
    EXPECT_GT(seen[2].Petal, 1500);    // open: a wide ring of petals
    EXPECT_GT(seen[2].Petal, seen[1].Petal);
    // Everything stays within the flower's radius and its glow around the centre.
    const render::RgbaImage open = Pixels();
    EXPECT_EQ(open.At(2, 2) >> 8, 0u);
    EXPECT_EQ(open.At(197, 97) >> 8, 0u);
}

}  // namespace
}  // namespace rendertest
