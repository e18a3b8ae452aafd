#pragma once
// Reads the puzzle's level files: one JSON object per file, read with the app's record reader,
// members as in LevelData (vectors {"x","y","z"}, the rotation {"x","y","z","w"}). A bad level is
// refused as a whole with an error that names the file and the member; a folder of levels is read
// in file-name order, leaving out (and reporting) the files that are bad.
//
//   auto levels = puzzle::LevelFile::ReadFolder("assets/puzzle");
//   for (const auto& error : levels.Errors) engine::Log::Error(error);

#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"
#include "puzzle/LevelData.h"

namespace puzzle {

class LevelFile {
public:
    struct Folder {
        std::vector<LevelData> Levels;
        std::vector<std::string> Errors;
    };

    // `fileName` only names the level in messages.
    static engine::Result<LevelData> Parse(std::string_view text, const std::string& fileName);
    static engine::Result<LevelData> Read(const std::string& path);
    // Every "*.json" file of the folder, in file-name order.
    static Folder ReadFolder(const std::string& folder);
};

}  // namespace puzzle
