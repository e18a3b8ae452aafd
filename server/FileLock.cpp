/*
 * Opens the file and blocks in flock until the exclusive lock is granted; the returned object owns
 * the descriptor, and with it the lock.
 */
#include "server/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace server {

service::Result<FileLock> FileLock::Take(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return service::Fail("cannot open " + path + ": " + std::strerror(errno));
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // The text is taken before close, which may change errno.
        const std::string error = std::strerror(errno);
        ::close(fd);
        return service::Fail("cannot lock " + path + ": " + error);
    }
    return FileLock(fd);
}

// The source keeps -1, so only one object closes the descriptor.
FileLock::FileLock(FileLock&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}

FileLock::~FileLock() {
    if (_fd >= 0) ::close(_fd);  // closing the descriptor releases the lock
}

}  // namespace server
