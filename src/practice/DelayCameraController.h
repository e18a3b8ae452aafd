#pragma once
// The practice screen "DelayCamera": the camera picture live and again a chosen number of seconds
// late (the delay buffer), the choice of camera and capture size, the resolution list, rotate and
// mirror, the three layouts in portrait and landscape and the fitting of the pictures, the ready
// countdown's start of the delayed picture, and what the screen takes and gives back while open.
// Beside them the reference video (DelayCameraVideo.cpp): the player with its timeline, time
// text, drag-to-seek, A-B clip loop, play/pause, mute, fill/fit, the control bars that hide
// themselves, the video's pan and zoom, and the settings panel's option lists. Recording
// (DelayCameraRecord.cpp): the record-type toggles, the bound recorder, start and stop with the
// storage permission, the file-writing notifications and the finish panel that plays the file.
//
// The layout (DelayCameraScene) sets the element members and binds the controls.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "platform/Camera.h"
#include "platform/Recorder.h"
#include "platform/VideoPlayer.h"
#include "platform/VideoDisplay.h"
#include "practice/DelayBuffer.h"
#include "practice/PracticeServices.h"
#include "practice/PracticeTypes.h"
#include "practice/ThirdPicture.h"

namespace engine {
class Node;
class Slider;
}  // namespace engine

namespace practice {

class DelayCameraController : public engine::Behaviour, public ThirdPicture {
public:
    explicit DelayCameraController(PracticeServices services);
    ~DelayCameraController() override;

    // --- Elements, set by the layout ---
    engine::Weak<engine::Node> CameraImage;
    engine::Weak<engine::Node> DelayImage;
    engine::Weak<engine::Node> DelaySecondText;
    engine::Weak<engine::Node> DelayText;
    engine::Weak<engine::Node> ResolutionText;
    engine::Weak<engine::Node> CameraText;
    engine::Weak<engine::Node> ResolutionPanel;
    engine::Weak<engine::Node> ResolutionItemContainer;
    engine::Weak<engine::Node> ResolutionItemTemplate;
    engine::Weak<engine::Node> MainContainer;  // carries the HVLayoutGroup of the two areas
    engine::Weak<engine::Node> CameraContainer;
    engine::Weak<engine::Node> VideoImageContainer;
    engine::Weak<engine::Node> VideoImage;  // the video's display element in VideoImageContainer
    engine::Weak<engine::Node> Divider;     // the divider's element (carries a LayoutElement)
    engine::Weak<engine::Node> Draggable;   // the divider handle
    engine::Weak<engine::Node> LayoutContainer;
    engine::Weak<engine::Node> RecordTypeContainer;
    engine::Weak<engine::Node> Loading;
    engine::Weak<engine::Node> SettingsPanel;
    engine::Weak<engine::Node> RTCCameraSelect;
    // The reference video's controls (the bars, the timeline, the buttons and their images).
    engine::Weak<engine::Node> TopMenuPanel;
    engine::Weak<engine::Node> CameraMenuPanel;  // the top bar's second row; shown and hidden with it
    engine::Weak<engine::Node> BottomMenuPanel;
    engine::Weak<engine::Node> _textTimeDuration;
    engine::Weak<engine::Node> PlayOrPauseBtn;
    engine::Weak<engine::Node> FullScreenBtn;
    engine::Weak<engine::Node> PrevBtn;
    engine::Weak<engine::Node> NextBtn;
    engine::Weak<engine::Node> MuteBtn;
    engine::Weak<engine::Node> TimeSlider;
    engine::Weak<engine::Node> StartSlider;
    engine::Weak<engine::Node> EndSlider;
    engine::Weak<engine::Node> PlaySprite;
    engine::Weak<engine::Node> PauseSprite;
    engine::Weak<engine::Node> MuteOnSprite;
    engine::Weak<engine::Node> MuteOffSprite;
    engine::Weak<engine::Node> FullScreenSprite;
    engine::Weak<engine::Node> ExitFullScreenSprite;
    engine::Weak<engine::Node> FinishPanel;
    engine::Weak<engine::Node> FinishPanelShade;  // behind FinishPanel, over the rest of the screen
    engine::Weak<engine::Node> RecordBtn;
    engine::Weak<engine::Node> RecordText;
    engine::Weak<engine::Node> RecordSprite;
    engine::Weak<engine::Node> StopSprite;
    engine::Weak<engine::Node> MusicTitle;  // the music variant's title over the video area

    // --- State (names as the screen's behaviour refers to them) ---
    practice::ThridVideoType ThridVideoType = practice::ThridVideoType::Disable;
    int layout = 0;
    int space = 5;
    bool startDisplayDelayImage = false;
    bool isCountDownFinished = false;

    // --- Operations ---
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

    // The ready countdown under Loading; at its end the recorder is bound, the video plays (or the
    // loading bar waits for it), a chosen recording starts with it and the delayed picture starts
    // when a two-picture layout was chosen meanwhile.
    engine::Task StartReadyCountDown(int seconds);
    // Turns on exactly the toggle `type` (0 none, 1 screen, 2 camera) and stores a recording type.
    void RecordTypeChanged(int type);
    // The back button: plays the click sound; a running recording (or, with a recording type
    // chosen, a new one) is stopped (started) instead of leaving; otherwise closes the screen and
    // turns the display back to portrait.
    void Back();
    // Whether this screen is the front one: the last loaded screen, which takes the system back
    // key (Escape on the desktop, the phone's back button).
    bool IsFrontScreen() const;

    // --- Recording ---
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
    // The settings and remote-camera panels' show and hide (their contents come with their parts).
    void ShowSettingsPanel();
    void HideSettingsPanel();
    void ShowRemoteCameraPanel();
    // The reference media reported ready with its video size (the player's ready event).
    void OnReferenceMediaReady(int videoWidth, int videoHeight);

    // --- The third picture, for the remote-camera panel ---
    engine::Weak<engine::Node> ThirdPictureSlot() const override { return DelayImage; }
    practice::ThridVideoType ThirdPictureSource() const override { return ThridVideoType; }
    void ShowRemotePicture() override;
    bool ShowDelayedPicture() override;

    // --- Reference video ---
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
    int DelayInSeconds() const { return _delayInSeconds; }
    int SelectedCameraIndex() const { return _selectedCameraIndex; }
    int SelectedResolutionIndex() const { return _selectedResolutionIndex; }
    std::vector<platform::CameraResolution> DeviceResolution() const;
    std::optional<platform::CameraResolution> SelectedResolution() const;
    int RefreshRate() const;
    bool CameraInit() const { return _cameraInit; }
    bool VideoInited() const { return _videoInited; }
    bool HasEnqueueTask() const { return _enqueueTask.IsRunning(); }
    bool HasDelayCountdownTask() const { return _delayCountdownTask.IsRunning(); }
    const platform::CameraCapture* Capture() const { return _cameraCapture.get(); }
    const std::shared_ptr<engine::Texture>& DelayTexture() const { return _delayTexture; }
    const std::shared_ptr<engine::Texture>& CameraTexture() const { return _cameraTexture; }
    const DelayBuffer& FrameQueue() const { return _frameQueue; }
    DeviceOrientation CurrentDeviceOrientation() const;
    platform::VideoPlayer* ReferencePlayer() const { return _referencePlayer.get(); }
    platform::VideoDisplay* VideoDisplay() const;
    bool IsClipLoopOn() const { return _isClipLoopOn; }
    bool IsVideoCenterAndBig() const { return _isVideoCenterAndBig; }
    float PlaybackRate() const { return _playbackRate; }
    bool HasVideoActionTask() const { return _videoActionTask.IsRunning(); }
    platform::Recorder* BoundRecorder() const { return _capture; }
    bool IsRecording() const { return _isRecording; }
    // The last recording's file; empty before one completes.
    const std::string& RecordedPath() const { return _recordedPath; }
    bool IsRecordingMarkedForRemoval() const { return _removeRecording; }

    static const std::vector<platform::CameraResolution>& DefaultResolutions();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "DelayCameraController"; }

    // The music variant practises to an audio file: no video picture to size, and the delayed
    // display starts at the countdown's end whatever the layout.
    bool IsMusic() const { return _isMusic; }
    // The screen's own name, closed by the back buttons.
    std::string_view ScreenName() const;
    // Whether the reference media (video or music) reported it can play.
    bool MediaInited() const { return _isMusic ? _audioInited : _videoInited; }
    bool AudioInited() const { return _audioInited; }
    // The title shown for the music at `url`: its name in the local library, else its file name.
    static std::string MusicTitleOf(const std::string& url);

protected:
    // For the music variant.
    DelayCameraController(PracticeServices services, bool isMusic);
    // The address the music variant plays: a picked file (written into the default video by the
    // music picker) or else the sample music.
    std::string MusicUrl() const;

private:
    engine::Task StartAsync();
    engine::Task EnqueueAndDisplayDelayImageWhenTime();
    // The delayed slot is on screen and nothing else fills it: a two-picture layout, no remote
    // picture, the ready countdown over.
    bool DelaySlotWanted() const;
    bool CameraRunning() const;
    // Starts the delayed display when the slot wants it and no capture task runs yet.
    void StartDelayedDisplayIfWanted();
    engine::Task PlayDelayTexture();
    // The camera's devices as last read: at the first use, then again when the camera reports a
    // change (see UpdateDevices); never probed per capture step.
    const std::vector<platform::CameraDevice>& Devices() const;
    std::optional<platform::CameraDevice> SelectedDevice() const;
    // Reads the list again when the camera reports a change, keeping the chosen camera and size
    // where they still exist.
    void UpdateDevices();
    void ChooseResolution();
    void WriteDelayTexture(const platform::DelayedPicture& picture);
    void SetLoadingDirection();
    void SetScreensBelowActive(bool active);
    engine::Vec2 DisplaySize() const;
    // Reference video: opening, the timeline step, the bars, the touch components, the lists.
    void OpenReferenceMedia();
    void UpdateTimeline();
    void BindVideoControls();
    void BindOptionLists();
    bool NoRecordChosen() const;
    void ReleaseCapture();
    // Shows or hides the finish panel together with the shade that keeps taps off the screen.
    void SetFinishPanelShown(bool shown);
    bool FinishPanelShown() const;
    void SetSpriteShown(const engine::Weak<engine::Node>& on, const engine::Weak<engine::Node>& off, bool first);

    PracticeServices _services;
    bool _isMusic = false;
    bool _audioInited = false;
    int _selectedCameraIndex = 0;
    int _selectedResolutionIndex = 0;
    // The cached device list and the camera's DeviceListVersion it was read at (none before the
    // first read); filled lazily by the const reads.
    mutable std::vector<platform::CameraDevice> _devices;
    mutable std::optional<std::uint64_t> _devicesVersion;
    int _delayInSeconds = 10;
    bool _cameraInit = false;
    bool _videoInited = false;
    engine::Vec2 _videoSize{0, 0};
    engine::Vec2 _screenSize{0, 0};
    std::unique_ptr<platform::CameraCapture> _cameraCapture;
    std::shared_ptr<engine::Texture> _cameraTexture;
    std::shared_ptr<engine::Texture> _delayTexture;
    std::unique_ptr<platform::DelayCodec> _missingCodec;  // stands in when no codec was given
    DelayBuffer _frameQueue;
    engine::TaskSlot _startCameraTask;
    engine::TaskSlot _enqueueTask;
    engine::TaskSlot _delayCountdownTask;
    engine::TaskSlot _readyCountDownTask;
    // Reference video.
    std::unique_ptr<platform::VideoPlayer> _referencePlayer;
    bool _isVideoCenterAndBig = true;
    float _playbackRate = 1;
    bool _isClipLoopOn = false;
    bool _wasPlayingBeforeTimelineDrag = false;
    engine::TaskSlot _videoActionTask;
    std::vector<engine::Weak<engine::Node>> _timelinesWired;
    double _lastClipLoopLog = -1e9;
    std::vector<engine::Weak<engine::Node>> _deactivatedBelow;
    engine::ListenerId _backKeyListener = 0;
    bool _closing = false;  // the screen asked to be unloaded
    // Recording.
    platform::Recorder* _capture = nullptr;  // the bound recorder; owned by the app
    engine::ListenerId _beginWritingListener = 0;
    engine::ListenerId _completedWritingListener = 0;
    bool _isRecording = false;
    engine::TaskSlot _recordTask;
    engine::TaskSlot _fileReadyTask;
    std::string _recordedPath;
    bool _removeRecording = false;
};

}  // namespace practice
