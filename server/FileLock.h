#pragma once
// An exclusive lock on a file, held while the object lives: several service instances sharing one
// media directory use it so that only one of them makes the sample media while the others wait
// and then find the files made. flock(2), which local file systems and NFS v4 honour.

#include <string>

#include "service/Result.h"

namespace server {

class FileLock {
public:
    // Waits until the lock on `path` (made when missing, mode 0600) is this process's.
    static service::Result<FileLock> Take(const std::string& path);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : _fd(fd) {}
    int _fd;
};

}  // namespace server
