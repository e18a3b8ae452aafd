/*
 * Builds the usual answers by filling in status, content type and body, with each text type
 * declared as UTF-8. JsonString and Error write their JSON first and pass it through Json, and
 * Unauthorized extends Error.
 */
#include "server/ApiResponse.h"

#include "service/JsonWriter.h"

namespace server {

ApiResponse ApiResponse::Json(std::string json, int status) {
    ApiResponse response;
    response.Status = status;
    response.ContentType = "application/json; charset=utf-8";
    response.Body = std::move(json);
    return response;
}

// AppendJsonString adds the quotes and escapes, so plain text goes in.
ApiResponse ApiResponse::JsonString(std::string_view text, int status) {
    std::string json;
    service::AppendJsonString(json, text);
    return Json(std::move(json), status);
}

ApiResponse ApiResponse::Text(std::string text, int status) {
    ApiResponse response;
    response.Status = status;
    response.ContentType = "text/plain; charset=utf-8";
    response.Body = std::move(text);
    return response;
}

ApiResponse ApiResponse::Html(std::string html, int status) {
    ApiResponse response;
    response.Status = status;
    response.ContentType = "text/html; charset=utf-8";
    response.Body = std::move(html);
    return response;
}

// The status keeps its default of 200.
ApiResponse ApiResponse::Bytes(std::string bytes, std::string contentType) {
    ApiResponse response;
    response.ContentType = std::move(contentType);
    response.Body = std::move(bytes);
    return response;
}

// Error(404, "gone") gives {"error":"gone","status":404}; the status in the body repeats the HTTP
// one.
ApiResponse ApiResponse::Error(int status, std::string_view message) {
    std::string json = "{\"error\":";
    service::AppendJsonString(json, message);
    json += ",\"status\":" + std::to_string(status) + "}";
    return Json(std::move(json), status);
}

ApiResponse ApiResponse::Unauthorized(std::string_view message) {
    ApiResponse response = Error(401, message);
    // HTTP requires a 401 answer to name the authentication scheme it expects.
    response.Headers.emplace_back("WWW-Authenticate", "Bearer realm=\"stepback\"");
    return response;
}

}  // namespace server
