#pragma once
// Files served from a directory with byte ranges, as players seek over HTTP: the path is checked
// to stay inside the directory (no "..", no escaping symbolic links, no hidden names), and one "Range: bytes=..."
// item answers 206 with that part, an unsatisfiable one 416. Several ranges in one header are
// answered with the whole file (200), as RFC 9110 allows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/ApiResponse.h"

namespace server {

struct ByteRange {
    int64_t First = 0;
    int64_t Last = 0;  // inclusive
};

class MediaFiles {
public:
    // The answer for `relativePath` (decoded, without a leading slash) under `directory`.
    static ApiResponse Serve(const std::string& directory, std::string_view relativePath, std::string_view range);

    // Nullopt: no usable single range (serve the whole file). First > Last: unsatisfiable.
    static std::optional<ByteRange> ParseRange(std::string_view header, int64_t size);
    static std::string_view ContentType(std::string_view path);
    // The real path of the file if it exists inside `directory`.
    static std::optional<std::string> Resolve(const std::string& directory, std::string_view relativePath);
};

}  // namespace server
