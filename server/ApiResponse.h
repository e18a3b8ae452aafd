#pragma once
// One HTTP answer as the handlers make it: status, content type, body or a slice of a file, extra
// headers. Helpers build the usual forms: JSON, a JSON string, raw text, and the JSON error
// {"error": "..."} that every failure carries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct FileSlice {
    std::string Path;
    int64_t Offset = 0;
    int64_t Length = 0;
};

struct ApiResponse {
    int Status = 200;
    std::string ContentType;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    // When set, the body is this part of a file instead of Body.
    std::optional<FileSlice> File;

    static ApiResponse Json(std::string json, int status = 200);
    // A JSON string value: "\"liked\"".
    static ApiResponse JsonString(std::string_view text, int status = 200);
    static ApiResponse Text(std::string text, int status = 200);
    static ApiResponse Html(std::string html, int status = 200);
    static ApiResponse Bytes(std::string bytes, std::string contentType);
    static ApiResponse Error(int status, std::string_view message);
    static ApiResponse BadRequest(std::string_view message) { return Error(400, message); }
    static ApiResponse NotFound(std::string_view message) { return Error(404, message); }
    static ApiResponse Unauthorized(std::string_view message);
    static ApiResponse Forbidden(std::string_view message) { return Error(403, message); }
};

}  // namespace server
