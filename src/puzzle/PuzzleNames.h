#pragma once
// The names the puzzle's nodes are found by: the mirror's handles, the flower the ray looks for,
// the prefix every mirror's name begins with, the screen's other nodes, and the collision layers of
// the ray and the handles.

#include <cstdint>

namespace puzzle::PuzzleNames {

inline constexpr const char* Start = "Start";
inline constexpr const char* End = "End";
inline constexpr const char* MirrorLinePrefix = "MirrorLine";
inline constexpr const char* Flower = "Flower";
inline constexpr const char* Circle = "Circle";
inline constexpr const char* Bloom = "Bloom";

// The screen's nodes, as scripts and tests find them.
inline constexpr const char* World = "World";
inline constexpr const char* SourceLight = "SourceLight";
inline constexpr const char* LineRendererObj = "LineRendererObj";
inline constexpr const char* RayGlow = "RayGlow";
inline constexpr const char* MirrorLineContainer = "MirrorLineContainer";
inline constexpr const char* Background = "Background";
inline constexpr const char* Layout = "Layout";
inline constexpr const char* Top = "Top";
inline constexpr const char* Back = "Back";
inline constexpr const char* Title = "Title";
inline constexpr const char* LevelText = "LevelText";
inline constexpr const char* PlayArea = "PlayArea";
inline constexpr const char* BloomedNotice = "BloomedNotice";
inline constexpr const char* Bottom = "Bottom";
inline constexpr const char* Hint = "Hint";
inline constexpr const char* Buttons = "Buttons";
inline constexpr const char* PreviousBtn = "PreviousBtn";
inline constexpr const char* LoadBtn = "LoadBtn";
inline constexpr const char* NextBtn = "NextBtn";
inline constexpr const char* ServiceBtn = "ServiceBtn";

// The ray meets mirrors and the flower on one layer; the handles, which only touches find, have
// their own, so the ray passes through them.
inline constexpr int RayLayer = 8;
inline constexpr int HandleLayer = 9;
inline constexpr std::uint32_t RayMask = 1u << RayLayer;

}  // namespace puzzle::PuzzleNames
