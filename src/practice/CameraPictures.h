#pragma once
// The camera pictures of a practice screen: the choice of camera and capture size, the capture
// itself, the delay buffer and the delayed picture with its countdown, rotate and mirror, the
// three layouts in portrait and landscape, the divider and the fitting of the pictures into their
// slots. A part of DelayCameraController, on the screen's node; it reaches the reference media and
// the recording only through the Links it is given.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "platform/Camera.h"
#include "practice/DelayBuffer.h"
#include "practice/DelayCameraElements.h"
#include "practice/DelayCameraState.h"
#include "practice/PracticePolicy.h"
#include "practice/PracticeServices.h"
#include "practice/PracticeTypes.h"

namespace engine {
class Node;
}

namespace practice {

class CameraPictures final : public engine::Behaviour {
public:
    // What the camera pictures need from the rest of the screen.
    struct Links {
        // The reference media reported it can play (a video with its size).
        std::function<bool()> MediaReady;
        // Fits the reference video's window after the pictures were resized for `reason`.
        std::function<void(ResizeReason)> FitVideo;
        // The capture is about to be stopped and destroyed, and a new one has opened: a camera
        // recording lets go of the one and takes the other.
        std::function<void(platform::CameraCapture*)> CaptureClosing;
        std::function<void(platform::CameraCapture*)> CaptureOpened;
    };

    // `elements`, `state` and `policy` belong to the screen's controller and outlive this part.
    CameraPictures(PracticeServices services, const DelayCameraElements& elements, DelayCameraState& state,
                   const PracticePolicy& policy);
    ~CameraPictures() override;

    void SetLinks(Links links) { _links = std::move(links); }

    // --- The screen's operations (see DelayCameraController) ---
    void ChooseCameraAndResolution();
    engine::Task StartCamera();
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
    void ChangeImageRotation();
    void OnDividerDrag(engine::Vec2 delta);
    void OnDividerDragEnd();

    // --- Steps of the screen's life ---
    // At the screen's Awake: the live picture's texture and the display size to watch.
    void Prepare();
    // Each frame: the camera list, the capture's step and the live texture. True when the display
    // turned since the last step (the pictures were laid out again for it).
    bool Step();
    // At the ready countdown's end: starts the delayed picture when the layout (or the screen) wants it.
    void StartDelayAtCountdownEnd();
    // Ends the capture and the delayed display; the pictures freeze on the last ones.
    void StopCamera();
    // At the screen's end: lets go of and destroys the capture.
    void Shutdown();

    // --- Reads ---
    int DelayInSeconds() const { return _delayInSeconds; }
    int SelectedCameraIndex() const { return _selectedCameraIndex; }
    int SelectedResolutionIndex() const { return _selectedResolutionIndex; }
    std::vector<platform::CameraResolution> DeviceResolution() const;
    std::optional<platform::CameraResolution> SelectedResolution() const;
    int RefreshRate() const;
    bool CameraInit() const { return _cameraInit; }
    bool HasEnqueueTask() const { return _enqueueTask.IsRunning(); }
    bool HasDelayCountdownTask() const { return _delayCountdownTask.IsRunning(); }
    platform::CameraCapture* Capture() const { return _cameraCapture.get(); }
    const std::shared_ptr<engine::Texture>& DelayTexture() const { return _delayTexture; }
    const std::shared_ptr<engine::Texture>& CameraTexture() const { return _cameraTexture; }
    const DelayBuffer& FrameQueue() const { return _frameQueue; }
    DelayBuffer* MutableFrameQueue() { return &_frameQueue; }
    // The delayed picture is on screen: its capture runs and its countdown is over.
    bool DelayShown() const;

    // --- Replay (ReplayControl) ---
    // While replaying the delayed slot shows the replayed pictures; the buffer keeps filling and
    // the live delayed picture is drawn again at once when the replay ends.
    void SetReplaying(bool replaying);
    bool Replaying() const { return _replaying; }
    void ShowReplayPicture(const platform::DelayedPicture& picture);
    DeviceOrientation CurrentDeviceOrientation() const;
    engine::Vec2 DisplaySize() const;

    static const std::vector<platform::CameraResolution>& DefaultResolutions();

    std::string TypeName() const override { return "CameraPictures"; }

private:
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
    void ShowCountdown(bool shown);
    void SetDelayText(const std::string& text);
    // A tapped row of the resolution list: `list` is the list the rows were made from.
    void ResolutionChosen(const std::vector<platform::CameraResolution>& list, const platform::CameraResolution& tapped);

    PracticeServices _services;
    const DelayCameraElements& _elements;
    DelayCameraState& _state;
    const PracticePolicy& _policy;
    Links _links;
    int _selectedCameraIndex = 0;
    int _selectedResolutionIndex = 0;
    // The cached device list and the camera's DeviceListVersion it was read at (none before the
    // first read); filled lazily by the const reads.
    mutable std::vector<platform::CameraDevice> _devices;
    mutable std::optional<std::uint64_t> _devicesVersion;
    int _delayInSeconds = 10;
    bool _cameraInit = false;
    engine::Vec2 _screenSize{0, 0};
    std::unique_ptr<platform::CameraCapture> _cameraCapture;
    std::shared_ptr<engine::Texture> _cameraTexture;
    std::shared_ptr<engine::Texture> _delayTexture;
    std::unique_ptr<platform::DelayCodec> _missingCodec;  // stands in when no codec was given
    DelayBuffer _frameQueue;
    engine::TaskSlot _startCameraTask;
    engine::TaskSlot _enqueueTask;
    engine::TaskSlot _delayCountdownTask;
    bool _replaying = false;
};

}  // namespace practice
