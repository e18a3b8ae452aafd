/*
 * Runs HTTP requests asynchronously on libsoup and reports each outcome through a handle that can
 * be polled. Begin builds the message and starts a Transfer; OnSent takes the answer's status,
 * then ReadNext and OnRead alternate until the body ends, and Complete checks, renames or decodes
 * the result. Errors, time limits and cancellation lead to Finish instead, which records only the
 * first outcome. A Transfer holds a reference to itself while a callback is outstanding, so it can
 * outlive the caller's handle. All of its state is used without locks, on the session's context.
 */
#include "platform/http/SoupHttp.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <unistd.h>

#include "engine/Log.h"
#include "platform/http/MultipartForm.h"
#include "platform/http/PictureDecoder.h"
#include "platform/net/ExtraCertificateAuthority.h"

namespace platform {
namespace {

// The most that one read returns, and so the largest step in which progress advances and the idle
// limit is renewed.
constexpr gsize ReadChunkBytes = 64 * 1024;
// How often the time limits are checked.
constexpr guint WatchdogMilliseconds = 50;

// Makes `context` the thread-default one for the scope, so that libsoup's and GIO's asynchronous
// calls made here dispatch their callbacks on it.
class ContextScope {
public:
    explicit ContextScope(GMainContext* context) : _context(context) {
        // GLib keeps these contexts as a stack per thread, so scopes must end in reverse order on
        // the thread that opened them. A null context leaves the current default in place.
        if (_context) g_main_context_push_thread_default(_context);
    }
    ~ContextScope() {
        if (_context) g_main_context_pop_thread_default(_context);
    }
    // A copy would pop the context a second time.
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* _context;
};

// Writes a limit without trailing zeros: 10.0 becomes "10" and 2.5 stays "2.5".
std::string SecondsText(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", seconds);
    return buffer;
}

// A CR or LF would end the header line early, and the text after it would be sent as a header of
// its own.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Gives the first word of a status error, as in "HTTP/1.1 404 Not Found". HTTP/2 is written
// without a minor version.
std::string HttpVersionText(SoupHTTPVersion version) {
    switch (version) {
        case SOUP_HTTP_1_0: return "HTTP/1.0";
        case SOUP_HTTP_2_0: return "HTTP/2";
        default: return "HTTP/1.1";
    }
}

// Where the answer body goes. Picture gathers the bytes in memory just as Memory does and decodes
// them once the body is whole; File uses memory too when the answer has an error status.
enum class Sink { Memory, File, Picture };

// One transfer. It keeps itself alive (`_self`) while libsoup or GIO holds a callback for it;
// the request handle holds it too. Everything here runs on the session's context.
class Transfer final : public HttpRequest {
public:
    // Takes references of its own to the session and the context, because a cancelled transfer may
    // still wait for its last callback after the SoupHttp is gone.
    Transfer(SoupSession* session, GMainContext* context, std::shared_ptr<ExtraCertificateAuthority> extraCa,
             const SoupHttpOptions& options, Sink sink)
        : _session(SOUP_SESSION(g_object_ref(session))),
          _context(context ? g_main_context_ref(context) : nullptr),
          _extraCa(std::move(extraCa)),
          _cancellable(g_cancellable_new()),
          _sink(sink),
          _connectSeconds(options.ConnectSeconds),
          _idleSeconds(options.IdleSeconds),
          _maxBody(options.MaxBodyBytes) {}

    ~Transfer() override {
        StopWatchdog();
        CloseFile(true);
        if (_message) {
            // The handlers carry a bare pointer to this transfer, and libsoup may hold the message
            // longer than we do, so they are disconnected before our reference goes. The message
            // is null when the transfer failed before Start.
            g_signal_handlers_disconnect_by_data(_message, this);
            g_object_unref(_message);
        }
        if (_stream) g_object_unref(_stream);
        g_object_unref(_cancellable);
        if (_context) g_main_context_unref(_context);
        g_object_unref(_session);
    }

    bool IsDone() const override { return _done; }
    const HttpResponse& Response() const override { return _response; }
    float DownloadProgress() const override {
        if (_done) return 1.0f;
        // No stated length leaves _expected at 0. Otherwise 512 of 2048 bytes gives 0.25; the cap
        // at 1 is needed because a compressed body can yield more bytes than the stated length.
        if (_expected <= 0) return 0.0f;
        return static_cast<float>(std::min(1.0, static_cast<double>(_received) / static_cast<double>(_expected)));
    }
    float UploadProgress() const override {
        // Without a body there is nothing to count, so the value jumps from 0 to 1 when the
        // headers are out. With one, a body sent again after a redirect adds to _sent once more,
        // hence the cap below.
        if (_toSend == 0) return _headersWritten || _done ? 1.0f : 0.0f;
        return static_cast<float>(std::min(1.0, static_cast<double>(_sent) / static_cast<double>(_toSend)));
    }
    void Cancel() override {
        // Makes a second Cancel, or the one from dropping the handle of a finished request, do
        // nothing.
        if (_done) return;
        g_cancellable_cancel(_cancellable);
        Finish(false, "Cancelled");
    }

    // Fails at once (no message could be made).
    void FailNow(std::string error) { Finish(false, std::move(error)); }

    // Takes over the message, links the transfer to itself and sends. It is called once, after the
    // headers, the body and the upload size have been set.
    void Start(const std::shared_ptr<Transfer>& self, SoupMessage* message, std::string filePath) {
        _message = message;  // ownership taken from the caller
        _path = std::move(filePath);
        GUri* uri = soup_message_get_uri(_message);
        _host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
        // Remembered from the first address, so that OnRestarted can compare later addresses with
        // it.
        _origin = OriginOf(uri);
        // A deliberate reference cycle: it keeps the transfer alive for libsoup's bare pointer,
        // and is broken by Finish or by the last callback.
        _self = self;
        _lastActivity = g_get_monotonic_time();

        // Called on the session's context while the request is being sent.
        if (_extraCa) _extraCa->Attach(_message);
        // Connected before the send, so that no event of the exchange is missed. The bare pointer
        // stays valid because the destructor disconnects the handlers.
        g_signal_connect(_message, "wrote-headers", G_CALLBACK(&Transfer::OnWroteHeaders), this);
        g_signal_connect(_message, "wrote-body-data", G_CALLBACK(&Transfer::OnWroteBodyData), this);
        g_signal_connect(_message, "got-headers", G_CALLBACK(&Transfer::OnGotHeaders), this);
        g_signal_connect(_message, "restarted", G_CALLBACK(&Transfer::OnRestarted), this);
        g_signal_connect(_message, "network-event", G_CALLBACK(&Transfer::OnNetworkEvent), this);

        ContextScope scope(_context);
        // The timer holds no reference to the transfer; Finish and the destructor destroy it
        // before the transfer goes away.
        _watchdog = g_timeout_source_new(WatchdogMilliseconds);
        g_source_set_callback(_watchdog, &Transfer::OnWatchdog, this, nullptr);
        g_source_attach(_watchdog, _context);
        _pending = true;
        soup_session_send_async(_session, _message, G_PRIORITY_DEFAULT, _cancellable, &Transfer::OnSent, this);
    }

    // Must run before Start. A size of 0 makes UploadProgress treat the request as having no body.
    void SetUploadSize(std::size_t bytes) { _toSend = bytes; }

private:
    // --- libsoup and GIO callbacks, all on the session's context (the main thread) ---

    // The first event of a new connection (resolving the host) starts the connection time limit. A
    // request that waits in libsoup's queue for a free connection has not started connecting, and
    // one that reuses a kept-alive connection goes straight to writing its headers.
    static void OnNetworkEvent(SoupMessage*, GSocketClientEvent, GIOStream*, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        // Only the first event counts. Later ones, such as connecting or the TLS handshake, fall
        // within the same limit instead of renewing it.
        if (self->_connectStarted == 0) self->_connectStarted = g_get_monotonic_time();
    }

    static void OnWroteHeaders(SoupMessage*, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        self->_headersWritten = true;
        self->Touch();
    }

    static void OnWroteBodyData(SoupMessage*, guint chunk, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        self->_sent += chunk;
        self->Touch();
    }

    static void OnGotHeaders(SoupMessage*, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        // An answer proves that the connection stands, so the connection limit ends here as well
        // if the answer came before the headers were reported as written.
        self->_headersWritten = true;
        self->Touch();
    }

    // The message goes out again, after a redirect: credentials meant for one origin never follow
    // it to another (libsoup 3.2 drops them itself; this keeps the rule whatever the version).
    static void OnRestarted(SoupMessage* message, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        self->Touch();
        // The comparison is always with the first origin. Once removed, the header is not put back
        // by this handler, even if a later redirect returns to that origin.
        if (OriginOf(soup_message_get_uri(message)) != self->_origin)
            soup_message_headers_remove(soup_message_get_request_headers(message), "Authorization");
    }

    static std::string OriginOf(GUri* uri) {
        const char* scheme = g_uri_get_scheme(uri);
        const char* host = g_uri_get_host(uri);
        std::string origin = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + ":";
        for (char& c : origin) c = static_cast<char>(g_ascii_tolower(c));
        const int port = g_uri_get_port(uri);
        return origin + std::to_string(port > 0 ? port : (scheme && g_str_equal(scheme, "https")) ? 443 : 80);
    }

    // Applies one of two limits, depending on how far the request has come. While it waits in
    // libsoup's queue neither applies, since no connection has started and no headers are out.
    static gboolean OnWatchdog(gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        const double now = static_cast<double>(g_get_monotonic_time());
        // Monotonic time is in microseconds, so a limit of 2.5 seconds is compared as 2,500,000.
        // The headers flag is never cleared, so a new connection after a redirect falls under the
        // idle limit below.
        if (!self->_headersWritten && self->_connectStarted != 0 &&
            now - static_cast<double>(self->_connectStarted) > self->_connectSeconds * 1e6) {
            self->TimeOut("Connection timed out: no connection to " + self->_host + " within " +
                          SecondsText(self->_connectSeconds) + " s");
            return G_SOURCE_REMOVE;
        }
        if (self->_headersWritten && now - static_cast<double>(self->_lastActivity) > self->_idleSeconds * 1e6) {
            self->TimeOut("Request timed out: no data from " + self->_host + " for " +
                          SecondsText(self->_idleSeconds) + " s");
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    // Runs when the answer's headers are in or the send has failed. The body has not been read
    // yet; ReadNext starts that.
    static void OnSent(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        // Cleared first, so that a Finish called from here drops the self-reference itself.
        self->_pending = false;
        std::shared_ptr<Transfer> hold = self->_self;  // keeps the transfer for this call
        GError* error = nullptr;
        // The finish call is made even after a cancellation, because the stream or error it
        // returns belongs to us and must be freed.
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        // Cancelled or timed out earlier. Finish left the self-reference for this callback to
        // drop, and hold keeps the object valid until the return.
        if (self->_done) {
            if (stream) g_object_unref(stream);
            g_clear_error(&error);
            self->_self.reset();
            return;
        }
        if (!stream) {
            std::string text = error ? error->message : "request failed";
            g_clear_error(&error);
            self->Finish(false, std::move(text));
            return;
        }
        self->_stream = stream;
        self->Touch();
        self->_response.Status = static_cast<int>(soup_message_get_status(self->_message));
        SoupMessageHeaders* headers = soup_message_get_response_headers(self->_message);
        // Is 0 when the answer states no length, as with chunked encoding.
        self->_expected = soup_message_headers_get_content_length(headers);
        // Only an uncompressed body of a stated length can be checked for being whole at its end.
        self->_lengthIsExact = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
                               soup_message_headers_get_one(headers, "Content-Encoding") == nullptr;
        // An error answer opens no file, even for a download; its body is read into memory so that
        // the caller can look at it. The fallback phrase is needed for HTTP/2, which sends no
        // reason text.
        if (self->_response.HasErrorStatus()) {
            const char* reason = soup_message_get_reason_phrase(self->_message);
            self->_statusError = HttpVersionText(soup_message_get_http_version(self->_message)) + " " +
                                 std::to_string(self->_response.Status) + " " +
                                 (reason && *reason ? reason : soup_status_get_phrase(self->_response.Status));
        } else if (self->_sink == Sink::File) {
            if (auto opened = self->OpenFile(); !opened) {
                self->Finish(false, opened.Error());
                return;
            }
        }
        self->ReadNext();
    }

    // Handles one chunk: counts it, stores it and asks for the next. It follows the same ownership
    // pattern as OnSent.
    static void OnRead(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        self->_pending = false;
        std::shared_ptr<Transfer> hold = self->_self;
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (self->_done) {
            if (bytes) g_bytes_unref(bytes);
            g_clear_error(&error);
            self->_self.reset();
            return;
        }
        if (!bytes) {
            std::string text = error ? error->message : "reading the answer failed";
            g_clear_error(&error);
            self->Finish(false, std::move(text));
            return;
        }
        gsize size = 0;
        const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // An empty chunk without an error is the end of the body. Whether the body is whole is
        // decided in Complete.
        if (size == 0) {
            g_bytes_unref(bytes);
            g_input_stream_close(self->_stream, nullptr, nullptr);
            self->Complete();
            return;
        }
        self->Touch();
        self->_received += static_cast<goffset>(size);
        std::string failure;
        // The size limit covers only bodies kept in memory; a download into a file is not bound by
        // it. The test comes before the append, so the body never grows past _maxBody, while one
        // of exactly that size is accepted.
        if (self->_file && !self->_response.HasErrorStatus()) {
            if (std::fwrite(chunk, 1, size, self->_file) != size)
                failure = "cannot write " + self->_partPath + ": " + std::strerror(errno);
        } else if (self->_response.Body.size() + size > self->_maxBody) {
            failure = "answer larger than " + std::to_string(self->_maxBody) + " bytes";
        } else {
            self->_response.Body.append(chunk, size);
        }
        // The chunk pointer points into these bytes, so they are released only after the write or
        // the append.
        g_bytes_unref(bytes);
        if (!failure.empty()) {
            self->Finish(false, std::move(failure));
            return;
        }
        self->ReadNext();
    }

    // --- steps ---

    void ReadNext() {
        // Only one read is outstanding at a time, since the next is asked for by OnRead. The scope
        // makes its callback arrive on the session's context.
        ContextScope scope(_context);
        _pending = true;
        g_input_stream_read_bytes_async(_stream, ReadChunkBytes, G_PRIORITY_DEFAULT, _cancellable,
                                        &Transfer::OnRead, this);
    }

    // Starts the idle limit afresh, so a slow transfer may take any total time as long as data
    // keeps moving.
    void Touch() { _lastActivity = g_get_monotonic_time(); }

    void TimeOut(std::string error) { Finish(false, std::move(error)); }

    engine::Result<void> OpenFile() {
        // For "covers/a.png" this makes "covers" and opens "covers/a.png.part". The part file sits
        // in the target's own directory, so the later rename stays on one file system and replaces
        // the target in one step.
        _partPath = _path + ".part";
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(_path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (ec) return engine::Failure("cannot make directory " + parent.string() + ": " + ec.message());
        // This mode empties a part file left over from an earlier run.
        _file = std::fopen(_partPath.c_str(), "wb");
        if (!_file) return engine::Failure("cannot create " + _partPath + ": " + std::strerror(errno));
        return {};
    }

    // Closes the part file; removes it unless it is about to be renamed.
    void CloseFile(bool remove) {
        if (_file) {
            std::fclose(_file);
            _file = nullptr;
        }
        // An empty part path means that no file was begun or that it already has its final name.
        if (remove && !_partPath.empty()) {
            std::remove(_partPath.c_str());
            _partPath.clear();
        }
    }

    // Decides how a fully read answer ends. The error status is tested first, so such an answer
    // counts as completed and reports its status line even if its body was short.
    void Complete() {
        if (_response.HasErrorStatus()) {
            Finish(true, _statusError);
            return;
        }
        // A connection closed before the stated length arrived is a failed transfer, not a
        // shorter file: a cut-off download must never be renamed to its final name.
        if (_lengthIsExact && _received < _expected) {
            Finish(false, "the answer was cut off after " + std::to_string(_received) + " of " + std::to_string(_expected) + " bytes");
            return;
        }
        if (_sink == Sink::File) {
            // The data is forced to disk before the rename, so that the final name does not come
            // to stand for content that was never written.
            const bool flushed = _file && std::fflush(_file) == 0 && ::fsync(fileno(_file)) == 0;
            // Saved at once, because the fclose below may change errno.
            const int flushError = errno;
            if (_file) {
                std::fclose(_file);
                _file = nullptr;
            }
            if (!flushed) {
                Finish(false, "cannot write " + _partPath + ": " + std::strerror(flushError));
                return;
            }
            if (std::rename(_partPath.c_str(), _path.c_str()) != 0) {
                Finish(false, "cannot rename " + _partPath + " to " + _path + ": " + std::strerror(errno));
                return;
            }
            // Tells the CloseFile call inside Finish that there is no part file left to remove.
            _partPath.clear();
        } else if (_sink == Sink::Picture) {
            // Decoding happens within the read callback, on the thread that runs the context, so a
            // large picture holds that thread up until it is done.
            auto picture = PictureDecoder::Decode(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(_response.Body.data()), _response.Body.size()));
            if (!picture) {
                // The exchange itself completed, so the flag is true; the error text alone makes
                // Succeeded() false.
                Finish(true, picture.Error());
                return;
            }
            _response.Picture = std::move(picture).Value();
        }
        Finish(true, "");
    }

    // Ends the transfer once. A pending libsoup/GIO callback still holds `_self` and drops it when
    // it runs; otherwise the self-reference goes now.
    void Finish(bool completed, std::string error) {
        // The first outcome stands. A Cancel after a timeout, for example, does not replace the
        // timeout's text.
        if (_done) return;
        _done = true;
        _response.TransferCompleted = completed;
        _response.Error = std::move(error);
        // Removes an unfinished part file on failure; after a successful rename there is nothing
        // left for it to do.
        CloseFile(true);
        StopWatchdog();
        if (!_response.Succeeded()) _response.Picture.reset();
        // Makes an outstanding send or read return early, so that its callback runs soon and lets
        // the transfer go. Dropping the self-reference comes last, since it may be what keeps this
        // object alive.
        if (!completed) g_cancellable_cancel(_cancellable);
        // A callback still queued with libsoup or GIO drops the self-reference when it runs.
        if (!_pending) _self.reset();
    }

    void StopWatchdog() {
        if (_watchdog) {
            // May run from within the timer's own callback, which GLib allows. Destroying detaches
            // the source from the context; the unref gives up our own reference.
            g_source_destroy(_watchdog);
            g_source_unref(_watchdog);
            _watchdog = nullptr;
        }
    }

    SoupSession* _session;
    GMainContext* _context;
    std::shared_ptr<ExtraCertificateAuthority> _extraCa;
    GCancellable* _cancellable;
    SoupMessage* _message = nullptr;
    GInputStream* _stream = nullptr;
    GSource* _watchdog = nullptr;
    Sink _sink;
    double _connectSeconds;
    double _idleSeconds;
    std::size_t _maxBody;
    // Set from Start until the transfer is finished and no callback is outstanding.
    std::shared_ptr<Transfer> _self;
    std::string _host;
    std::string _origin;
    std::string _path;
    // Not empty only while a part file may exist that has to be removed on failure.
    std::string _partPath;
    std::FILE* _file = nullptr;
    std::string _statusError;
    HttpResponse _response;
    bool _done = false;
    // A callback of ours is queued with libsoup or GIO.
    bool _pending = false;
    bool _headersWritten = false;
    gint64 _connectStarted = 0;
    gint64 _lastActivity = 0;
    // Counts body bytes as read from the stream, after any decompression.
    goffset _received = 0;
    goffset _expected = 0;
    bool _lengthIsExact = false;
    std::size_t _sent = 0;
    std::size_t _toSend = 0;
};

// What callers hold: dropping it cancels the transfer.
class RequestHandle final : public HttpRequest {
public:
    // The handle is separate from the Transfer so that the caller can drop it at any time while
    // the Transfer waits for its cancelled callback.
    explicit RequestHandle(std::shared_ptr<Transfer> transfer) : _transfer(std::move(transfer)) {}
    ~RequestHandle() override { _transfer->Cancel(); }
    bool IsDone() const override { return _transfer->IsDone(); }
    const HttpResponse& Response() const override { return _transfer->Response(); }
    float DownloadProgress() const override { return _transfer->DownloadProgress(); }
    float UploadProgress() const override { return _transfer->UploadProgress(); }
    void Cancel() override { _transfer->Cancel(); }

private:
    std::shared_ptr<Transfer> _transfer;
};

}  // namespace

// Holds what all requests of one client share: the session, its context, the options and the
// optional extra certificate authority.
struct SoupHttp::Impl {
    SoupHttpOptions Options;
    GMainContext* Context = nullptr;
    SoupSession* Session = nullptr;
    std::shared_ptr<ExtraCertificateAuthority> ExtraCa;
    std::size_t Started = 0;

    ~Impl() {
        if (Session) {
            // Ends whatever is still queued or running. Transfers have their own references to the
            // session, so giving up ours does not pull it from under them.
            soup_session_abort(Session);
            g_object_unref(Session);
        }
        if (Context) g_main_context_unref(Context);
    }

    // The common path of all four request kinds. A null body means that none is sent, and a
    // non-empty bodyType takes precedence over a Content-Type among the headers. The result is
    // never null: a request that cannot be made comes back already done, with its error.
    std::unique_ptr<HttpRequest> Begin(HttpMethod method, std::string_view url,
                                       const std::vector<HttpHeader>& headers, const std::string* body,
                                       const std::string& bodyType, Sink sink, std::string path) {
        ++Started;
        auto transfer = std::make_shared<Transfer>(Session, Context, ExtraCa, Options, sink);
        const std::string address(url);
        SoupMessage* message = soup_message_new(std::string(HttpMethodName(method)).c_str(), address.c_str());
        if (!message) {
            // The address is left out of the text on purpose: it may carry a secret query value.
            transfer->FailNow("invalid address (not an http or https URL)");
            return std::make_unique<RequestHandle>(transfer);
        }
        SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message);
        std::string contentType = bodyType;
        for (const auto& header : headers) {
            if (header.Name.empty() || HasLineBreak(header.Name) || HasLineBreak(header.Value)) {
                engine::Log::Warning("HTTP: header left out because its name or value breaks a line");
                continue;
            }
            // The content type is set together with the body below, so it is kept out of the plain
            // headers. The first one given wins, and without a body it is not sent. Header names
            // compare without regard to case.
            if (g_ascii_strcasecmp(header.Name.c_str(), "Content-Type") == 0) {
                if (contentType.empty()) contentType = header.Value;
                continue;
            }
            soup_message_headers_append(requestHeaders, header.Name.c_str(), header.Value.c_str());
        }
        if (body) {
            // Copies the body, so the caller's string may go away as soon as Begin returns.
            GBytes* bytes = g_bytes_new(body->data(), body->size());
            soup_message_set_request_body_from_bytes(message, contentType.empty() ? nullptr : contentType.c_str(),
                                                     bytes);
            g_bytes_unref(bytes);
            // Comes before Start so that the total is known when the first bytes are counted.
            transfer->SetUploadSize(body->size());
        }
        transfer->Start(transfer, message, std::move(path));
        return std::make_unique<RequestHandle>(transfer);
    }
};

// Fails only when a certificate file is named and cannot be loaded; no client is made then.
engine::Result<std::unique_ptr<SoupHttp>> SoupHttp::Create(SoupHttpOptions options) {
    auto impl = std::make_unique<Impl>();
    // Takes a reference in both cases, so the destructor can release it without asking where the
    // context came from.
    impl->Context = g_main_context_ref(options.Context ? options.Context : g_main_context_default());
    if (!options.CaFile.empty()) {
        auto authority = ExtraCertificateAuthority::Load(options.CaFile);
        if (!authority) return engine::Failure(authority.Error());
        impl->ExtraCa = std::move(authority).Value();
    }
    {
        // The context is made the default around the session's creation too, so that session and
        // transfers agree on it.
        ContextScope scope(impl->Context);
        // The session's own socket timeout stays off: our watchdog gives the limits and their texts.
        // Six connections per host, as browsers use, so a screen's covers do not queue behind each other.
        impl->Session = soup_session_new_with_options("timeout", 0u, "idle-timeout", 60u, "max-conns", 24,
                                                      "max-conns-per-host", 6, "user-agent",
                                                      options.UserAgent.c_str(), nullptr);
    }
    // Moved only now, because the session's creation above still reads the user agent. The stored
    // context pointer borrows the reference that Impl holds.
    impl->Options = std::move(options);
    impl->Options.Context = impl->Context;
    return std::unique_ptr<SoupHttp>(new SoupHttp(std::move(impl)));
}

SoupHttp::SoupHttp(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
SoupHttp::~SoupHttp() = default;

std::unique_ptr<HttpRequest> SoupHttp::Send(HttpMethod method, std::string_view url,
                                            const std::vector<HttpHeader>& headers, std::string body) {
    // POST and PUT attach a body even when it is empty, which keeps their content type. A GET gets
    // one only if the caller gave some bytes.
    const bool hasBody = method != HttpMethod::Get || !body.empty();
    return _impl->Begin(method, url, headers, hasBody ? &body : nullptr, "", Sink::Memory, "");
}

std::unique_ptr<HttpRequest> SoupHttp::Download(std::string_view url, const std::vector<HttpHeader>& headers,
                                                std::string path) {
    // The file is opened in OnSent, so a request that gets no answer or an error status leaves the
    // disk untouched.
    return _impl->Begin(HttpMethod::Get, url, headers, nullptr, "", Sink::File, std::move(path));
}

std::unique_ptr<HttpRequest> SoupHttp::GetPicture(std::string_view url, const std::vector<HttpHeader>& headers) {
    // The encoded picture is held in memory first, so the body size limit applies to it.
    return _impl->Begin(HttpMethod::Get, url, headers, nullptr, "", Sink::Picture, "");
}

std::unique_ptr<HttpRequest> SoupHttp::PostForm(std::string_view url, const std::vector<HttpHeader>& headers,
                                                const std::vector<FormPart>& parts) {
    // The form's own content type overrides one from the headers, because the receiver needs its
    // boundary to split the body.
    auto form = MultipartForm::Encode(parts);
    return _impl->Begin(HttpMethod::Post, url, headers, &form.Body, form.ContentType, Sink::Memory, "");
}

// Counts requests with an invalid address too, since Begin counts before it parses the address.
std::size_t SoupHttp::RequestsStarted() const { return _impl->Started; }

}  // namespace platform
