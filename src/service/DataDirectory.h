#pragma once
// The app's persistent data directory and the folders below it: "Documents" for cached pictures
// and "File" for covers and imported videos. Directories are made when first asked for (owner
// only), so nothing appears on disk before the app needs it.

#include <string>
#include <string_view>

#include "service/Result.h"

namespace service {

class DataDirectory {
public:
    DataDirectory() = default;
    explicit DataDirectory(std::string root);

    const std::string& Root() const { return _root; }
    // Root() + "/" + name, without touching the disk.
    std::string PathOf(std::string_view name) const;

    // Makes the root (and its parents) when missing.
    Result<std::string> Ensure() const;
    // Root/Documents and Root/File, made when missing.
    Result<std::string> Documents() const;
    Result<std::string> Files() const;
    // Root/<name>, made when missing (for other folders such as recordings or the cache).
    Result<std::string> Subdirectory(std::string_view name) const;

    // Makes `path` and its missing parents; an existing directory is fine.
    static Result<void> MakeDirectories(const std::string& path);

private:
    std::string _root;
};

}  // namespace service
