// https addresses: the player trusts the certificate authority it is given (the local service's
// CA, made here the way the service makes it) and refuses a server that authority did not sign.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "platform/gst/player/GstVideoPlayer.h"
#include "platform/gst/player/TestMedia.h"
#include "server/Certificates.h"

namespace {

using platform::GstVideoPlayer;
using platform::VideoPlayerEvent;

// A libsoup https server on 127.0.0.1 with its own thread and context, answering "/file".
class TlsFileServer {
public:
    // Loads the file and the certificate, then starts the server thread and waits until it has
    // tried to listen, so Port() no longer changes once the constructor returns. If the
    // certificate cannot be loaded, it returns early with no loop, no thread and port 0.
    TlsFileServer(const server::CertificateFiles& files, const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        _body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        GError* error = nullptr;
        _certificate = g_tls_certificate_new_from_files(files.Certificate.c_str(), files.Key.c_str(), &error);
        if (!_certificate) {
            ADD_FAILURE() << "certificate: " << (error ? error->message : "?");
            if (error) g_error_free(error);
            return;
        }
        // The server gets a context of its own. The thread makes it the thread default before it
        // creates the server, so libsoup attaches its sources there and Handle runs on that
        // thread.
        _context = g_main_context_new();
        _loop = g_main_loop_new(_context, FALSE);
        bool started = false;
        // The flag is a local of the constructor captured by reference. That works because the
        // constructor waits for the flag and the thread does not touch it again after setting it.
        _thread = std::thread([this, &started] {
            g_main_context_push_thread_default(_context);
            _server = soup_server_new("tls-certificate", _certificate, nullptr);
            soup_server_add_handler(_server, "/file", &TlsFileServer::Handle, this, nullptr);
            GError* listenError = nullptr;
            if (soup_server_listen_local(_server, 0, static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY),
                                         &listenError)) {
                // The chosen port can only be read back from the listening addresses. The list and
                // its entries belong to the caller, hence the full free.
                GSList* uris = soup_server_get_uris(_server);
                if (uris) _port = g_uri_get_port(static_cast<GUri*>(uris->data));
                g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            } else if (listenError) {
                g_error_free(listenError);
            }
            {
                // Taking the lock keeps this write from falling between the constructor's look at
                // the flag and its going to sleep, which would lose the wake-up. It also makes
                // _port visible to the constructor's thread.
                std::lock_guard guard(_lock);
                started = true;
            }
            _ready.notify_all();
            g_main_loop_run(_loop);
            // Reached once the loop has quit. The server is released on the thread that ran it,
            // while its context is still the default one.
            soup_server_disconnect(_server);
            g_object_unref(_server);
            g_main_context_pop_thread_default(_context);
        });
        std::unique_lock guard(_lock);
        // The condition covers a thread that was ready before the wait began, as well as a
        // spurious wake-up.
        _ready.wait(guard, [&] { return started; });
    }
    // The loop and its context are released only after the join, because the thread uses both
    // until its last line. A null loop means the certificate failed and no thread was started.
    ~TlsFileServer() {
        if (_loop) {
            g_main_loop_quit(_loop);
            _thread.join();
            g_main_loop_unref(_loop);
            g_main_context_unref(_context);
        }
        if (_certificate) g_object_unref(_certificate);
    }
    int Port() const { return _port; }

private:
    // Runs on the server's thread.
    static void Handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        auto* self = static_cast<TlsFileServer*>(data);
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        // Static memory means libsoup does not copy the bytes, so _body must stay unchanged and
        // outlive the responses. The destructor joins the thread before the members go.
        soup_server_message_set_response(message, "video/mp4", SOUP_MEMORY_STATIC, self->_body.data(), self->_body.size());
    }

    std::vector<char> _body;
    GTlsCertificate* _certificate = nullptr;
    GMainContext* _context = nullptr;
    GMainLoop* _loop = nullptr;
    SoupServer* _server = nullptr;
    int _port = 0;
    std::thread _thread;
    std::mutex _lock;
    std::condition_variable _ready;
};

// Steps the player about every 5 ms and tests the condition right after each step, so state set by
// the player's listener is seen at once. Returns false when the time runs out.
bool RunUntil(GstVideoPlayer& player, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        player.Update();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Both halves open the same address on the same server and differ only in the authority handed to
// the player, so a different outcome comes from trust alone.
TEST(GstVideoPlayerHttps, TrustsTheGivenAuthorityOnly) {
    testing_media::TestMedia media;
    const std::string video = media.Video("clip.mp4", 1);
    ASSERT_FALSE(video.empty());
    const auto files = server::Certificates::Ensure((media.Folder() / "tls").string(), {"127.0.0.1", "localhost"},
                                                    static_cast<int64_t>(std::time(nullptr)));
    ASSERT_TRUE(files.Ok()) << files.Error();
    TlsFileServer server(files.Value(), video);
    // The port is still 0 if either the certificate or the listening failed.
    ASSERT_GT(server.Port(), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/file";

    {
        GstVideoPlayer player(GstVideoPlayer::Options{GstVideoPlayer::AudioOutput::Silent, files.Value().CaCertificate, "https player"});
        bool ready = false;
        // The flag latches: events that follow ReadyToPlay must not clear it before RunUntil
        // looks.
        player.SetListener([&](VideoPlayerEvent e) { ready = ready || e == VideoPlayerEvent::ReadyToPlay; });
        ASSERT_TRUE(player.Open(url));
        ASSERT_TRUE(RunUntil(player, [&] { return ready; }, 10)) << "the local authority's server is trusted";
        // 320 is the default width of TestMedia::Video, so a real picture from the served file was
        // decoded.
        EXPECT_EQ(player.VideoWidth(), 320);
    }
    {
        // Without the authority the system's list applies, which does not know the local one.
        GstVideoPlayer player(GstVideoPlayer::Options{GstVideoPlayer::AudioOutput::Silent, "", "https player"});
        bool ready = false, failed = false;
        player.SetListener([&](VideoPlayerEvent e) {
            ready = ready || e == VideoPlayerEvent::ReadyToPlay;
            failed = failed || e == VideoPlayerEvent::ErrorOccurred;
        });
        ASSERT_TRUE(player.Open(url));
        // Waiting for either event ends the wait at once if the server is wrongly accepted, and
        // the checks below then tell which one came.
        ASSERT_TRUE(RunUntil(player, [&] { return failed || ready; }, 10));
        EXPECT_FALSE(ready);
        EXPECT_TRUE(failed);
    }
}

}  // namespace
