#pragma once
// A short sound: a name and the file it is played from, and its length when known.

#include <string>

namespace engine {

struct AudioClip {
    std::string Name;
    std::string Path;
    double Length = 0;  // seconds; 0 when unknown
    bool IsEmpty() const { return Path.empty(); }
};

}  // namespace engine
