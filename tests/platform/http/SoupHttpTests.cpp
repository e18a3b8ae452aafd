/*
 * Checks the HTTP client against small servers running in the same process, together with the
 * picture decoder and the multipart encoder it works with. Client and servers share one GLib
 * context on one thread, so a transfer advances only while a test pumps that context, usually
 * through Wait. The usual path is to register an answer on the server, send a request, wait for
 * it, and then look at the response and at what the server saw. Timeouts are tested in real time
 * with limits of a fraction of a second.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include "platform/http/HttpTestSupport.h"
#include "platform/http/MultipartForm.h"
#include "platform/http/PictureDecoder.h"
#include "platform/http/SoupHttp.h"
#include "platform/http/TinyServer.h"
#include "platform/net/GLibMainContextPump.h"
#include "server/Certificates.h"

namespace {

using namespace testing_http;
using platform::HttpMethod;

// The timeout tests make one limit short and the other long, so it is clear which of the two ended
// a request.
platform::SoupHttpOptions Limits(double connectSeconds, double idleSeconds) {
    platform::SoupHttpOptions options;
    options.ConnectSeconds = connectSeconds;
    options.IdleSeconds = idleSeconds;
    return options;
}

platform::SoupHttpOptions Trusting(const std::string& caFile) {
    platform::SoupHttpOptions options;
    options.CaFile = caFile;
    return options;
}

// Gives each test a private context with a pump, a server and a client with default options. Tests
// that need other options create a second client on the same context.
class SoupHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As on the app's main thread, the pumped context is the thread's default one.
        _context = g_main_context_new();
        // GIO delivers asynchronous results to the context that was the thread's default when the
        // operation started, so the push comes before anything that could start one.
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        _server = std::make_unique<TinyServer>(_context);
        _http = MakeClient({});
    }
    void TearDown() override {
        // Client and server go first, while the pump still exists: the rounds that follow let
        // callbacks left in the context run before it is released. The context is popped before
        // the last reference is dropped.
        _http.reset();
        _server.reset();
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
    }

    std::unique_ptr<platform::SoupHttp> MakeClient(platform::SoupHttpOptions options) {
        // Set here for every client, since one on another context would never advance under this
        // fixture's pump.
        options.Context = _context;
        auto made = platform::SoupHttp::Create(std::move(options));
        // An ASSERT cannot be used in a function that returns a value, so a failed creation is
        // recorded here and the caller gets null.
        EXPECT_TRUE(made) << made.Error();
        return made ? std::move(made).Value() : nullptr;
    }

    bool Wait(platform::HttpRequest& request, double seconds = 10) {
        // One pump moves all requests on the context, so waiting for the first also advances the
        // others.
        return RunUntil([this] { _pump->Pump(); }, [&] { return request.IsDone(); }, seconds);
    }

    GMainContext* _context = nullptr;
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<TinyServer> _server;
    std::unique_ptr<platform::SoupHttp> _http;
};

TEST_F(SoupHttpTest, SendsMethodHeadersAndBodyAndKeepsTheAnswer) {
    // The answer joins method, body and two headers with bars, so a single comparison covers
    // everything the server received.
    _server->Handle("/echo", [](const SeenRequest& seen) {
        return TinyAnswer{200, seen.Method + "|" + seen.Body + "|" + HeaderOf(seen, "content-type") + "|" +
                                   HeaderOf(seen, "x-test")};
    });
    // All rows send the same two headers. The GET is expected to arrive without its Content-Type,
    // while the PUT keeps it although its body is empty.
    struct Case {
        HttpMethod Method;
        std::string Body;
        std::string Expected;
    } cases[] = {
        {HttpMethod::Get, "", "GET|||yes"},
        {HttpMethod::Post, "{\"a\":1}", "POST|{\"a\":1}|application/json|yes"},
        {HttpMethod::Put, "", "PUT||application/json|yes"},
    };
    for (const auto& c : cases) {
        auto request = _http->Send(c.Method, _server->Url("/echo"),
                                   {{"Content-Type", "application/json"}, {"X-Test", "yes"}}, c.Body);
        ASSERT_TRUE(Wait(*request));
        const auto& response = request->Response();
        EXPECT_TRUE(response.Succeeded()) << response.Error;
        EXPECT_EQ(response.Status, 200);
        EXPECT_EQ(response.Body, c.Expected);
        EXPECT_FLOAT_EQ(request->DownloadProgress(), 1.0f);
    }
}

TEST_F(SoupHttpTest, ErrorStatusKeepsBodyAndNamesTheStatus) {
    _server->Answer("/missing", {404, "nothing here", "text/plain"});
    _server->Answer("/created", {201, "made", "text/plain"});
    auto missing = _http->Send(HttpMethod::Get, _server->Url("/missing"), {}, "");
    auto created = _http->Send(HttpMethod::Post, _server->Url("/created"), {}, "x");
    ASSERT_TRUE(Wait(*missing));
    ASSERT_TRUE(Wait(*created));
    // TransferCompleted says that an answer arrived in full, Succeeded that its status was also a
    // good one; a 404 has the first without the second.
    EXPECT_TRUE(missing->Response().TransferCompleted);
    EXPECT_FALSE(missing->Response().Succeeded());
    EXPECT_EQ(missing->Response().Status, 404);
    EXPECT_EQ(missing->Response().Error, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing->Response().Body, "nothing here");
    EXPECT_TRUE(created->Response().Succeeded());
    EXPECT_EQ(created->Response().Status, 201);
    EXPECT_EQ(created->Response().Body, "made");
}

TEST_F(SoupHttpTest, RedirectsAreFollowedAndCredentialsStayWithTheirOrigin) {
    // A second server on the same address has another port, which already makes it another origin.
    TinyServer other(_context);
    // Both landing pages echo the Authorization header they received, so the body shows whether it
    // survived the redirect.
    other.Handle("/land", [](const SeenRequest& seen) { return TinyAnswer{200, "auth=" + HeaderOf(seen, "authorization")}; });
    _server->Handle("/land", [](const SeenRequest& seen) { return TinyAnswer{200, "auth=" + HeaderOf(seen, "authorization")}; });
    _server->Answer("/away", Redirect(other.Url("/land")));
    _server->Answer("/here", Redirect(_server->Url("/land")));
    auto away = _http->Send(HttpMethod::Get, _server->Url("/away"), {{"Authorization", "Bearer t0k"}}, "");
    auto here = _http->Send(HttpMethod::Get, _server->Url("/here"), {{"Authorization", "Bearer t0k"}}, "");
    ASSERT_TRUE(Wait(*away));
    ASSERT_TRUE(Wait(*here));
    // Nothing after "auth=" means the header was dropped on the way to the other port; the
    // redirect within one server keeps it.
    EXPECT_EQ(away->Response().Body, "auth=");
    EXPECT_EQ(here->Response().Body, "auth=Bearer t0k");
    // The hit proves that the redirect was followed, so the empty value above really comes from
    // the other server.
    EXPECT_EQ(other.Hits("/land"), 1);
}

TEST_F(SoupHttpTest, RefusedConnectionAndBadAddressFailWithoutAnAnswer) {
    // A port that was just free: nothing listens there.
    int freePort = 0;
    {
        // The server exists only to be given a port, and stops listening at the end of this scope.
        TinyServer gone(_context);
        freePort = gone.Port();
    }
    auto refused = _http->Send(HttpMethod::Get, "http://127.0.0.1:" + std::to_string(freePort) + "/", {}, "");
    ASSERT_TRUE(Wait(*refused));
    EXPECT_FALSE(refused->Response().TransferCompleted);
    // Status 0 stands for no HTTP answer at all, unlike a 404, which is an answer.
    EXPECT_EQ(refused->Response().Status, 0);
    EXPECT_FALSE(refused->Response().Error.empty());

    auto bad = _http->Send(HttpMethod::Get, "not a url?accessToken=secret", {}, "");
    // An address that cannot be parsed fails inside Send, so the request is done without a single
    // pump.
    EXPECT_TRUE(bad->IsDone());
    EXPECT_FALSE(bad->Response().TransferCompleted);
    // The query of an address can carry an access token, so the error text must not repeat it.
    EXPECT_EQ(bad->Response().Error.find("secret"), std::string::npos);
}

TEST_F(SoupHttpTest, StalledAnswerEndsAfterTheIdleLimitWithATextSayingSo) {
    // The connect limit of 15 s is longer than the 5 s wait below, so only the idle limit can end
    // this request in time.
    auto http = MakeClient(Limits(15, 0.3));
    _server->Answer("/stall", Stalled());
    auto request = http->Send(HttpMethod::Get, _server->Url("/stall"), {}, "");
    ASSERT_TRUE(Wait(*request, 5));
    EXPECT_FALSE(request->Response().TransferCompleted);
    // The text names the host without its port and gives the limit that was set.
    EXPECT_EQ(request->Response().Error, "Request timed out: no data from 127.0.0.1 for 0.3 s");
}

TEST_F(SoupHttpTest, ServerThatNeverHandshakesEndsAfterTheConnectLimit) {
    // A socket that listens but never accepts: TCP connects, the TLS handshake never completes.
    GError* error = nullptr;
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    ASSERT_NE(socket, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free one, which is read back from the bound socket below.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    ASSERT_TRUE(g_socket_bind(socket, address, TRUE, &error));
    ASSERT_TRUE(g_socket_listen(socket, &error));
    GSocketAddress* bound = g_socket_get_local_address(socket, &error);
    const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));

    // The reverse of the idle test: 60 s without data is out of reach here, so only the connect
    // limit can end the request.
    auto http = MakeClient(Limits(0.3, 60));
    auto request = http->Send(HttpMethod::Get, "https://127.0.0.1:" + std::to_string(port) + "/", {}, "");
    ASSERT_TRUE(Wait(*request, 5));
    // The TCP connection does exist by now; the message shows that the connect limit also covers
    // the TLS handshake.
    EXPECT_EQ(request->Response().Error, "Connection timed out: no connection to 127.0.0.1 within 0.3 s");

    g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
}

TEST_F(SoupHttpTest, WaitingForAFreeConnectionIsNotAConnectionTimeout) {
    auto http = MakeClient(Limits(0.3, 60));
    _server->Answer("/stall", Stalled());
    _server->Answer("/fast", {200, "quick"});
    // Six stalled requests hold every connection to the host; the next two wait in the queue.
    std::vector<std::unique_ptr<platform::HttpRequest>> stalled;
    for (int i = 0; i < 6; ++i) stalled.push_back(http->Send(HttpMethod::Get, _server->Url("/stall"), {}, ""));
    auto queued = http->Send(HttpMethod::Get, _server->Url("/fast"), {}, "");
    // The condition never holds, so this pumps for the full 0.8 s: well past the connect limit of
    // 0.3 s and far below the idle limit of 60 s. A connect clock that started on entering the
    // queue would have ended the waiting request by now.
    RunUntil([this] { _pump->Pump(); }, [] { return false; }, 0.8);
    EXPECT_FALSE(queued->IsDone()) << queued->Response().Error;
    for (const auto& request : stalled) EXPECT_FALSE(request->IsDone()) << request->Response().Error;
    stalled.clear();  // frees the connections
    // The queued request gets its turn only because destroying the stalled handles cancelled their
    // transfers.
    ASSERT_TRUE(Wait(*queued));
    EXPECT_TRUE(queued->Response().Succeeded()) << queued->Response().Error;
    EXPECT_EQ(queued->Response().Body, "quick");
}

TEST_F(SoupHttpTest, DroppingAHandleCancelsTheTransfer) {
    _server->Answer("/stall", Stalled());
    auto request = _http->Send(HttpMethod::Get, _server->Url("/stall"), {}, "");
    // A few rounds get the transfer under way, so that the cancel meets a running request and not
    // one that has yet to start.
    for (int i = 0; i < 5; ++i) _pump->Pump();
    request->Cancel();
    // Cancel finishes the request at once, with no pump between the call and this check.
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Response().Error, "Cancelled");
    request.reset();
    auto another = _http->Send(HttpMethod::Get, _server->Url("/stall"), {}, "");
    another.reset();  // dropped while under way
    // Callbacks of both transfers may still be waiting in the context. They run here, after the
    // handles are gone, and must not touch the destroyed requests.
    for (int i = 0; i < 20; ++i) _pump->Pump();
    SUCCEED();
}

TEST_F(SoupHttpTest, DownloadMakesTheDirectoryAndReplacesOnlyOnSuccess) {
    TempDirectory dir;
    const std::string path = dir.Path() + "/new/deeper/file.bin";
    std::string big(300 * 1024, 'x');
    // A different letter every 97 bytes makes lost or misplaced pieces visible: offset 0 holds
    // 'a', offset 97 holds 't' (97 % 26 = 19).
    for (std::size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
    _server->Answer("/file", {200, big, "application/octet-stream"});
    _server->Answer("/gone", {404, "no file", "text/plain"});

    auto good = _http->Download(_server->Url("/file"), {}, path);
    ASSERT_TRUE(Wait(*good));
    EXPECT_TRUE(good->Response().Succeeded()) << good->Response().Error;
    EXPECT_EQ(ReadFile(path), big);
    // The bytes went to the file and are not kept in memory as well.
    EXPECT_TRUE(good->Response().Body.empty());
    // Data is collected under the .part name beside the target, so the target changes only once
    // the download is complete.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    // A failed download of the same path keeps the good file and leaves no part file.
    auto bad = _http->Download(_server->Url("/gone"), {}, path);
    ASSERT_TRUE(Wait(*bad));
    EXPECT_FALSE(bad->Response().Succeeded());
    EXPECT_EQ(bad->Response().Error, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(ReadFile(path), big);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    // So does a cancelled one.
    _server->Answer("/stall", Stalled());
    auto cancelled = _http->Download(_server->Url("/stall"), {}, path);
    for (int i = 0; i < 5; ++i) _pump->Pump();
    cancelled.reset();
    // No pump runs after the handle is dropped, so the part file must be removed by the
    // cancellation itself and not by a later callback.
    EXPECT_EQ(ReadFile(path), big);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST_F(SoupHttpTest, PicturesDecodeIntoTexturesAndOtherBytesFail) {
    _server->Answer("/a.png", {200, PngBytes(5, 3), "image/png"});
    _server->Answer("/a.jpeg", {200, JpegBytes(16, 8), "image/jpeg"});
    _server->Answer("/a.txt", {200, "<html>no picture</html>", "text/html"});
    auto png = _http->GetPicture(_server->Url("/a.png"), {});
    auto jpeg = _http->GetPicture(_server->Url("/a.jpeg"), {});
    auto text = _http->GetPicture(_server->Url("/a.txt"), {});
    ASSERT_TRUE(Wait(*png));
    ASSERT_TRUE(Wait(*jpeg));
    ASSERT_TRUE(Wait(*text));
    ASSERT_TRUE(png->Response().Picture);
    EXPECT_EQ(png->Response().Picture->Width(), 5);
    EXPECT_EQ(png->Response().Picture->Height(), 3);
    const auto pixels = png->Response().Picture->Pixels();
    // Row 2 of a picture 5 wide, column 4: pixel 14, byte 56. TestPixels gives it 4 * 10 = 40 red,
    // 2 * 10 = 20 green and 77 blue.
    const std::size_t at = (2 * 5 + 4) * 4;  // pixel (4, 2)
    EXPECT_EQ(pixels[at], 40);
    EXPECT_EQ(pixels[at + 1], 20);
    EXPECT_EQ(pixels[at + 2], 77);
    ASSERT_TRUE(jpeg->Response().Picture);
    // Only the size is compared, because JPEG does not keep exact pixel values.
    EXPECT_EQ(jpeg->Response().Picture->Width(), 16);
    EXPECT_EQ(jpeg->Response().Picture->Height(), 8);
    // The page arrived with status 200, yet the request fails because its bytes are not a picture.
    // The format is judged by the content.
    EXPECT_FALSE(text->Response().Succeeded());
    EXPECT_EQ(text->Response().Picture, nullptr);
    EXPECT_EQ(text->Response().Error, "cannot read picture: neither PNG nor JPEG");
}

TEST(PictureDecoder, RefusesTruncatedAndOversizedPictures) {
    engine::Texture texture(8, 8);
    std::string png = PngBytes(4, 4);
    // Half the file still starts with a valid signature, so the decoder gets past the format check
    // and fails on the missing data.
    png.resize(png.size() / 2);
    EXPECT_FALSE(platform::PictureDecoder::DecodeInto(
        texture, {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}));
    EXPECT_EQ(texture.Width(), 8);  // unchanged on failure
    // A PNG header that claims 20000 x 20000 pixels is refused before any pixel memory is taken.
    std::string huge = PngBytes(1, 1);
    // 20000 is 0x4e20, written with the high byte first as PNG stores its numbers.
    const unsigned char side[4] = {0x00, 0x00, 0x4e, 0x20};
    // The 8-byte signature and the first chunk's 4-byte length and 4-byte type come first, so the
    // width starts at byte 16 and the height at byte 20.
    std::memcpy(huge.data() + 16, side, 4);
    std::memcpy(huge.data() + 20, side, 4);
    auto decoded = platform::PictureDecoder::DecodeInto(
        texture, {reinterpret_cast<const std::uint8_t*>(huge.data()), huge.size()});
    EXPECT_FALSE(decoded);
}

TEST_F(SoupHttpTest, MultipartFormReachesTheServerAsItsParts) {
    std::string fileBytes = "\x00\x01binary--\r\nmore";
    fileBytes += std::string(1, '\0');
    // The server side takes the body apart with libsoup's own multipart parser, so the encoder is
    // checked by an independent reader. Each part becomes name=size:first four bytes, then the
    // file name in brackets if it has one, then a semicolon.
    _server->Handle("/Upload", [](const SeenRequest& seen) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_MULTIPART);
        soup_message_headers_append(headers, "Content-Type", seen.Headers.at("content-type").c_str());
        GBytes* body = g_bytes_new(seen.Body.data(), seen.Body.size());
        SoupMultipart* multipart = soup_multipart_new_from_message(headers, body);
        std::string summary;
        // A body that libsoup cannot parse gives null; the summary then stays empty and the
        // comparison in the test fails.
        if (multipart) {
            for (int i = 0; i < soup_multipart_get_length(multipart); ++i) {
                SoupMessageHeaders* partHeaders = nullptr;
                GBytes* partBody = nullptr;
                // The part's headers and body still belong to the multipart object and are not
                // released here; the disposition string and the parameter table below are the
                // caller's to free.
                soup_multipart_get_part(multipart, i, &partHeaders, &partBody);
                char* disposition = nullptr;
                GHashTable* params = nullptr;
                soup_message_headers_get_content_disposition(partHeaders, &disposition, &params);
                gsize size = 0;
                const char* data = static_cast<const char*>(g_bytes_get_data(partBody, &size));
                summary += std::string(static_cast<const char*>(g_hash_table_lookup(params, "name"))) + "=" +
                           std::to_string(size) + ":" + std::string(data, size).substr(0, 4);
                // The lookup gives null for a part sent without a file name, as with "id".
                if (auto* file = static_cast<const char*>(g_hash_table_lookup(params, "filename")))
                    summary += "(" + std::string(file) + ")";
                summary += ";";
                g_free(disposition);
                g_hash_table_destroy(params);
            }
            soup_multipart_free(multipart);
        }
        g_bytes_unref(body);
        soup_message_headers_unref(headers);
        return TinyAnswer{200, summary, "text/plain"};
    });
    auto request = _http->PostForm(_server->Url("/Upload"), {},
                                   {{"file", fileBytes, "clip.mp4", ""}, {"id", "0f8fad5b-d9cb-469f-a165-70867728950e", "", ""}});
    ASSERT_TRUE(Wait(*request));
    ASSERT_TRUE(request->Response().Succeeded()) << request->Response().Error;
    // The id is a UUID of 36 characters, hence 36:0f8f.
    EXPECT_EQ(request->Response().Body, "file=" + std::to_string(fileBytes.size()) + ":" + fileBytes.substr(0, 4) +
                                            "(clip.mp4);id=36:0f8f;");
    EXPECT_FLOAT_EQ(request->UploadProgress(), 1.0f);
}

TEST(MultipartForm, FramesPartsWithTheBoundaryAndQuotesNames) {
    // A fixed boundary makes the whole body predictable, down to each line break.
    auto encoded = platform::MultipartForm::Encode({{"a\"b", "v", "", ""}, {"f", "data", "x\r\n.txt", "text/plain"}},
                                                   "BOUND");
    EXPECT_EQ(encoded.ContentType, "multipart/form-data; boundary=BOUND");
    // Quotes and line breaks in names are percent-encoded, because written raw they would end the
    // quoted value or the header line. A part without a file name or type simply lacks those
    // fields.
    EXPECT_EQ(encoded.Body,
              "--BOUND\r\nContent-Disposition: form-data; name=\"a%22b\"\r\n\r\nv\r\n"
              "--BOUND\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x%0D%0A.txt\"\r\n"
              "Content-Type: text/plain\r\n\r\ndata\r\n--BOUND--\r\n");
    // A random boundary never occurs in the data.
    auto random = platform::MultipartForm::Encode({{"a", "----StepbackFormBoundary", "", ""}});
    const std::string boundary = random.ContentType.substr(random.ContentType.find('=') + 1);
    // The body opens with two dashes followed by the boundary, so the boundary is found at offset
    // 2.
    EXPECT_EQ(random.Body.find(boundary + "\r\n"), 0u + 2);
}

// TLS: the local authority's certificate is trusted only when its CA file is given, and the system
// store keeps working beside it (checked by refusing a server our CA did not issue).
TEST_F(SoupHttpTest, TrustsTheExtraAuthorityAndNothingElse) {
    TempDirectory dir;
    // Two authorities issue certificates for the same names, so the issuer is the only difference
    // between an accepted and a refused connection.
    auto files = server::Certificates::Ensure(dir.Path() + "/a", {"localhost", "127.0.0.1"}, std::time(nullptr));
    auto other = server::Certificates::Ensure(dir.Path() + "/b", {"localhost", "127.0.0.1"}, std::time(nullptr));
    ASSERT_TRUE(files.Ok()) << files.Error();
    ASSERT_TRUE(other.Ok()) << other.Error();
    TinyServer secure(_context, files.Value().Certificate, files.Value().Key);
    secure.Answer("/hello", {200, "\"hi\""});

    auto trusting = MakeClient(Trusting(files.Value().CaCertificate));
    auto strangers = MakeClient(Trusting(other.Value().CaCertificate));
    // No CA file is given here, so only the system store counts, and that does not know the
    // authority made above.
    auto plain = MakeClient({});
    auto ok = trusting->Send(HttpMethod::Get, secure.Url("/hello"), {}, "");
    auto refusedByOtherCa = strangers->Send(HttpMethod::Get, secure.Url("/hello"), {}, "");
    auto refusedBySystem = plain->Send(HttpMethod::Get, secure.Url("/hello"), {}, "");
    ASSERT_TRUE(Wait(*ok));
    ASSERT_TRUE(Wait(*refusedByOtherCa));
    ASSERT_TRUE(Wait(*refusedBySystem));
    EXPECT_TRUE(ok->Response().Succeeded()) << ok->Response().Error;
    EXPECT_EQ(ok->Response().Body, "\"hi\"");
    // The refusal comes during the TLS handshake, so these requests have no HTTP answer at all.
    EXPECT_FALSE(refusedByOtherCa->Response().TransferCompleted);
    EXPECT_FALSE(refusedBySystem->Response().TransferCompleted);
    // Three clients called, but the handler ran once: the refused ones never got as far as sending
    // their request.
    EXPECT_EQ(secure.Hits("/hello"), 1);

    // A CA file that does not exist makes Create fail instead of quietly giving a client that
    // knows only the system store.
    auto missing = platform::SoupHttp::Create(Trusting(dir.Path() + "/none.pem"));
    EXPECT_FALSE(missing);
}

}  // namespace
