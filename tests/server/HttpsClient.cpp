/*
 * Sends one request at a time over a libsoup session and blocks until the answer is complete. Get
 * fills in an HttpCall and passes it to Send, which builds the message, picks how the body travels
 * and copies the result out. The session lives as long as the client; messages, streams and byte
 * buffers are released within the call. A transport failure is reported in Error with Status left
 * at 0.
 */
#include "server/HttpsClient.h"

#include <libsoup/soup.h>

#include <cctype>

namespace server::test {

HttpsClient::HttpsClient(const std::string& caFile) {
    _session = soup_session_new();
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(caFile.c_str(), &error);
    if (database) {
        soup_session_set_tls_database(_session, database);
        // The session keeps its own reference, so the local one can go.
        g_object_unref(database);
    } else {
        g_clear_error(&error);
    }
    soup_session_set_timeout(_session, 30);
}

HttpsClient::~HttpsClient() { g_object_unref(_session); }

HttpAnswer HttpsClient::Get(const std::string& url, const std::string& token) {
    HttpCall call;
    call.Url = url;
    call.Token = token;
    return Send(call);
}

HttpAnswer HttpsClient::Send(const HttpCall& call) {
    HttpAnswer answer;
    SoupMessage* message = soup_message_new(call.Method.c_str(), call.Url.c_str());
    if (!message) {
        answer.Error = "bad URL " + call.Url;
        return answer;
    }
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    if (!call.Token.empty()) soup_message_headers_replace(headers, "Authorization", ("Bearer " + call.Token).c_str());
    bool chunked = false;
    for (const auto& [name, value] : call.Headers) {
        // Taken as a switch and not copied as a header. Other entries replace what is already set,
        // so a caller's Authorization wins over Token.
        if (g_ascii_strcasecmp(name.c_str(), "Transfer-Encoding") == 0 && value == "chunked") chunked = true;
        else soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    if (chunked) {
        // A body of unknown length goes out in chunks.
        GBytes* body = g_bytes_new(call.Body.data(), call.Body.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
        soup_message_set_request_body(message, call.ContentType.c_str(), stream, -1);
        g_object_unref(stream);
        g_bytes_unref(body);
    } else if (!call.Body.empty() || call.Method == "POST" || call.Method == "PUT") {
        GBytes* body = g_bytes_new(call.Body.data(), call.Body.size());
        soup_message_set_request_body_from_bytes(message, call.ContentType.c_str(), body);
        g_bytes_unref(body);
    }
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(_session, message, nullptr, &error);
    // Null means the exchange itself failed; a 404 or 500 still comes with a body and goes on
    // below.
    if (!body) {
        answer.Error = error ? error->message : "no answer";
        g_clear_error(&error);
        g_object_unref(message);
        return answer;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    // GLib may return null for zero bytes.
    answer.Body.assign(data ? data : "", size);
    g_bytes_unref(body);
    answer.Status = static_cast<int>(soup_message_get_status(message));
    SoupMessageHeaders* responseHeaders = soup_message_get_response_headers(message);
    soup_message_headers_foreach(
        responseHeaders,
        [](const char* name, const char* value, gpointer target) {
            std::string key(name);
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // emplace keeps the first value when a header name is repeated.
            static_cast<std::map<std::string, std::string>*>(target)->emplace(key, value);
        },
        &answer.Headers);
    g_object_unref(message);
    return answer;
}

}  // namespace server::test
