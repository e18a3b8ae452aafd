#include "service/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {
namespace {

AtomicFile::FaultHook& Hook() {
    static AtomicFile::FaultHook hook;
    return hook;
}

int InjectedFault(AtomicWriteStep step) { return Hook() ? Hook()(step) : 0; }

std::string Describe(const std::string& path, const char* what, int error) {
    return "cannot write " + path + ": " + what + " failed (" + std::strerror(error) + ")";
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

}  // namespace

void AtomicFile::SetFaultHookForTests(FaultHook hook) { Hook() = std::move(hook); }

Result<void> AtomicFile::Write(const std::string& path, std::string_view content) {
    std::string temp = path + ".tmp-XXXXXX";
    int error = InjectedFault(AtomicWriteStep::Create);
    int fd = -1;
    if (error == 0) {
        fd = ::mkstemp(temp.data());
        if (fd < 0) error = errno;
    }
    if (fd < 0) return Fail(Describe(path, "creating a temporary file", error));
    // mkstemp made the file readable by the owner only, right for a file that holds a token.
    // From here on every failure removes the temporary file and leaves `path` untouched.
    auto abandon = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(Describe(path, what, err));
    };
    error = InjectedFault(AtomicWriteStep::Write);
    if (error != 0) {
        int ignored = 0;
        WriteAll(fd, content.data(), content.size() / 2, ignored);
        return abandon("writing", error);
    }
    if (!WriteAll(fd, content.data(), content.size(), error)) return abandon("writing", error);
    error = InjectedFault(AtomicWriteStep::Sync);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error != 0) return abandon("flushing to disk", error);
    if (::close(fd) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        return Fail(Describe(path, "closing", error));
    }
    error = InjectedFault(AtomicWriteStep::Rename);
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return Fail(Describe(path, "replacing the old file", error));
    }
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
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!entry.is_regular_file(error)) continue;
        if (fs::remove(entry.path(), error)) ++removed;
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
