#pragma once
// The replay control over the delayed picture of a practice screen: pause it while the live
// picture and the delay buffer run on, drag through what the buffer holds, play it slowly or step
// picture by picture, let the reference media follow, save a clip of it among the recordings and
// go back to the live delay without a new countdown. A part of DelayCameraController, on the
// screen's node; it reaches the camera pictures and the reference media only through its Links.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Weak.h"
#include "platform/camera/DelayReplay.h"
#include "practice/PracticeServices.h"
#include "practice/replay/ReplayPlayback.h"

namespace engine {
class Button;
class Node;
class Slider;
class Text;
class Toggle;
}  // namespace engine
namespace platform {
class VideoPlayer;
}

namespace practice {

class DelayBuffer;

class ReplayControl final : public engine::Behaviour {
public:
    // What the control needs from the rest of the screen.
    struct Links {
        // The delay buffer of the camera pictures.
        std::function<DelayBuffer*()> Buffer;
        // The delayed picture is on screen (the delay's countdown is over).
        std::function<bool()> DelayShown;
        // The third slot shows the remote camera's picture.
        std::function<bool()> RemotePicture;
        // Draws a replayed picture into the delayed slot.
        std::function<void(const platform::DelayedPicture&)> ShowPicture;
        // True while replaying: the live delayed picture stops drawing into the slot (the buffer
        // goes on); false draws the live delayed picture again at once.
        std::function<void(bool)> SetReplaying;
        // The reference video's (or music's) player, or null.
        std::function<platform::VideoPlayer*()> ReferencePlayer;
    };

    // The nodes scripts and tests tap, by name.
    static constexpr const char* ReplayBarName = "ReplayBar";
    static constexpr const char* ReplayBtnName = "ReplayBtn";
    static constexpr const char* MessageName = "ReplayMessage";
    static constexpr const char* PanelName = "ReplayPanel";
    static constexpr const char* TimelineName = "ReplayTimeline";
    static constexpr const char* TimeTextName = "ReplayTimeText";
    static constexpr const char* StepBackBtnName = "StepBackBtn";
    static constexpr const char* PlayBtnName = "ReplayPlayBtn";
    static constexpr const char* StepForwardBtnName = "StepForwardBtn";
    static constexpr const char* RatesName = "SlowRates";
    static constexpr const char* MarkBtnName = "MarkBtn";
    static constexpr const char* SaveBtnName = "SaveClipBtn";
    static constexpr const char* FollowName = "FollowToggle";
    static constexpr const char* LiveBtnName = "LiveBtn";
    static constexpr const char* SaveChoicesName = "SaveChoices";
    // The rate segments, slowest first, and the save choices, in the order of ReplayPlayback::Rates
    // and SaveChoiceSeconds.
    static constexpr const char* RateNames[] = {"Rate025", "Rate05", "Rate1"};
    static constexpr const char* SaveChoiceNames[] = {"Save10", "Save30", "Save60", "SaveMarked", "SaveCancel"};
    static constexpr double SaveChoiceSeconds[] = {10, 30, 60};

    explicit ReplayControl(PracticeServices services) : _services(std::move(services)) {}
    ~ReplayControl() override;

    void SetLinks(Links links) { _links = std::move(links); }
    // Builds the control's elements and binds them: the pause button over the delayed picture's
    // slot, the panel across the bottom of `screen` (over the screen's bottom bar while it shows).
    // `followCaption` names what follows the replay ("视频跟随" for the video, "音乐跟随" for music).
    void Build(engine::Node& slot, engine::Node& screen, const std::string& followCaption);

    // --- The control's operations ---
    // Pauses the delayed picture and opens the replay panel (or says why replay is not possible).
    void Pause();
    void BackToLive();
    void PlayOrPause();
    void StepBack();
    void StepForward();
    void RateChosen(int index, bool on);
    void TimelineMoved(float value);
    void Mark();
    void OpenSaveChoices();
    void SaveChoice(int index);
    void FollowChanged(bool on);

    // --- Steps of the screen's life ---
    void Update() override;
    void OnDestroy() override;

    // --- Reads ---
    bool Replaying() const { return _playback.Active(); }
    const ReplayPlayback& Playback() const { return _playback; }
    std::optional<double> MarkA() const { return _markA; }
    std::optional<double> MarkB() const { return _markB; }
    std::size_t SavesRunning() const { return _saves.size(); }

    std::string TypeName() const override { return "ReplayControl"; }

    // --- Elements, set where Build makes them ---
    engine::Weak<engine::Node> ReplayBar;
    engine::Weak<engine::Button> ReplayBtn;
    engine::Weak<engine::Text> Message;
    engine::Weak<engine::Node> Panel;
    engine::Weak<engine::Slider> Timeline;
    engine::Weak<engine::Text> TimeText;
    engine::Weak<engine::Text> PlayText;
    engine::Weak<engine::Text> MarkText;
    engine::Weak<engine::Toggle> Follow;
    engine::Weak<engine::Node> ActionRow;
    engine::Weak<engine::Node> SaveChoices;
    engine::Weak<engine::Button> SaveMarkedBtn;
    std::vector<engine::Weak<engine::Toggle>> RateToggles;

private:
    void End();
    void ShowMessage(const std::string& text);
    void Refresh();
    void FollowReference();
    void SaveClip(std::shared_ptr<platform::ClipSave> save);
    std::string ClipPath() const;
    double Now() const;

    PracticeServices _services;
    Links _links;
    ReplayPlayback _playback;
    int _rateIndex = 1;  // 0.5x: slow motion is what replay is for
    std::optional<double> _markA;
    std::optional<double> _markB;
    std::vector<std::shared_ptr<platform::ClipSave>> _saves;
    double _messageUntil = 0;
    // The reference media when the replay started, for following it.
    bool _follow = true;
    bool _referenceWasPlaying = false;
    double _referenceStart = 0;
    double _positionStart = 0;
    double _referenceSought = -1;
    double _lastFollowSeek = -1;
};

}  // namespace practice
