/*
 * Answers a request for a file by naming a slice of it; no file content is read here. Serve has
 * Resolve turn the requested path into the real path of a regular file, takes its size from stat,
 * and lets ParseRange narrow the slice when a Range header came with the request. The functions
 * keep no state between calls, so each request looks at the file system afresh.
 */
#include "server/MediaFiles.h"

#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cstdlib>

namespace server {
namespace {

// The whole text must be a number: "12a" fails because parsing stops before the end, and a value
// too large for int64_t fails through ec. from_chars accepts a minus sign, hence the separate test
// for negative values.
std::optional<int64_t> Number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

// With a size of 1000, "bytes=0-99" gives {0, 99}, "bytes=-200" gives {800, 999}, "bytes=900-5000"
// gives {900, 999} and "bytes=1000-" gives the unsatisfiable {1, 0}.
std::optional<ByteRange> MediaFiles::ParseRange(std::string_view header, int64_t size) {
    header = Trim(header);
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit)) return std::nullopt;
    std::string_view item = Trim(header.substr(unit.size()));
    if (item.find(',') != std::string_view::npos) return std::nullopt;
    const size_t dash = item.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view first = Trim(item.substr(0, dash));
    const std::string_view last = Trim(item.substr(dash + 1));
    if (first.empty()) {
        // The last N bytes.
        auto suffix = Number(last);
        if (!suffix) return std::nullopt;
        if (*suffix == 0 || size == 0) return ByteRange{1, 0};
        // A suffix longer than the file means all of it: 5000 of 1000 bytes gives {0, 999}.
        return ByteRange{*suffix >= size ? 0 : size - *suffix, size - 1};
    }
    auto start = Number(first);
    if (!start) return std::nullopt;
    int64_t end = size - 1;
    if (!last.empty()) {
        auto parsed = Number(last);
        if (!parsed || *parsed < *start) return std::nullopt;
        end = std::min(*parsed, size - 1);
    }
    // This comes after the check of the last position, so with 1000 bytes "bytes=2000-1500" counts
    // as malformed and is ignored, while "bytes=2000-2500" is unsatisfiable.
    if (*start >= size) return ByteRange{1, 0};
    return ByteRange{*start, end};
}

// The comparison is case-sensitive, so ".MP4" gets the generic type at the end.
std::string_view MediaFiles::ContentType(std::string_view path) {
    auto endsWith = [&](std::string_view suffix) { return path.ends_with(suffix); };
    if (endsWith(".mp4")) return "video/mp4";
    if (endsWith(".jpg") || endsWith(".jpeg")) return "image/jpeg";
    if (endsWith(".png")) return "image/png";
    if (endsWith(".mp3")) return "audio/mpeg";
    if (endsWith(".webm")) return "video/webm";
    if (endsWith(".json")) return "application/json";
    return "application/octet-stream";
}

std::optional<std::string> MediaFiles::Resolve(const std::string& directory, std::string_view relativePath) {
    if (relativePath.empty() || relativePath.size() > 1024) return std::nullopt;
    // Plain segments only: no empty segment, none that begins with a dot (".", "..", and the hidden
    // files that hold the service's own records, such as the sample media's), no backslash or NUL.
    size_t start = 0;
    // The bound is inclusive so that a trailing slash is caught: for "a/" the last pass starts at
    // 2, the size, and finds an empty segment.
    while (start <= relativePath.size()) {
        size_t slash = relativePath.find('/', start);
        if (slash == std::string_view::npos) slash = relativePath.size();
        const std::string_view segment = relativePath.substr(start, slash - start);
        // The explicit length 2 keeps the NUL in the search set; a plain literal would end before
        // it.
        if (segment.empty() || segment.front() == '.' ||
            segment.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
            return std::nullopt;
        start = slash + 1;
    }
    // The directory is resolved too, since the prefix test below compares real paths and would
    // fail if the directory itself were reached through a link. realpath allocates the result,
    // which must be freed.
    char* root = realpath(directory.c_str(), nullptr);
    if (!root) return std::nullopt;
    const std::string rootPath(root);
    free(root);
    const std::string candidate = rootPath + "/" + std::string(relativePath);
    char* real = realpath(candidate.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string realPath(real);
    free(real);
    // A symbolic link may not lead out of the directory.
    if (!realPath.starts_with(rootPath + "/")) return std::nullopt;
    struct stat info {};
    // Directories, pipes and devices exist as paths too, but only a regular file may be served.
    if (stat(realPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return realPath;
}

ApiResponse MediaFiles::Serve(const std::string& directory, std::string_view relativePath, std::string_view range) {
    const auto path = Resolve(directory, relativePath);
    if (!path) return ApiResponse::NotFound("no such file");
    struct stat info {};
    if (stat(path->c_str(), &info) != 0) return ApiResponse::NotFound("no such file");
    const int64_t size = info.st_size;

    ApiResponse response;
    response.ContentType = std::string(ContentType(*path));
    response.Headers.emplace_back("Accept-Ranges", "bytes");
    response.Headers.emplace_back("Cache-Control", "public, max-age=3600");
    FileSlice slice{*path, 0, size};
    if (!range.empty()) {
        if (auto parsed = ParseRange(range, size)) {
            if (parsed->First > parsed->Last) {
                ApiResponse refused = ApiResponse::Error(416, "Range: outside the file");
                refused.Headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
                return refused;
            }
            response.Status = 206;
            slice.Offset = parsed->First;
            // Last is inclusive, so {0, 99} is 100 bytes.
            slice.Length = parsed->Last - parsed->First + 1;
            response.Headers.emplace_back("Content-Range", "bytes " + std::to_string(parsed->First) + "-" +
                                                               std::to_string(parsed->Last) + "/" +
                                                               std::to_string(size));
        }
    }
    response.File = std::move(slice);
    return response;
}

}  // namespace server
