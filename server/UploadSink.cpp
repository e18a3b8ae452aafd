#include "server/UploadSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/Log.h"
#include "server/FileModes.h"
#include "server/Secrets.h"

namespace server {
namespace {

Refusal CannotStore() { return Refusal{500, "cannot store the upload"}; }

// No upload runs this long (the listener drops a body slower than its minimum rate well before).
constexpr auto kStaleAfter = std::chrono::hours(24);

// Removes temporary files that a crash (or a kill) left in `folder` in the middle of an upload:
// nothing else would ever take them away, and their names keep them out of every listing.
void RemoveLeftovers(const std::string& folder, std::string_view prefix) {
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !entry.is_regular_file(ec)) continue;
        const auto modified = entry.last_write_time(ec);
        if (!ec && now - modified > kStaleAfter) std::filesystem::remove(entry.path(), ec);
    }
}

// Makes a rename in `folder` survive a crash: the folder's entry list is flushed too.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

// The reader calls Begin and Write from inside Append, on the thread that feeds this sink.
UploadSink::UploadSink(std::string folder, std::string_view contentType)
    : _folder(std::move(folder)),
      _reader(contentType,
              MultipartReader::StreamedPart{
                  "file", [this](const std::string&) { return Open(); },
                  [this](std::string_view bytes) { return Write(bytes); }},
              {"id"}, MultipartReader::Limits{}) {}

UploadSink::~UploadSink() { Discard(); }

std::string_view UploadSink::Id() const { return _reader.Field("id").value_or(std::string_view()); }

Outcome<Done> UploadSink::Open() {
    if (!FileModes::MakeFolder(_folder).Ok()) return CannotStore();
    RemoveLeftovers(_folder, TemporaryPrefix);
    // A random name, made exclusively: two uploads of the same id at once each get their own file,
    // and a link planted under the name is not followed.
    for (int attempt = 0; attempt < 4 && _fd < 0; ++attempt) {
        const std::string path = _folder + "/" + std::string(TemporaryPrefix) + Secrets::NewId() + ".part";
        _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileModes::FileMode);
        if (_fd >= 0) _temporary = path;
        else if (errno != EEXIST) break;
    }
    if (_fd < 0) {
        engine::Log::Error("Cannot create a temporary file for an upload");
        return CannotStore();
    }
    return Done{};
}

Outcome<Done> UploadSink::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            engine::Log::Error("Cannot write an upload to its temporary file");
            return CannotStore();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        _bytes += n;
    }
    return Done{};
}

Outcome<Done> UploadSink::Append(std::string_view bytes) {
    auto appended = _reader.Append(bytes);
    if (!appended.Ok()) Discard();
    return appended;
}

Outcome<Done> UploadSink::Finish() {
    auto finished = _reader.Finish();
    if (!finished.Ok()) {
        Discard();
        return finished;
    }
    const bool synced = ::fsync(_fd) == 0;
    const bool closed = ::close(_fd) == 0;
    _fd = -1;
    if (!synced || !closed) {
        Discard();
        return CannotStore();
    }
    _finished = true;
    return Done{};
}

Outcome<Done> UploadSink::Commit(const std::string& name) {
    if (!_finished || _temporary.empty()) return CannotStore();
    const std::string target = _folder + "/" + name;
    if (std::rename(_temporary.c_str(), target.c_str()) != 0) {
        Discard();
        return CannotStore();
    }
    _temporary.clear();
    // The bytes are durable already; only the new name might not survive a crash now.
    if (!SyncFolder(_folder)) engine::Log::Warning("Cannot flush an upload folder after a rename");
    return Done{};
}

void UploadSink::Discard() {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    if (!_temporary.empty()) {
        ::unlink(_temporary.c_str());
        _temporary.clear();
    }
    _finished = false;
}

}  // namespace server
