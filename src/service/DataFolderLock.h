#pragma once
// The app's claim on its data folder: a lock file ("stepback.lock") in the folder, held with flock
// for as long as the process lives, so that a second app started on the same folder is refused
// instead of overwriting the first one's records. The kernel drops the lock when the process ends,
// crash or not, so a lock file left behind never keeps the next start from taking it.

#include <string>
#include <utility>

#include "service/DataDirectory.h"
#include "service/Result.h"

namespace service {

class DataFolderLock {
public:
    static constexpr const char* FileName = "stepback.lock";

    // Takes the lock of `data`, making the folder when it is missing. Fails only when another
    // process holds the lock; the message names the folder and, when the lock file says, that
    // process's pid. When the lock cannot be taken at all (the folder cannot be made or written, the
    // file system has no locks) the result holds nothing and says why in Problem(): the app still
    // runs then, as it does when it cannot save its data.
    static Result<DataFolderLock> Acquire(const DataDirectory& data);

    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    // Releases the lock; the file stays, since removing it could part a later starter's lock from
    // the name the next one opens.
    ~DataFolderLock();

    bool Held() const { return _fd >= 0; }
    // Why the lock could not be taken; empty while it is held.
    const std::string& Problem() const { return _problem; }

private:
    DataFolderLock(int fd, std::string problem) : _fd(fd), _problem(std::move(problem)) {}

    int _fd = -1;
    std::string _problem;
};

}  // namespace service
