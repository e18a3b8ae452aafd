#pragma once
// The reference media of a practice screen (the video, or the music on the music screen): the
// player with its events, the timeline with its time text and drag-to-seek, the A-B clip loop,
// play/pause, mute, fill/fit and the video's window, the control bars that hide themselves, the
// touch components on the pictures, and the settings panel with its option lists. A part of
// DelayCameraController, on the screen's node; it reaches the camera pictures and the recording
// only through the Links it is given.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Task.h"
#include "platform/VideoPlayer.h"
#include "platform/VideoDisplay.h"
#include "practice/DelayCameraElements.h"
#include "practice/DelayCameraState.h"
#include "practice/PracticePolicy.h"
#include "practice/PracticeServices.h"
#include "practice/PracticeTypes.h"
#include "service/Enums.h"
#include "ui/BindItem.h"

namespace engine {
class Node;
class Slider;
struct PointerEvent;
}  // namespace engine

namespace practice {

class ReferenceMedia final : public engine::Behaviour {
public:
    // What the reference media needs from the rest of the screen.
    struct Links {
        // The recording's state and its one control: the media's end ends a recording, and a
        // chosen recording starts when the media starts.
        std::function<bool()> IsRecording;
        std::function<bool()> NoRecordChosen;
        std::function<void()> StartOrStopRecord;
        // The settings panel chose another kind of recording.
        std::function<void()> RecordTypeStored;
        // The camera pictures are fitted again (the video's size is known, or the screen turned).
        std::function<void(ResizeReason)> ResizePictures;
        // Taps and drags on the pictures' divider, in reference units with y counting upwards.
        std::function<void(engine::Vec2)> DividerDragged;
        std::function<void()> DividerDropped;
    };

    ReferenceMedia(PracticeServices services, const DelayCameraElements& elements, DelayCameraState& state,
                   const PracticePolicy& policy);
    ~ReferenceMedia() override;

    void SetLinks(Links links) { _links = std::move(links); }

    // --- The screen's operations (see DelayCameraController) ---
    void OnPlayerEvent(platform::VideoPlayerEvent event);
    void OnReferenceMediaReady(int videoWidth, int videoHeight);
    void PlayOrPause();
    void SetPlayBtnSprite();
    void ToggleMute(engine::Node& button);
    void CenterBtnClick();
    void ChangeVideoScaleMode(platform::VideoScaleMode mode);
    void SwithClipLoop();
    std::pair<double, double> GetTimelineRange() const;
    void CreateTimelineDragEvents(engine::Node& slider);
    void OnTimeSliderBeginDrag(engine::Slider& slider);
    void OnTimeSliderDrag(engine::Slider& slider);
    void OnTimeSliderEndDrag();
    void HideVideoActionBtnsA();
    engine::Task HideVideoActionBtns();
    void HideControlBarsSoon();
    engine::Task ShowVideoActionBtns(bool ignoreHide);
    void OnVideoAreaClick();
    void PlayPrevVideo();
    void PlayNextVideo();
    void OpenSettingsPanel();
    void ConfirmSettingsPanel();
    void CloseSettingsPanel();
    void ResizeVideoUVRect(ResizeReason reason);
    static std::string TimeText(double seconds);

    // --- Steps of the screen's life ---
    // Opens the selected media (again, for the previous or next video) in a new or the same player.
    void OpenReferenceMedia();
    // Wires the bars' buttons, the tap detector, the divider handle, the video's pan and the lists.
    void BindVideoControls();
    void BindOptionLists();
    // At the ready countdown's end: plays the media when it is ready (and starts a chosen
    // recording), else shows the loading bar until it is.
    void StartAtCountdownEnd();
    // Each frame, first: the player's newest picture and its events.
    void Step();
    // Each frame, last: the time text, the timeline and the clip loop.
    void UpdateTimeline();
    // Plays the recording at `path` in the finish panel's picture, paused.
    void PlayRecording(const std::string& path);
    void PlayOrPauseRecording();
    // Lets the player go of its file (before the recording is deleted).
    void StopPlayer();
    // Pauses before a recording starts or stops, plays when it has started.
    void Pause();
    void Play();
    // At the screen's end.
    void Shutdown();

    // --- Reads ---
    bool MediaInited() const { return _policy.FitsVideoPicture() ? _videoInited : _audioInited; }
    bool VideoInited() const { return _videoInited; }
    bool AudioInited() const { return _audioInited; }
    platform::VideoPlayer* ReferencePlayer() const { return _referencePlayer.get(); }
    platform::VideoDisplay* VideoDisplay() const { return _elements.VideoImage.Get(); }
    bool IsClipLoopOn() const { return _isClipLoopOn; }
    bool IsVideoCenterAndBig() const { return _isVideoCenterAndBig; }
    float PlaybackRate() const { return _playbackRate; }
    bool HasVideoActionTask() const { return _videoActionTask.IsRunning(); }

    std::string TypeName() const override { return "ReferenceMedia"; }

private:
    bool FinishPanelShown() const;
    void SetSpriteShown(const engine::Weak<engine::Node>& first, const engine::Weak<engine::Node>& second, bool showFirst);
    void ShowBars(bool shown);
    void HideLoading();
    // The timeline's pointer reports on `slider`.
    void TimelinePressed(engine::Weak<engine::Slider> slider, engine::PointerEvent& event);
    void TimelineDragged(engine::Weak<engine::Slider> slider, engine::PointerEvent& event);
    void TimelineReleased(engine::PointerEvent& event);
    // The option lists' choices.
    void SpeedChosen(ui::BindItem<float>& item);
    void RecordTypeChosen(ui::BindItem<service::RecordType>& item);
    void OnDividerHandleDragged(engine::Vec2 delta);
    void OnDividerHandleDropped(engine::Vec2 delta);

    PracticeServices _services;
    const DelayCameraElements& _elements;
    DelayCameraState& _state;
    const PracticePolicy& _policy;
    Links _links;
    std::unique_ptr<platform::VideoPlayer> _referencePlayer;
    bool _videoInited = false;
    bool _audioInited = false;
    engine::Vec2 _videoSize{0, 0};
    bool _isVideoCenterAndBig = true;
    float _playbackRate = 1;
    bool _isClipLoopOn = false;
    bool _wasPlayingBeforeTimelineDrag = false;
    engine::TaskSlot _videoActionTask;
    std::vector<engine::Weak<engine::Node>> _timelinesWired;
    double _lastClipLoopLog = -1e9;
};

}  // namespace practice
