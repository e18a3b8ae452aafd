#pragma once
// The names the puzzle's nodes are found by: the mirror's handles, the flower the ray looks for,
// the prefix every mirror's name begins with, and the collision layers of the ray and the handles.

#include <cstdint>

namespace puzzle::PuzzleNames {

inline constexpr const char* Start = "Start";
inline constexpr const char* End = "End";
inline constexpr const char* MirrorLinePrefix = "MirrorLine";
inline constexpr const char* Flower = "Flower";
inline constexpr const char* Circle = "Circle";
inline constexpr const char* Bloom = "Bloom";

// The ray meets mirrors and the flower on one layer; the handles, which only touches find, have
// their own, so the ray passes through them.
inline constexpr int RayLayer = 8;
inline constexpr int HandleLayer = 9;
inline constexpr std::uint32_t RayMask = 1u << RayLayer;

}  // namespace puzzle::PuzzleNames
