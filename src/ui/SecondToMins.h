#pragma once
// A video's length on its card: whole seconds as two-digit minutes, ":" and two-digit seconds
// ("05:07"); minutes are not capped at 59 ("125:00"), and a negative length reads "00:00".

#include <cstdint>
#include <string>

namespace ui {

class SecondToMins {
public:
    static std::string Format(std::int64_t seconds);
};

}  // namespace ui
