/*
 * Creates folders and files and then sets their modes with an explicit chmod, because creation is
 * subject to the umask. Creation and the tree walk share Chmod, which picks the mode from the kind
 * of entry found on disk. The first failure ends the work, and entries changed before it keep
 * their new modes.
 */
#include "server/FileModes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace server {
namespace {

// Sets the mode of a folder or regular file; links and other kinds are left as they are.
service::Result<void> Chmod(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return service::Fail("cannot read " + path.string() + ": " + std::strerror(errno));
    unsigned mode = 0;
    if (S_ISDIR(info.st_mode)) mode = FileModes::FolderMode;
    else if (S_ISREG(info.st_mode)) mode = FileModes::FileMode;
    else return {};
    // The mask takes in the setuid, setgid and sticky bits: 0644 and 04600 both differ from 0600
    // and are changed.
    if ((info.st_mode & 07777) == mode) return {};
    if (::chmod(path.c_str(), mode) != 0)
        return service::Fail("cannot make " + path.string() + " owner-only: " + std::strerror(errno));
    return {};
}

}  // namespace

service::Result<void> FileModes::MakeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return service::Fail("cannot create " + folder + ": " + ec.message());
    return Chmod(folder);
}

service::Result<void> FileModes::MakeFile(const std::string& file) {
    // This mode counts only when the file is created; Chmod below covers one that already exists.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, FileMode);
    if (fd < 0) return service::Fail("cannot create " + file + ": " + std::strerror(errno));
    ::close(fd);
    return Chmod(file);
}

service::Result<void> FileModes::Narrow(const std::string& root) {
    if (auto done = Chmod(root); !done.Ok()) return done;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::none, ec);
    if (ec) return service::Fail("cannot list " + root + ": " + ec.message());
    for (const auto end = std::filesystem::recursive_directory_iterator(); it != end; it.increment(ec)) {
        if (ec) return service::Fail("cannot list " + root + ": " + ec.message());
        if (auto done = Chmod(it->path()); !done.Ok()) return done;
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops and the error
    // is caught here.
    if (ec) return service::Fail("cannot list " + root + ": " + ec.message());
    return {};
}

}  // namespace server
