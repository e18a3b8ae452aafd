#include "service/DataFolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace service {
namespace {

// The pid the holder wrote into the lock file, or "" when it has not written it yet.
std::string HolderPid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return {};
    std::string pid(text, static_cast<size_t>(n));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    for (char c : pid) {
        if (c < '0' || c > '9') return {};
    }
    return pid;
}

}  // namespace

Result<DataFolderLock> DataFolderLock::Acquire(const DataDirectory& data) {
    if (auto root = data.Ensure(); !root) return DataFolderLock(-1, "cannot lock the data folder: " + root.Error());
    const std::string path = data.PathOf(FileName);
    // Close-on-exec: a helper program the app starts must not keep the folder locked after the app
    // itself has ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return DataFolderLock(-1, "cannot open " + path + ": " + std::strerror(errno));
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            const std::string pid = HolderPid(fd);
            ::close(fd);
            return Fail("the data folder " + data.Root() + " is in use by another Stepback" +
                        (pid.empty() ? std::string() : " (pid " + pid + ")"));
        }
        ::close(fd);
        return DataFolderLock(-1, "cannot lock " + path + ": " + std::strerror(error));
    }
    // The pid is only for the message a refused second start prints; the lock itself is the flock,
    // so a pid that cannot be written only leaves that message without it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool noted = ::ftruncate(fd, 0) == 0 &&
                       ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    static_cast<void>(noted);
    return DataFolderLock(fd, {});
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : _fd(other._fd), _problem(std::move(other._problem)) {
    other._fd = -1;
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        if (_fd >= 0) ::close(_fd);
        _fd = other._fd;
        _problem = std::move(other._problem);
        other._fd = -1;
    }
    return *this;
}

DataFolderLock::~DataFolderLock() {
    if (_fd >= 0) ::close(_fd);
}

}  // namespace service
