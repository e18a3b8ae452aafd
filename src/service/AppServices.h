#pragma once
// The app-wide services in one object: the HTTP client, the app-wide task runner, the toast sink,
// the WebRTC library with what the remote-camera link needs, the cameras, the delay coder, the
// recorders, the player maker, the media gallery, the display and the settings the screens read.
// The app fills one at start and hands it to the screen registry; code below the screens that no
// screen hands it to (the request helper's operations, AppTaskRunner, CacheStore's toasts, the
// remote link's ConnectionManager) reads the installed one through AppServices::Current().
//
//   service::AppServices services;
//   services.Http = http.get();
//   service::ScopedAppServices installed(services);   // taken back when `installed` goes
//
// Nothing here is owned: every pointer outlives the run. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Task.h"

namespace platform {
class Camera;
class CameraRecorder;
class Clipboard;
class DelayCodec;
class Display;
class Http;
class MediaGallery;
class ScreenRecorder;
class VideoCoverMaker;
class VideoPlayer;
class WebRtc;
}  // namespace platform

namespace service {

class Settings;

struct AppServices {
    // The client of every request (WebRequestHelper). Null: a request is a programming error.
    platform::Http* Http = nullptr;
    // Starts work that must outlive the screen that asked for it (see AppTaskRunner). Empty: a node
    // of the survivors' scene runs it.
    std::function<void(engine::Task)> RunTask;
    // Shows an error text to the user (CacheStore's failed fetches). Empty: a log line.
    std::function<void(const std::string&)> Toast;

    // The WebRTC library of the remote-camera link, or null with the reason in words for the user
    // (what is missing, such as "缺少 GStreamer 插件 webrtc"; empty when nobody tried).
    platform::WebRtc* WebRtc = nullptr;
    std::string WebRtcUnavailable;
    // Extra local addresses for ICE in every peer connection (127.0.0.1 for two programs on one
    // machine, loopback in tests).
    std::vector<std::string> ExtraLocalAddresses;

    // The cameras (practice screens and the remote-camera link) and the delayed picture's coder.
    platform::Camera* Camera = nullptr;
    platform::DelayCodec* Codec = nullptr;
    // Makes the reference video's player, one per screen opening. Empty: no player.
    std::function<std::unique_ptr<platform::VideoPlayer>()> MakePlayer;
    // The app-owned recorders; the app's frame loop steps them (Update) once per frame.
    platform::CameraRecorder* CameraRecorder = nullptr;
    platform::ScreenRecorder* ScreenRecorder = nullptr;
    // Told about new and removed recordings.
    platform::MediaGallery* Gallery = nullptr;
    // The display the screens turn and size (set by the app while its window or surface exists).
    platform::Display* Display = nullptr;
    // The system clipboard (set by the app while its window or surface exists). Null: none.
    platform::Clipboard* Clipboard = nullptr;
    // Makes the covers of videos picked from the gallery, off the main thread. Null: none.
    platform::VideoCoverMaker* CoverMaker = nullptr;
    // The gallery plug-in's pick of one file (title, MIME filter such as "video/*"); `done` gets
    // the chosen file's absolute path, or nullopt when the user cancelled, later on the main
    // thread. Empty: every pick is cancelled.
    using PickDone = std::function<void(std::optional<std::string> path)>;
    std::function<void(const std::string& title, const std::string& mime, PickDone done)> PickFromGallery;

    // The settings the screens read, and whether the run is headless (no window, a manual clock).
    const service::Settings* Settings = nullptr;
    bool Headless = false;

    // The installed services, or null when none are (unit tests that need none).
    static AppServices* Current();

private:
    friend class ScopedAppServices;
    static AppServices*& Installed();
};

}  // namespace service
