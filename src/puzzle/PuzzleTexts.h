#pragma once
// What the puzzle screen says, in one place.

#include <string>

namespace puzzle::PuzzleTexts {

inline constexpr const char* Title = "光与镜";
inline constexpr const char* Hint = "拖动镜子或它的两端，在空白处点两下画一面新镜子";
inline constexpr const char* Bloomed = "花开了！";
inline constexpr const char* Previous = "上一关";
inline constexpr const char* Restart = "重来";
inline constexpr const char* Next = "下一关";
inline constexpr const char* Service = "后台服务";
inline constexpr const char* NoLevels = "没有可玩的关卡";

// "第 3 关 / 5".
inline std::string LevelCaption(int number, int count) {
    return "第 " + std::to_string(number) + " 关 / " + std::to_string(count);
}

}  // namespace puzzle::PuzzleTexts
