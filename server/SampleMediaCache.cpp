#include "server/SampleMediaCache.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/Log.h"
#include "server/FileLock.h"
#include "server/media/SampleMedia.h"

namespace server {

namespace fs = std::filesystem;

namespace {

// `from` under the name `to`: linked, or copied when linking is refused (another file system).
service::Result<void> Put(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (!ec) return {};
    // A copy goes under a temporary name first, so a cut-off copy is never taken for the file.
    const fs::path partial = to.parent_path() / ("." + to.filename().string() + ".copying");
    if (!fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(partial);
        return service::Fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
    }
    fs::rename(partial, to, ec);
    if (ec) return service::Fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
    return {};
}

}  // namespace

std::optional<std::string> SampleMediaCache::Chosen(const std::string& configured) {
    if (!configured.empty()) return configured;
    const char* folder = std::getenv(Variable);
    if (!folder || !*folder) return std::nullopt;
    return std::string(folder);
}

service::Result<void> SampleMediaCache::Fill(const std::string& cacheDir, const std::string& mediaDir,
                                             const SeedCatalogue& seed) {
    // A media directory that was made before keeps what it has: only a fresh one is filled.
    if (fs::exists(fs::path(mediaDir) / SampleMedia::ManifestName)) return {};
    std::error_code ec;
    fs::create_directories(cacheDir, ec);
    if (ec) return service::Fail("sample media cache " + cacheDir + ": " + ec.message());
    // Held until every file is in place, so that no other maker replaces one meanwhile.
    auto lock = FileLock::Take(cacheDir + "/.making");
    if (!lock.Ok()) return service::Fail("sample media cache: " + lock.Error());
    auto made = SampleMedia::Ensure(cacheDir, seed);
    if (!made.Ok()) return service::Fail("sample media cache " + cacheDir + ": " + made.Error());
    for (const SampleFile& file : SampleMedia::Plan(seed))
        if (auto put = Put(fs::path(cacheDir) / file.Name, fs::path(mediaDir) / file.Name); !put.Ok()) return put;
    // The manifest last: with it the directory counts as made.
    const fs::path manifest = fs::path(mediaDir) / SampleMedia::ManifestName;
    const fs::path partial = fs::path(mediaDir) / (std::string(SampleMedia::ManifestName) + ".copying");
    if (!fs::copy_file(fs::path(cacheDir) / SampleMedia::ManifestName, partial, fs::copy_options::overwrite_existing,
                       ec))
        return service::Fail("sample media cache: cannot copy the manifest: " + ec.message());
    fs::rename(partial, manifest, ec);
    if (ec) return service::Fail("sample media cache: cannot copy the manifest: " + ec.message());
    engine::Log::Info("Took the sample media from the cache in " + cacheDir);
    return {};
}

}  // namespace server
