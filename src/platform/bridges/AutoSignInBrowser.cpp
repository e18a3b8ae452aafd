/*
 * Signs in without a person by posting the sign-in form over HTTP and then requesting the address
 * the page redirects to. Open parses the page's address, builds the form and queues the POST;
 * OnFormDone checks the answer and queues the GET; OnRedirectDone ends the chain. One
 * heap-allocated Run travels through the callbacks as user data and keeps the session alive, and
 * whichever step ends the chain frees it. Failures after Open has returned true are only logged.
 */
#include "platform/bridges/AutoSignInBrowser.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "engine/Log.h"

namespace platform {
namespace {

// Owns the session and messages of one sign-in until the redirect was followed.
struct Run {
    SoupSession* session = nullptr;
    std::string name;
};

// Ends the chain. A path that queues no further request must call this exactly once and must not
// touch the run afterwards.
void FreeRun(Run* run) {
    g_object_unref(run->session);
    delete run;
}

// Called on the main context when the loopback listener answered.
void OnRedirectDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<Run*>(data);
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    if (!body) {
        engine::Log::Error(std::string("Automatic sign-in: the app did not take the answer: ") + error->message);
        g_clear_error(&error);
    } else {
        g_bytes_unref(body);
    }
    FreeRun(run);
}

// Called on the main context with the sign-in page's answer to the form.
void OnFormDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<Run*>(data);
    SoupSession* session = SOUP_SESSION(source);
    // Borrowed from the result, so it is not unreferenced here.
    SoupMessage* message = soup_session_get_async_result_message(session, result);
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read_finish(session, result, &error);
    if (!body) {
        engine::Log::Error(std::string("Automatic sign-in: the sign-in page did not answer: ") + error->message);
        g_clear_error(&error);
        FreeRun(run);
        return;
    }
    g_bytes_unref(body);
    const guint status = soup_message_get_status(message);
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    // Success is exactly a 303 with a Location; a 200 that shows the form again, for example,
    // counts as refused.
    if (status != SOUP_STATUS_SEE_OTHER || !location) {
        engine::Log::Error("Automatic sign-in as " + run->name + " was refused (HTTP " + std::to_string(status) + ")");
        FreeRun(run);
        return;
    }
    // Needs an absolute address: a relative Location such as "/done" gives null here.
    SoupMessage* back = soup_message_new(SOUP_METHOD_GET, location);
    if (!back) {
        engine::Log::Error("Automatic sign-in: the page redirected to an address that cannot be opened");
        FreeRun(run);
        return;
    }
    // The run passes on to OnRedirectDone, so it is not freed here. The session holds its own
    // reference to the message while sending, which allows the unref below.
    soup_session_send_and_read_async(session, back, G_PRIORITY_DEFAULT, nullptr, &OnRedirectDone, run);
    g_object_unref(back);
}

}  // namespace

AutoSignInBrowser::AutoSignInBrowser(std::string name, std::string passphrase, std::string caFile)
    : _name(std::move(name)), _passphrase(std::move(passphrase)), _caFile(std::move(caFile)) {}

bool AutoSignInBrowser::Open(const std::string& url) const {
    GError* error = nullptr;
    // The query stays percent-encoded so that it is split before it is decoded: redirect_uri=a%26b
    // yields the value "a&b" instead of being cut at the "&".
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED_QUERY, &error);
    if (!uri) {
        g_clear_error(&error);
        return false;
    }
    const char* query = g_uri_get_query(uri);
    GHashTable* params = query ? g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr) : nullptr;
    const char* redirect = params ? static_cast<const char*>(g_hash_table_lookup(params, "redirect_uri")) : nullptr;
    const char* state = params ? static_cast<const char*>(g_hash_table_lookup(params, "state")) : nullptr;
    if (!redirect || !state) {
        if (params) g_hash_table_unref(params);
        g_uri_unref(uri);
        return false;
    }
    // The form goes to the page's own address without the query, since redirect_uri and state
    // travel in the body.
    GUri* formUri = g_uri_build(G_URI_FLAGS_NONE, g_uri_get_scheme(uri), nullptr, g_uri_get_host(uri), g_uri_get_port(uri),
                                g_uri_get_path(uri), nullptr, nullptr);
    gchar* action = g_uri_to_string(formUri);
    g_uri_unref(formUri);
    g_uri_unref(uri);

    // The table owns none of its strings. redirect and state point into params, so params must
    // live until the form is encoded.
    GHashTable* form = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(form, const_cast<char*>("name"), const_cast<char*>(_name.c_str()));
    g_hash_table_insert(form, const_cast<char*>("passphrase"), const_cast<char*>(_passphrase.c_str()));
    g_hash_table_insert(form, const_cast<char*>("redirect_uri"), const_cast<char*>(redirect));
    g_hash_table_insert(form, const_cast<char*>("state"), const_cast<char*>(state));
    gchar* encoded = soup_form_encode_hash(form);
    g_hash_table_unref(form);
    g_hash_table_unref(params);

    SoupMessage* message = soup_message_new_from_encoded_form(SOUP_METHOD_POST, action, encoded);  // takes `encoded`
    g_free(action);
    if (!message) return false;
    // The 303 carries the code back to the app; it is followed by hand, as a browser would.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);

    // What the callbacks need is copied into the run, so this object may be destroyed while the
    // requests are under way.
    auto* run = new Run;
    run->session = soup_session_new();
    run->name = _name;
    if (!_caFile.empty()) {
        GTlsDatabase* database = g_tls_file_database_new(_caFile.c_str(), &error);
        if (!database) {
            engine::Log::Error(std::string("Automatic sign-in: cannot read the CA file: ") + error->message);
            g_clear_error(&error);
            g_object_unref(message);
            FreeRun(run);
            return false;
        }
        // Replaces the system's certificate store for this session, which takes its own reference
        // to the database.
        soup_session_set_tls_database(run->session, database);
        g_object_unref(database);
    }
    soup_session_send_and_read_async(run->session, message, G_PRIORITY_DEFAULT, nullptr, &OnFormDone, run);
    g_object_unref(message);
    // True means only that the POST was queued; its outcome arrives in OnFormDone once the main
    // context runs.
    return true;
}

}  // namespace platform
