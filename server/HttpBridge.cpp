/*
 * Answers libsoup requests through a dispatch function. The early handler sees only the headers
 * and refuses a body whose declared length is too big; for a chunked body it connects a check that
 * can refuse later. Otherwise the second handler runs with the whole body: ReadRequest copies the
 * message into an ApiRequest, the dispatch function answers it, and WriteResponse fills the
 * message. The callbacks hold plain pointers to the bridge and its limits, so the bridge must stay
 * in place while requests can arrive.
 */
#include "server/HttpBridge.h"

#include <libsoup/soup.h>

#include <cstring>
#include <string>

#include "engine/Log.h"
#include "server/FormCodec.h"

namespace server {
namespace {

bool IsUploadPath(const char* path) { return path && g_ascii_strcasecmp(path, "/Upload") == 0; }

// A Host header we are willing to put into the addresses of an answer: a name or address with an
// optional port, nothing else.
std::string CheckedHost(const char* host) {
    if (!host) return {};
    const size_t length = std::strlen(host);
    // A bad value is dropped whole, not trimmed: "[::1]:8080" passes, "host/x" gives an empty
    // string.
    if (length == 0 || length > 255) return {};
    for (size_t i = 0; i < length; ++i) {
        const char c = host[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return {};
    }
    return host;
}

void OnOversizedChunk(SoupServerMessage* message, GBytes*, gpointer limitPointer) {
    // Called by libsoup on the server's thread while a body without Content-Length arrives.
    const auto limit = *static_cast<const int64_t*>(limitPointer);
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    // The length is the total collected so far; a body of exactly the limit still passes.
    if (body->length <= limit) return;
    // Later chunks must not answer a second time. The match is on function and data, so this has
    // to be the pointer given at connect.
    g_signal_handlers_disconnect_by_func(message, reinterpret_cast<gpointer>(OnOversizedChunk), limitPointer);
    soup_message_body_set_accumulate(body, FALSE);
    HttpBridge::WriteResponse(message, ApiResponse::Error(413, "body: larger than this endpoint accepts"));
}

}  // namespace

HttpBridge::HttpBridge(SoupServer* server, const char* path, BodyLimits limits, Dispatch dispatch)
    : _limits(limits), _dispatch(std::move(dispatch)) {
    // Called by libsoup on the server's thread once a request's headers are in, before its body.
    auto early = [](SoupServer*, SoupServerMessage* message, const char* requestPath, GHashTable*, gpointer self) {
        auto* bridge = static_cast<HttpBridge*>(self);
        // A pointer and not a copy, since it becomes the data of the chunk signal and must outlive
        // this call. The path alone decides, whatever the method.
        const int64_t* limit = IsUploadPath(requestPath) ? &bridge->_limits.UploadBytes : &bridge->_limits.OtherBytes;
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
            soup_message_headers_get_content_length(headers) > *limit) {
            soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
            WriteResponse(message, ApiResponse::Error(413, "body: larger than this endpoint accepts"));
            // The refused body may still be on its way, so the connection is not kept for another
            // request.
            soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection", "close");
            return;
        }
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CHUNKED)
            g_signal_connect(message, "got-chunk", G_CALLBACK(OnOversizedChunk), const_cast<int64_t*>(limit));
    };
    // Called by libsoup on the server's thread when the whole request is in.
    auto handle = [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
        auto* bridge = static_cast<HttpBridge*>(self);
        ApiRequest request = ReadRequest(message);
        // ReadRequest fills in the method last, so an empty one means it gave up early.
        if (request.Method.empty()) {
            WriteResponse(message, ApiResponse::BadRequest("path or query: broken percent-encoding"));
            return;
        }
        ApiResponse response = bridge->_dispatch(request);
        // The path carries no query, so no code or token reaches the log.
        if (response.Status >= 500)
            engine::Log::Error(request.Method + " " + request.Path + " answered " + std::to_string(response.Status) +
                               ": " + response.Body);
        WriteResponse(message, std::move(response));
    };
    // libsoup skips the second handler once a status is set, so a request refused early does not
    // reach the dispatch function.
    soup_server_add_early_handler(server, path, early, this, nullptr);
    soup_server_add_handler(server, path, handle, this, nullptr);
}

ApiRequest HttpBridge::ReadRequest(SoupServerMessage* message) {
    ApiRequest request;
    GUri* uri = soup_server_message_get_uri(message);
    const char* rawPath = g_uri_get_path(uri);
    // An escaped "/" would let one path be spelled two ways: refuse it with the other broken ones.
    auto path = FormCodec::Unescape(rawPath ? rawPath : "/", false);
    // The raw path is searched because decoding hides the difference: "/a%2Fb" and "/a/b" both
    // come out as "/a/b". Hex digits may be in either case, hence two searches.
    if (!path || path->find('\0') != std::string::npos || (rawPath && std::strstr(rawPath, "%2F")) ||
        (rawPath && std::strstr(rawPath, "%2f")))
        return request;
    request.Path = std::move(*path);
    if (const char* query = g_uri_get_query(uri)) {
        auto items = FormCodec::Decode(query, &request.BareQueryItems);
        if (!items) return request;
        request.Query = std::move(*items);
    }
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    auto header = [&](const char* name) {
        const char* value = soup_message_headers_get_one(headers, name);
        return std::string(value ? value : "");
    };
    request.Authorization = header("Authorization");
    request.Range = header("Range");
    request.ContentType = header("Content-Type");
    request.Host = CheckedHost(soup_message_headers_get_one(headers, "Host"));
    // The handlers answer ranges themselves; libsoup must not cut the answer again.
    soup_message_headers_remove(headers, "Range");
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body && body->length > 0) {
        // Flattening joins the chunks into one block and returns a reference that has to be
        // released; the request keeps its own copy.
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        request.Body.assign(data, size);
        g_bytes_unref(bytes);
    }
    // Other socket kinds have no IP address to test and leave FromLoopback at its default.
    if (GSocketAddress* remote = soup_server_message_get_remote_address(message); G_IS_INET_SOCKET_ADDRESS(remote))
        request.FromLoopback = g_inet_address_get_is_loopback(
            g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
    request.Method = soup_server_message_get_method(message);
    return request;
}

void HttpBridge::WriteResponse(SoupServerMessage* message, ApiResponse response) {
    soup_server_message_set_status(message, static_cast<guint>(response.Status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : response.Headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    soup_message_body_truncate(body);
    if (response.File) {
        GError* error = nullptr;
        GMappedFile* mapped = g_mapped_file_new(response.File->Path.c_str(), FALSE, &error);
        if (!mapped) {
            engine::Log::Error(std::string("Cannot map a media file: ") + error->message);
            g_clear_error(&error);
            WriteResponse(message, ApiResponse::Error(500, "cannot read the file"));
            return;
        }
        // The bytes keep the mapping alive and the slice below keeps the bytes alive, so each
        // local reference can be dropped at once; the mapping ends after the body lets go of the
        // slice.
        GBytes* whole = g_mapped_file_get_bytes(mapped);
        g_mapped_file_unref(mapped);
        const auto size = static_cast<int64_t>(g_bytes_get_size(whole));
        // Both values are cut to the mapped size: for a file of 1000 bytes, offset 900 and length
        // 500 give 900 and 100, and offset 1200 gives 1000 and 0.
        const int64_t offset = std::min(response.File->Offset, size);
        const int64_t length = std::min(response.File->Length, size - offset);
        GBytes* slice = g_bytes_new_from_bytes(whole, static_cast<gsize>(offset), static_cast<gsize>(length));
        g_bytes_unref(whole);
        soup_message_headers_set_content_type(headers, response.ContentType.c_str(), nullptr);
        soup_message_body_append_bytes(body, slice);
        g_bytes_unref(slice);
        return;
    }
    if (!response.ContentType.empty()) soup_message_headers_set_content_type(headers, response.ContentType.c_str(), nullptr);
    // The string's storage is handed to the body without a copy.
    auto* owned = new std::string(std::move(response.Body));
    // The string object is on the heap so that its data pointer stays valid, even for short text
    // stored inside the object; the callback deletes it when the last reference to the bytes goes.
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    soup_message_body_append_bytes(body, bytes);
    g_bytes_unref(bytes);
}

}  // namespace server
