#pragma once
// Adding a video from the phone's gallery to the signed-in user's list, the one flow that the video
// picker and the link-import page share: the gallery pick ("Select a video", "video/*"), the cover
// made by VideoPreview, the registration with the service (POST of a NewVideoRequest) and the new
// Video appended to my list and saved. The screen that owns it says how it shows each step through
// its hooks; the picker also gives the duplicate test that the link-import page does without.
// Lives on the screen's canvas, so its requests and the cover end with the screen.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Texture.h"
#include "service/Video.h"

namespace library {

class PhoneVideoAdder : public engine::Behaviour {
public:
    struct Hooks {
        // A file was chosen and its cover is being made (the picker shows its loading panel).
        std::function<void()> CoverStarted;
        // The cover is made and written at coverPath.
        std::function<void(const std::shared_ptr<engine::Texture>& cover, const std::string& coverPath)> CoverReady;
        // Whether my list already holds this file with this cover; then nothing is sent and
        // Duplicate is called. Empty: every pick is sent.
        std::function<bool(const std::string& videoPath, const std::string& coverPath)> IsAlreadyListed;
        std::function<void()> Duplicate;
        // The service registered the video and my list holds it.
        std::function<void(const service::Video& video)> Added;
        // The add ended without a new video; the text is for the user's toast.
        std::function<void(const std::string& message)> Failed;
    };
    Hooks hooks;

    // The whole flow. Without a signed-in user it opens "Login" instead; while an earlier pick or
    // add is still under way it does nothing, so a second tap does not open a second chooser.
    void PickVideo();
    // From a chosen file on: cover, registration, my list (the gallery's answer, or a file given
    // another way).
    void AddFile(const std::string& videoPath);
    bool IsBusy() const { return _busy; }

    std::string TypeName() const override { return "PhoneVideoAdder"; }

private:
    void OnPicked(std::optional<std::string> path);
    void OnCover(const std::string& videoPath, std::shared_ptr<engine::Texture> cover, const std::string& coverPath,
                 double lengthSeconds);
    void OnNoCover(const std::string& why);
    void OnRegistered(service::Video video, const std::string& answer);
    void OnNotRegistered(const std::string& answer);
    void Fail(const std::string& message);

    bool _busy = false;
};

}  // namespace library
