#include "shell/FileDropOpener.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "engine/App.h"
#include "engine/EventSystem.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/Wait.h"
#include "platform/bridges/ScreenRotation.h"
#include "service/Store.h"
#include "shell/FrameTaskManager.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "shell/Toast.h"

namespace shell {
namespace {

// Each drop that opens something takes the next number; a drop still waiting for the old practice
// screen to go gives way to a newer one.
std::uint64_t latestDrop = 0;

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool PracticeOpen() { return Screens::IsOpen(ScreenNames::DelayCamera) || Screens::IsOpen(ScreenNames::DelayCameraAudio); }

// A practice screen asked for and not there yet (the music picker opens its screen asynchronously).
bool PracticeComing() {
    engine::App* app = engine::App::TryCurrent();
    if (!app) return false;
    return app->Scenes().IsLoading(ScreenNames::DelayCamera) || app->Scenes().IsLoading(ScreenNames::DelayCameraAudio);
}

void Practise(const std::string& path, platform::MediaFileKind kind) {
    if (kind == platform::MediaFileKind::Video) {
        auto video = std::make_shared<service::Video>();
        video->Url = path;
        video->Title = std::filesystem::path(path).stem().string();
        video->Type = service::VideoType::Local;
        service::Store::SelecetedVideo = std::move(video);
    } else {
        // As the music picker does: no selected video, and the default video's address is the
        // music the music screen plays.
        service::Store::SelecetedVideo = nullptr;
        if (!service::Store::DefaultVideo)
            service::Store::DefaultVideo =
                std::make_shared<service::Video>(service::Store::MakeDefaultVideo(service::Store::AppSettings()));
        service::Store::DefaultVideo->Url = path;
    }
    platform::ScreenRotation::AllowFreeRotation();
    Screens::Open(kind == platform::MediaFileKind::Video ? ScreenNames::DelayCamera : ScreenNames::DelayCameraAudio);
}

engine::Task PractiseWhenClosed(std::uint64_t drop, std::string path, platform::MediaFileKind kind) {
    // From the next frame on every file of this drop has been seen, so only the last one opens a
    // screen.
    co_await engine::Wait::NextFrame();
    // The practice screen's clean-up clears the selected video when it goes, so the new one opens
    // after it has gone. Closing unloads at the end of the frame; one that was still on its way
    // when the file came is closed once it is there.
    while (drop == latestDrop && (PracticeOpen() || PracticeComing())) {
        Screens::Close(ScreenNames::DelayCamera);
        Screens::Close(ScreenNames::DelayCameraAudio);
        co_await engine::Wait::NextFrame();
    }
    if (drop == latestDrop) Practise(path, kind);
}

}  // namespace

std::string FileDropOpener::MissingText(const std::string& path) { return "找不到文件 " + FileNameOf(path); }

std::string FileDropOpener::NotMediaText(const std::string& path) {
    return FileNameOf(path) + " 不是视频或音乐文件，无法用来练习";
}

void FileDropOpener::Install(engine::App& app, Probe probe) {
    // Called by the event system in the input step, on the main thread.
    app.Events().OnFileDropped.AddListener([probe = std::move(probe)](const std::string& dropped) {
        std::string path = dropped;
        std::error_code error;
        if (!path.empty() && std::filesystem::path(path).is_relative()) path = std::filesystem::absolute(path, error).string();
        const platform::MediaFileKind kind = probe ? probe(path) : platform::MediaFileKind::Other;
        engine::Log::Info("Dropped file " + path + " (" +
                          (kind == platform::MediaFileKind::Video   ? "video"
                           : kind == platform::MediaFileKind::Audio ? "music"
                           : kind == platform::MediaFileKind::Missing ? "missing"
                                                                      : "not media") +
                          ")");
        Open(path, kind);
    });
}

void FileDropOpener::Open(const std::string& path, platform::MediaFileKind kind) {
    switch (kind) {
        case platform::MediaFileKind::Missing: Toast::Message(MissingText(path)); return;
        case platform::MediaFileKind::Other: Toast::Message(NotMediaText(path)); return;
        case platform::MediaFileKind::Video:
        case platform::MediaFileKind::Audio: break;
    }
    // The task runs on the app-wide runner: no screen owns a drop.
    FrameTaskManager::Instance().GetNode().RunTask(PractiseWhenClosed(++latestDrop, path, kind));
}

}  // namespace shell
