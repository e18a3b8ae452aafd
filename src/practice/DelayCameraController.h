#pragma once
// The practice screen "DelayCamera": the camera picture live and again a chosen number of seconds
// late beside a reference video, with recording. The screen's behaviour is here and its work in
// three parts on the same node, each reaching the others through the links this controller wires:
// CameraPictures (camera, delay buffer, layouts and fitting), ReferenceMedia (player, timeline,
// bars, settings lists) and PracticeRecording (record type, recorder, finish panel). What the
// music screen does differently is its PracticePolicy (MusicPolicy).
//
// The layout (DelayCameraScene) sets the typed element members (DelayCameraElements) where it
// makes the elements, and binds the controls to the operations below.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "platform/Camera.h"
#include "platform/Recorder.h"
#include "platform/VideoDisplay.h"
#include "platform/VideoPlayer.h"
#include "practice/DelayBuffer.h"
#include "practice/DelayCameraElements.h"
#include "practice/DelayCameraState.h"
#include "practice/PracticePolicy.h"
#include "practice/PracticeServices.h"
#include "practice/PracticeTypes.h"
#include "practice/ThirdPicture.h"
#include "shell/Navigation.h"

namespace engine {
class Node;
class Slider;
}  // namespace engine

namespace practice {

class CameraPictures;
class PracticeRecording;
class ReferenceMedia;
class ReplayControl;

class DelayCameraController : public engine::Behaviour,
                              public DelayCameraElements,
                              public DelayCameraState,
                              public ThirdPicture {
public:
    explicit DelayCameraController(PracticeServices services);
    ~DelayCameraController() override;

    // --- Camera pictures (CameraPictures) ---
    // Camera choice at screen start: the last front-facing camera, its middle 4:3 size.
    void ChooseCameraAndResolution();
    engine::Task StartCamera();
    // Starts (or restarts) StartCamera as the screen's camera task.
    void RestartCamera();
    void ShowDelayCamera();
    void IncreaseDelay();
    void SwitchCamera();
    void ChangeResolution();
    void Rotate(float angle);
    void Mirror();
    void LayoutChanged(int type);
    void SetByScreenOrientation();
    void Resize(ResizeReason reason);
    void RecalculateLayoutSizeWhenOrientationChanged();
    engine::Task TriggerResize();
    void ResizeImage(engine::Node& image);
    void ResizeVideoUVRect(ResizeReason reason);
    void ChangeImageRotation();
    // Divider handle reports, offsets in reference units with y counting upwards (the camera
    // area lies below the divider in portrait and right of it in landscape).
    void OnDividerDrag(engine::Vec2 delta);
    void OnDividerDragEnd();

    // --- The screen ---
    // The ready countdown under Loading; at its end the recorder is bound, the video plays (or the
    // loading bar waits for it), a chosen recording starts with it and the delayed picture starts
    // when a two-picture layout was chosen meanwhile.
    engine::Task StartReadyCountDown(int seconds);
    // The back button: plays the click sound; a running recording (or, with a recording type
    // chosen, a new one) is stopped (started) instead of leaving; otherwise closes the screen and
    // turns the display back to portrait.
    void Back();
    // Whether this screen is the front one: the last loaded screen, which takes the system back
    // key (Escape on the desktop, the phone's back button).
    bool IsFrontScreen() const;
    // The settings and remote-camera panels' show and hide (their contents come with their parts).
    void ShowSettingsPanel();
    void HideSettingsPanel();
    void ShowRemoteCameraPanel();
    // The layout and record-type toggles' reports: a toggle turned on chooses its value.
    void LayoutToggled(Layout layout, bool on);
    void RecordTypeToggled(int type, bool on);
    // The bar's mute button.
    void ToggleMuteOfBar();
    // The reference media's loudness now (0 to 1), for the music screen's level meter.
    float ReferenceLevel() const;

    // --- Recording (PracticeRecording) ---
    // Turns on exactly the toggle `type` (0 none, 1 screen, 2 camera) and stores a recording type.
    void RecordTypeChanged(int type);
    // Binds the recorder of the stored recording type (the camera recorder for Camera, else the
    // screen recorder) in real-time mode at the camera's frame rate, with the file handlers.
    void BindCapture();
    // With the storage permission: pauses the video and starts or stops a recording. Without it
    // asks for it, and tries again a second after a grant.
    void StartOrStopRecord();
    engine::Task StartRecord();
    engine::Task StopRecord();
    void BeginFinalFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file);
    void CompletedFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file);
    // Waits frame by frame until the file is ready, then calls `ready` (when given).
    engine::Task CheckIsFileReady(std::shared_ptr<platform::RecordingFile> file, std::function<void()> ready);
    // The recording at `path` is complete: the finish panel shows it in the player, paused.
    void VideoSaveSuccess(const std::string& path);
    // The finish panel's buttons.
    void PlayOrPauseRecording();
    void SaveRecording();
    void LeaveFinishPanel();

    // --- The third picture, for the remote-camera panel ---
    engine::Weak<engine::Node> ThirdPictureSlot() const override;
    practice::ThridVideoType ThirdPictureSource() const override { return ThridVideoType; }
    void ShowRemotePicture() override;
    bool ShowDelayedPicture() override;

    // --- Reference video (ReferenceMedia) ---
    // The reference media reported ready with its video size (the player's ready event).
    void OnReferenceMediaReady(int videoWidth, int videoHeight);
    // The player's events: ready-to-play and finished-playing; the others are ignored.
    void OnPlayerEvent(platform::VideoPlayerEvent event);
    void PlayOrPause();
    void SetPlayBtnSprite();
    void ToggleMute(engine::Node& button);
    void CenterBtnClick();
    void ChangeVideoScaleMode(platform::VideoScaleMode mode);
    void SwithClipLoop();
    // (start, duration) of the timeline in seconds; (0, 0) before the media is known.
    std::pair<double, double> GetTimelineRange() const;
    void CreateTimelineDragEvents(engine::Node& slider);
    void OnTimeSliderBeginDrag(engine::Slider& slider);
    void OnTimeSliderDrag(engine::Slider& slider);
    void OnTimeSliderEndDrag();
    void HideVideoActionBtnsA();
    engine::Task HideVideoActionBtns();
    // Hides the control bars 3 s from now (the reference media started playing).
    void HideControlBarsSoon();
    engine::Task ShowVideoActionBtns(bool ignoreHide);
    // A single tap on the video area: show the bars, hide them 3 s later.
    void OnVideoAreaClick();
    void PlayPrevVideo();
    void PlayNextVideo();
    // The settings panel's three buttons: open (pauses), confirm (loop flag, rate, play), close (play).
    void OpenSettingsPanel();
    void ConfirmSettingsPanel();
    void CloseSettingsPanel();
    // "mm:ss", or "h:mm:ss" from an hour on.
    static std::string TimeText(double seconds);

    // --- Reads for the layout, tests and the remote-camera panel ---
    int DelayInSeconds() const;
    int SelectedCameraIndex() const;
    int SelectedResolutionIndex() const;
    std::vector<platform::CameraResolution> DeviceResolution() const;
    std::optional<platform::CameraResolution> SelectedResolution() const;
    int RefreshRate() const;
    bool CameraInit() const;
    bool VideoInited() const;
    bool HasEnqueueTask() const;
    bool HasDelayCountdownTask() const;
    const platform::CameraCapture* Capture() const;
    const std::shared_ptr<engine::Texture>& DelayTexture() const;
    const std::shared_ptr<engine::Texture>& CameraTexture() const;
    const DelayBuffer& FrameQueue() const;
    DeviceOrientation CurrentDeviceOrientation() const;
    platform::VideoPlayer* ReferencePlayer() const;
    platform::VideoDisplay* VideoDisplay() const;
    bool IsClipLoopOn() const;
    bool IsVideoCenterAndBig() const;
    float PlaybackRate() const;
    bool HasVideoActionTask() const;
    platform::Recorder* BoundRecorder() const;
    bool IsRecording() const;
    // The last recording's file; empty before one completes.
    const std::string& RecordedPath() const;
    bool IsRecordingMarkedForRemoval() const;

    static const std::vector<platform::CameraResolution>& DefaultResolutions();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "DelayCameraController"; }

    // The replay control over the delayed picture (its own part); the layout builds its elements.
    ReplayControl& Replay() const { return *_replay; }

    // The music variant practises to an audio file: no video picture to size, and the delayed
    // display starts at the countdown's end whatever the layout.
    bool IsMusic() const { return !_policy->FitsVideoPicture(); }
    // The screen's own name, closed by the back buttons.
    std::string_view ScreenName() const { return _policy->ScreenName(); }
    // Whether the reference media (video or music) reported it can play.
    bool MediaInited() const;
    bool AudioInited() const;
    // The title shown for the music at `url`: its name in the local library, else its file name.
    static std::string MusicTitleOf(const std::string& url);

protected:
    // For the music variant: its policy says what it does differently.
    DelayCameraController(PracticeServices services, std::unique_ptr<PracticePolicy> policy);
    // The address the music variant plays: a picked file (written into the default video by the
    // music picker) or else the sample music.
    std::string MusicUrl() const;
    // Adds the parts to the screen's node and wires them to each other.
    void OnAttached() override;

private:
    engine::Task StartAsync();
    void SetLoadingDirection();
    void OnBackKey();
    // Closes the screen (once) and turns the display back to portrait.
    void CloseScreen();

    PracticeServices _services;
    std::unique_ptr<PracticePolicy> _policy;
    // The parts, components of this controller's node (which owns them).
    CameraPictures* _cameras = nullptr;
    ReferenceMedia* _media = nullptr;
    PracticeRecording* _recording = nullptr;
    ReplayControl* _replay = nullptr;
    engine::TaskSlot _readyCountDownTask;
    shell::Navigation::Covered _coveredBelow;
    engine::ListenerId _backKeyListener = 0;
    bool _closing = false;  // the screen asked to be unloaded
};

}  // namespace practice
