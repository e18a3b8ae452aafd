#pragma once
// The recording of a practice: the record-type toggles, the bound recorder (camera or screen),
// starting and stopping with the storage permission, the recorder's file-writing notifications
// and the finish panel, which plays the recording and keeps it or throws it away. A part of
// DelayCameraController, on the screen's node; it reaches the camera pictures and the reference
// media only through the Links it is given.

#include <functional>
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Task.h"
#include "platform/Recorder.h"
#include "practice/DelayCameraElements.h"
#include "practice/PracticeServices.h"

namespace platform {
class CameraCapture;
}

namespace practice {

class PracticeRecording final : public engine::Behaviour {
public:
    // What the recording needs from the rest of the screen.
    struct Links {
        // The camera's capture (a camera recording records it) and its frame rate.
        std::function<platform::CameraCapture*()> Capture;
        std::function<int()> RefreshRate;
        // Ends the capture when a recording stops: the pictures freeze on the last ones.
        std::function<void()> StopCamera;
        // The reference media pauses before a recording starts or stops and plays once it has
        // started; the finish panel plays the recording in its player, which lets go of the file
        // before the file is deleted.
        std::function<void()> PauseMedia;
        std::function<void()> PlayMedia;
        std::function<void(const std::string&)> PlayRecording;
        std::function<void()> StopPlayer;
        // Closes the screen (the finish panel's back button).
        std::function<void()> CloseScreen;
    };

    PracticeRecording(PracticeServices services, const DelayCameraElements& elements);
    ~PracticeRecording() override;

    void SetLinks(Links links) { _links = std::move(links); }

    // --- The screen's operations (see DelayCameraController) ---
    void RecordTypeChanged(int type);
    void BindCapture();
    void StartOrStopRecord();
    engine::Task StartRecord();
    engine::Task StopRecord();
    void BeginFinalFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file);
    void CompletedFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file);
    engine::Task CheckIsFileReady(std::shared_ptr<platform::RecordingFile> file, std::function<void()> ready);
    void VideoSaveSuccess(const std::string& path);
    void SaveRecording();
    void LeaveFinishPanel();

    // The camera's capture is about to go, and a new one opened: a camera recording goes on
    // across them (the recorder scales the new pictures to the recording's size).
    void CaptureClosing(platform::CameraCapture* capture);
    void CaptureOpened(platform::CameraCapture* capture);
    // At the screen's end: a running recording is finished in the background and kept.
    void Shutdown();

    // --- Reads ---
    // The "no recording" toggle is on (or there is none).
    bool NoRecordChosen() const;
    bool FinishPanelShown() const;
    platform::Recorder* BoundRecorder() const { return _capture; }
    bool IsRecording() const { return _isRecording; }
    const std::string& RecordedPath() const { return _recordedPath; }
    bool IsRecordingMarkedForRemoval() const { return _removeRecording; }

    std::string TypeName() const override { return "PracticeRecording"; }

private:
    void ReleaseCapture();
    // Shows or hides the finish panel together with the shade that keeps taps off the screen.
    void SetFinishPanelShown(bool shown);
    void ShowRecordButton(bool recording);
    void ShowSaving(bool saving);
    void PermissionGranted(const std::string& permission);
    void FileReady(const std::shared_ptr<platform::RecordingFile>& file);

    PracticeServices _services;
    const DelayCameraElements& _elements;
    Links _links;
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
