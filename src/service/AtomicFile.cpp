#include "service/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {
namespace {

AtomicFile::FaultHook& Hook() {
    static AtomicFile::FaultHook hook;
    return hook;
}

int InjectedFault(AtomicWriteStep step) { return Hook() ? Hook()(step) : 0; }

// How often a write makes a new temporary file when other processes' clean-ups keep taking the
// one it just made; each time needs a clean-up to run in the instant between two system calls.
constexpr int CreateAttempts = 5;

std::string Describe(const std::string& path, const char* what, const std::string& reason) {
    return "cannot write " + path + ": " + what + " failed (" + reason + ")";
}

std::string Describe(const std::string& path, const char* what, int error) {
    return Describe(path, what, std::string(std::strerror(error)));
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The writer's pid and a count of its writes make every temporary name unique to one write of
// one process even before mkstemp adds its random part, and tell whoever finds a leftover which
// process left it. A forked child goes on counting from its parent's count under its own pid.
std::string TemporaryPattern(const std::string& path) {
    static std::atomic<unsigned long> writes{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++writes) + "-XXXXXX";
}

// 0, or why flock failed.
int LockFile(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Whether `name` still leads to the file open as `fd` (not removed, not replaced).
bool StillNamed(int fd, const std::string& name) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Makes and locks a new temporary file for `path`; the lock is what tells other processes'
// clean-ups that the file is being written. Between mkstemp and flock the new file is not locked
// yet, so a clean-up may take it in that instant; the name then no longer leads to the file and a
// fresh one is made. Returns the descriptor, or -1 with `failure` set.
int CreateTemporary(const std::string& path, std::string& temp, std::string& failure) {
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        temp = TemporaryPattern(path);
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            failure = std::strerror(errno);
            return -1;
        }
        // A file system without locks (some network mounts) cannot protect the write, but it can
        // still be made; clean-ups cannot lock such a file either and so leave it alone.
        if (LockFile(fd, LOCK_EX) != 0) return fd;
        if (StillNamed(fd, temp)) return fd;
        ::close(fd);
    }
    failure = "another process's clean-up removed the new temporary file " + std::to_string(CreateAttempts) +
              " times in a row";
    return -1;
}

// Whether the process whose pid a temporary name carries may still be writing it: this process,
// or any process still running here. Between mkstemp and flock a writer's new file is not locked
// yet, and on a busy machine a clean-up can take it in that instant time after time; the pid
// keeps a live writer's file. A name without a pid (earlier versions) is left to the lock alone.
bool WriterMayBeAlive(std::string_view rest) {
    const size_t dash = rest.find('-');
    if (rest.size() == 6 || dash == std::string_view::npos || dash == 0) return false;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 4194304) return false;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0) return false;
    if (pid == static_cast<long>(::getpid())) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes the temporary file `name` when no process holds its lock, while holding the lock itself
// (so that its writer cannot be half-way through a rename) and only when the name still leads to
// the file it locked.
bool RemoveUnheld(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool removed = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockFile(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(fd, name))
        removed = ::unlink(name.c_str()) == 0;
    ::close(fd);
    return removed;
}

// "<pid>-<n>-" + six characters, or six characters alone as earlier versions named them.
bool IsTemporarySuffix(std::string_view rest) {
    if (rest.size() == 6) return true;
    size_t at = 0;
    for (int number = 0; number < 2; ++number) {
        const size_t start = at;
        while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9') ++at;
        if (at == start || at >= rest.size() || rest[at] != '-') return false;
        ++at;
    }
    return rest.size() - at == 6;
}

}  // namespace

void AtomicFile::SetFaultHookForTests(FaultHook hook) { Hook() = std::move(hook); }

Result<void> AtomicFile::Write(const std::string& path, std::string_view content) {
    if (const int injected = InjectedFault(AtomicWriteStep::Create); injected != 0)
        return Fail(Describe(path, "creating a temporary file", injected));
    std::string temp;
    std::string failure;
    const int fd = CreateTemporary(path, temp, failure);
    if (fd < 0) return Fail(Describe(path, "creating a temporary file", failure));
    // mkstemp made the file readable by the owner only, right for a file that holds a token.
    // From here on every failure removes the temporary file and leaves `path` untouched.
    auto abandon = [&](const char* what, int err) {
        ::unlink(temp.c_str());
        ::close(fd);
        return Fail(Describe(path, what, err));
    };
    int error = InjectedFault(AtomicWriteStep::Write);
    if (error != 0) {
        int ignored = 0;
        WriteAll(fd, content.data(), content.size() / 2, ignored);
        return abandon("writing", error);
    }
    if (!WriteAll(fd, content.data(), content.size(), error)) return abandon("writing", error);
    error = InjectedFault(AtomicWriteStep::Sync);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error != 0) return abandon("flushing to disk", error);
    // The rename happens while the lock is still held, so that no clean-up can take the finished
    // file between the last write and the rename.
    error = InjectedFault(AtomicWriteStep::Rename);
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) return abandon("replacing the old file", error);
    // fsync has put the content on disk and readers already see it, so what close says changes
    // nothing any more.
    ::close(fd);
    // Make the rename itself durable; a failure here changes nothing about what readers see.
    const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

int AtomicFile::RemoveLeftovers(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".tmp-";
    std::error_code error;
    fs::directory_iterator entries(target.has_parent_path() ? target.parent_path() : fs::path("."), error);
    if (error) return 0;
    int removed = 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        if (!IsTemporarySuffix(rest) || WriterMayBeAlive(rest)) continue;
        if (RemoveUnheld(entry.path().string())) ++removed;
    }
    return removed;
}

Result<std::string> AtomicFile::Read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("cannot read " + path + ": " + std::strerror(errno));
    std::string out;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return Fail("cannot read " + path + ": " + std::strerror(error));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool AtomicFile::Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

Result<std::string> AtomicFile::MoveAside(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path + ".corrupt-" + stamp;
    std::string target = base;
    for (int n = 1; Exists(target) && n < 1000; ++n) target = base + "-" + std::to_string(n);
    if (::rename(path.c_str(), target.c_str()) != 0) return Fail(std::strerror(errno));
    return target;
}

}  // namespace service
