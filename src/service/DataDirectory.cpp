/*
 * Resolves names below one root folder and creates folders on demand. Ensure, Documents and Files
 * go through MakeDirectories, directly or by way of Subdirectory, and return the path only once it
 * is known to be a directory. PathOf only joins text, so a caller that is about to write a file
 * calls Ensure first.
 */
#include "service/DataDirectory.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "engine/Assert.h"

namespace service {

// Trailing slashes go so that PathOf adds exactly one; a root of "/" itself is kept.
DataDirectory::DataDirectory(std::string root) : _root(std::move(root)) {
    while (_root.size() > 1 && _root.back() == '/') _root.pop_back();
}

std::string DataDirectory::PathOf(std::string_view name) const {
    ENGINE_ASSERT(!_root.empty(), "DataDirectory used before it was given a root: configure the Store first");
    std::string path = _root;
    path += '/';
    path.append(name);
    return path;
}

Result<void> DataDirectory::MakeDirectories(const std::string& path) {
    if (path.empty()) return Fail("cannot make a directory with an empty path");
    size_t pos = 0;
    // Each pass makes one longer prefix: "/a/b" gives "/a", then "/a/b". Searching from pos + 1
    // skips the leading slash.
    while (true) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail("cannot make directory " + part + ": " + std::strerror(errno));
        if (pos == std::string::npos) break;
    }
    // EEXIST is also what mkdir reports when a plain file has the name, so only this check tells a
    // directory from a file.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Fail("cannot use " + path + " as a directory: it is not one");
    return {};
}

Result<std::string> DataDirectory::Ensure() const {
    if (_root.empty()) return Fail("no data directory is configured");
    auto made = MakeDirectories(_root);
    if (!made) return Fail(made.Error());
    return _root;
}

Result<std::string> DataDirectory::Subdirectory(std::string_view name) const {
    if (_root.empty()) return Fail("no data directory is configured");
    const std::string path = PathOf(name);
    auto made = MakeDirectories(path);
    if (!made) return Fail(made.Error());
    return path;
}

Result<std::string> DataDirectory::Documents() const { return Subdirectory("Documents"); }

Result<std::string> DataDirectory::Files() const { return Subdirectory("File"); }

}  // namespace service
