/*
 * Takes a video from the gallery to the stored user's list as a chain of callbacks: PickVideo,
 * OnPicked, AddFile, OnCover, OnRegistered. The slow steps (the chooser, the cover, the request)
 * are started with the next method bound as their callback, so nothing here blocks. _busy is the
 * state the chain shares: it goes up before the chooser opens and again when a file is taken, and
 * every way out of the chain lowers it. The hooks tell the owning screen about progress, and an
 * unset hook is skipped.
 */
#include "library/PhoneVideoAdder.h"

#include "engine/Bind.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "library/LibraryTexts.h"
#include "library/VideoPreview.h"
#include "service/AppServices.h"
#include "service/Json.h"
#include "service/RequestBodies.h"
#include "service/Store.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"

namespace library {
namespace {

// A stored user without an id counts as signed out, because the id is what the registration sends
// as CreatorId.
bool SignedIn() {
    const std::shared_ptr<service::User> user = service::Store::GetUser();
    return user && user->Id && !user->Id->empty();
}

}  // namespace

void PhoneVideoAdder::PickVideo() {
    if (!SignedIn()) {
        shell::Screens::Open(shell::ScreenNames::Login);
        return;
    }
    if (_busy) {
        engine::Log::Info("PickVideo: a video is being added already");
        return;
    }
    service::AppServices* services = service::AppServices::Current();
    if (!services || !services->PickFromGallery) {
        engine::Log::Warning("PickVideo: this app has no gallery picker");
        return;
    }
    _busy = true;
    // Called later on the main thread; does nothing once this screen is gone.
    services->PickFromGallery("Select a video", "video/*", engine::Bind(this, &PhoneVideoAdder::OnPicked));
}

void PhoneVideoAdder::OnPicked(std::optional<std::string> path) {
    // Lowered first, so a cancelled pick (no path, or an empty one) leaves the adder ready for the
    // next tap. With a path, AddFile raises it again before this method returns.
    _busy = false;
    if (!path || path->empty()) {
        engine::Log::Info("PickVideo: the pick was cancelled");
        return;
    }
    engine::Log::Info("Permission result: granted");
    AddFile(*path);
}

void PhoneVideoAdder::AddFile(const std::string& videoPath) {
    // Raised here as well as in PickVideo, since OnPicked has just cleared it and a caller may
    // bring a file without any pick.
    _busy = true;
    if (hooks.CoverStarted) hooks.CoverStarted();
    VideoPreview::Create(GetNode()).VideoThumb(videoPath, engine::Bind(this, &PhoneVideoAdder::OnCover, videoPath),
                                               engine::Bind(this, &PhoneVideoAdder::OnNoCover));
}

void PhoneVideoAdder::OnCover(const std::string& videoPath, std::shared_ptr<engine::Texture> cover,
                              const std::string& coverPath, double lengthSeconds) {
    if (hooks.CoverReady) hooks.CoverReady(cover, coverPath);
    // The test compares the cover's path too, so it has to wait until the cover exists. It still
    // comes before the request, so a duplicate never reaches the service.
    if (hooks.IsAlreadyListed && hooks.IsAlreadyListed(videoPath, coverPath)) {
        _busy = false;
        if (hooks.Duplicate) hooks.Duplicate();
        return;
    }
    // The user may have signed out while the cover was being made.
    const std::shared_ptr<service::User> user = service::Store::GetUser();
    if (!user || !user->Id || user->Id->empty()) {
        Fail(LibraryTexts::AddFailed);
        return;
    }
    service::NewVideoRequest request;
    request.CreatorId = user->Id;
    request.Url = videoPath;
    request.ImageUrl = coverPath;
    // Without a texture the size is sent as 0 by 0, which the grid treats as unknown.
    request.Width = cover ? cover->Width() : 0;
    request.Height = cover ? cover->Height() : 0;
    // The cast drops the fraction: 12.9 seconds become 12.
    request.VideoLength = static_cast<int32_t>(lengthSeconds);
    request.Type = service::VideoType::Local;

    // The list entry is filled before sending and travels bound into OnRegistered, which has to
    // add no more than the id.
    service::Video video;
    video.Url = request.Url;
    video.ImageUrl = request.ImageUrl;
    video.Width = request.Width;
    video.Height = request.Height;
    video.VideoLengthInSecond = request.VideoLength;
    video.Type = service::VideoType::Local;
    GetNode().RunTask(service::WebRequestHelper::Post(service::Endpoints::NewVideo(), service::ToJson(request),
                                                      engine::Bind(this, &PhoneVideoAdder::OnRegistered, video),
                                                      engine::Bind(this, &PhoneVideoAdder::OnNotRegistered)));
}

void PhoneVideoAdder::OnNoCover(const std::string& why) {
    engine::Log::Warning("PickVideo: no cover: " + why);
    Fail(LibraryTexts::VideoUnreadable);
}

void PhoneVideoAdder::OnRegistered(service::Video video, const std::string& answer) {
    auto id = service::WebRequestHelper::ReadAnswer<std::string>(answer);
    // The parsed value is the id when there is one and it is not empty; otherwise the raw answer
    // text is taken as it came.
    video.Id = id && !id.Value().empty() ? id.Value() : answer;
    // Read again, because the stored user may have been replaced while the request ran; a copy of
    // an older one would undo changes made to the list since.
    const std::shared_ptr<service::User> current = service::Store::GetUser();
    if (!current) {
        Fail(LibraryTexts::AddFailed);
        return;
    }
    // A copy is saved, so that a failed write leaves the list in memory as the file has it.
    auto user = std::make_shared<service::User>(*current);
    user->MyWorkoutList.push_back(video);
    if (auto saved = service::Store::UpdateUser(user); !saved) {
        Fail(LibraryTexts::AddFailed);
        return;
    }
    _busy = false;
    // Reached only after the save succeeded, so a screen that rebuilds from the Store in this hook
    // finds the video there.
    if (hooks.Added) hooks.Added(video);
}

void PhoneVideoAdder::OnNotRegistered(const std::string& answer) {
    engine::Log::Error("PickVideo: the service did not register the video: " + answer);
    Fail(LibraryTexts::AddFailed);
}

void PhoneVideoAdder::Fail(const std::string& message) {
    // Lowered before the hook runs, so a screen that starts another add from it is not turned away
    // as busy.
    _busy = false;
    if (hooks.Failed) hooks.Failed(message);
}

}  // namespace library
