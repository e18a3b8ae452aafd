/*
 * Carries a practice recording from the button press to the kept or deleted file.
 * StartOrStopRecord checks the finish panel and the storage permission, then runs StartRecord or
 * StopRecord as a task. After a stop the recorder's two notifications take over: the first opens
 * the finish panel in its saving state, the second waits for the file and leads through FileReady
 * to VideoSaveSuccess. From there the file is marked for removal until SaveRecording clears the
 * mark, and LeaveFinishPanel acts on it. The bound recorder belongs to the app, so the listeners
 * have to be removed before the pointer is dropped.
 */
#include "practice/PracticeRecording.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/Bind.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "platform/CameraRecorder.h"
#include "platform/MediaGallery.h"
#include "platform/ScreenRecorder.h"
#include "platform/bridges/StoragePermission.h"
#include "service/Store.h"
#include "shell/AndroidPlugin.h"
#include "shell/FrameTaskManager.h"
#include "shell/Toast.h"

namespace practice {

namespace {

service::RecordType StoredRecordType() {
    // Without a configured store the default of a fresh AppData decides, so BindCapture has a kind
    // to choose by in that case too.
    return service::Store::IsConfigured() ? service::Store::GetAppData()->RecordType : service::AppData{}.RecordType;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The cast matters: tolower is undefined for negative values, which a plain char may hold.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

void SetShown(const engine::Weak<engine::Node>& node, bool shown) {
    if (auto* n = node.Get()) n->SetActive(shown);
}

}  // namespace

PracticeRecording::PracticeRecording(PracticeServices services, const DelayCameraElements& elements)
    : _services(std::move(services)), _elements(elements) {}

PracticeRecording::~PracticeRecording() = default;

void PracticeRecording::RecordTypeChanged(int type) {
    // Set without notifying, so that bringing the toggles in line does not raise further change
    // events.
    for (std::size_t i = 0; i < _elements.RecordTypeToggles.size(); ++i)
        if (auto* toggle = _elements.RecordTypeToggles[i].Get()) toggle->SetIsOnWithoutNotify(static_cast<int>(i) == type);
    // Type 0 is the "no recording" toggle. It is not written to the store, which keeps the last
    // real kind for the next BindCapture.
    if (type == 0 || !service::Store::IsConfigured()) return;
    auto data = service::Store::GetAppData();
    if (static_cast<int>(data->RecordType) == type) return;
    data->RecordType = static_cast<service::RecordType>(type);
    (void)service::Store::UpdateAppData(data);
}

bool PracticeRecording::NoRecordChosen() const {
    // A missing toggle counts as "no recording", so a screen without the toggles does not start
    // recording by itself.
    auto* none = _elements.RecordTypeToggles[0].Get();
    return !none || none->IsOn();
}

// The listeners go first, while the pointer still leads to the recorder they were added to. Does
// nothing when no recorder is bound.
void PracticeRecording::ReleaseCapture() {
    if (!_capture) return;
    _capture->OnBeginFinalFileWriting().RemoveListener(_beginWritingListener);
    _capture->OnCompletedFileWriting().RemoveListener(_completedWritingListener);
    _beginWritingListener = _completedWritingListener = 0;
    _capture = nullptr;
}

void PracticeRecording::BindCapture() {
    // A running recording keeps its recorder: its file still has to come back to this screen.
    if (_capture && _capture->IsRecording()) return;
    // Unbinding first keeps a rebind to the same recorder from adding the listeners twice, which
    // would handle each notification twice.
    ReleaseCapture();
    if (StoredRecordType() == service::RecordType::Camera)
        _capture = _services.CameraRecorder;
    else
        _capture = _services.ScreenRecorder;
    // _capture stays null here; StartRecord tries the binding once more and then refuses with a
    // toast.
    if (!_capture) {
        engine::Log::Warning("DelayCamera: this build has no recorder of the chosen kind");
        return;
    }
    _capture->SetRealTime(true);
    _capture->SetFrameRate(_links.RefreshRate ? _links.RefreshRate() : 30);
    // The notifications come from the recorder's step, which the app's frame loop runs on the main
    // thread; once this screen is gone they reach nobody.
    _beginWritingListener = _capture->OnBeginFinalFileWriting().AddListener(engine::Bind(this, &PracticeRecording::BeginFinalFileWritingAction));
    _completedWritingListener = _capture->OnCompletedFileWriting().AddListener(engine::Bind(this, &PracticeRecording::CompletedFileWritingAction));
}

// Detaches the recorder only if it still reads from the capture that is closing; one already moved
// to another capture is left alone.
void PracticeRecording::CaptureClosing(platform::CameraCapture* capture) {
    auto* recorder = _services.CameraRecorder;
    if (recorder && capture && recorder->Capture() == capture) recorder->SetCapture(nullptr);
}

// Only a running camera recording needs the new capture now. An idle recorder is given the current
// one by StartRecord.
void PracticeRecording::CaptureOpened(platform::CameraCapture* capture) {
    auto* recorder = _services.CameraRecorder;
    if (recorder && _capture == recorder && recorder->IsRecording()) recorder->SetCapture(capture);
}

void PracticeRecording::PermissionGranted(const std::string& permission) {
    // Two permissions are requested together. Reacting to the write permission alone keeps a grant
    // of the read permission from causing a second retry, which would toggle the recording off
    // again.
    if (!SameIgnoringCase(permission, platform::StoragePermission::ExternalStorageWrite)) return;
    shell::FrameTaskManager::Instance().DelayExectutor(1, engine::Bind(this, &PracticeRecording::StartOrStopRecord));
}

void PracticeRecording::StartOrStopRecord() {
    using platform::StoragePermission;
    // The finish panel decides about the recording just made; no second one starts under it (a
    // permission retry may also arrive while it shows).
    if (FinishPanelShown()) {
        engine::Log::Info("DelayCamera: the finish panel is open; no recording starts");
        return;
    }
    if (!StoragePermission::HasUserAuthorizedPermission(StoragePermission::ExternalStorageRead)) {
        // A grant of the write permission retries on the app-wide runner, which finds the screen
        // again by its handle (it may have been closed meanwhile). A refusal changes nothing.
        StoragePermission::Callbacks callbacks;
        callbacks.PermissionGranted = engine::Bind(this, &PracticeRecording::PermissionGranted);
        StoragePermission::RequestUserPermissions({StoragePermission::ExternalStorageRead, StoragePermission::ExternalStorageWrite},
                                                  std::move(callbacks));
        return;
    }
    if (_links.PauseMedia) _links.PauseMedia();
    const bool wasRecording = _isRecording;
    // Flipped before the task is made, so wasRecording keeps the state that picks the task.
    // StartRecord has to set the flag back to false on each path where no recording begins.
    _isRecording = !_isRecording;
    _recordTask = StartTask(wasRecording ? StopRecord() : StartRecord());
}

void PracticeRecording::ShowRecordButton(bool recording) {
    // The label names what the next press does: "end" while recording, "record" otherwise.
    if (auto* text = _elements.RecordText.Get()) text->SetContent(recording ? "结束" : "录制");
    SetShown(_elements.RecordSprite, !recording);
    SetShown(_elements.StopSprite, recording);
}

engine::Task PracticeRecording::StartRecord() {
    // Covers a screen whose recorder was not bound yet, or whose earlier binding found none.
    if (!_capture) BindCapture();
    if (!_capture) {
        _isRecording = false;
        shell::Toast::Message("无法录制：没有可用的录制方式");
        co_return;
    }
    // Fetched at each start and not at binding, because the camera may have been reopened in
    // between and CaptureOpened passes over a recorder that is not recording.
    if (_capture == _services.CameraRecorder) _services.CameraRecorder->SetCapture(_links.Capture ? _links.Capture() : nullptr);
    if (auto started = _capture->Start(); !started) {
        engine::Log::Error("DelayCamera: the recording did not start: " + started.Error());
        shell::Toast::Message(started.Error());
        _isRecording = false;
        co_return;
    }
    engine::Log::Info("DelayCamera: recording to " + (_capture->CurrentFile() ? _capture->CurrentFile()->FinalPath() : std::string("?")));
    ShowRecordButton(true);
    // Played after the recorder has started, so the recording does not miss the beginning of the
    // media.
    if (_links.PlayMedia) _links.PlayMedia();
    co_await engine::Wait::NextFrame();
}

engine::Task PracticeRecording::StopRecord() {
    // The camera stays off until the screen closes: the pictures freeze on the last one.
    if (_links.StopCamera) _links.StopCamera();
    // The finish panel is not opened here; it follows from the recorder's file-writing
    // notifications.
    if (_capture) _capture->Stop(false, false);
    ShowRecordButton(false);
    co_await engine::Wait::NextFrame();
}

void PracticeRecording::SetFinishPanelShown(bool shown) {
    SetShown(_elements.FinishPanelShade, shown);
    SetShown(_elements.FinishPanel, shown);
}

bool PracticeRecording::FinishPanelShown() const {
    auto* panel = _elements.FinishPanel.Get();
    return panel && panel->ActiveInHierarchy();
}

// The saving bar and the finished video take turns: one is hidden whenever the other is shown.
void PracticeRecording::ShowSaving(bool saving) {
    SetShown(_elements.VideoSavingBar, saving);
    SetShown(_elements.FinishVideo, !saving);
}

void PracticeRecording::BeginFinalFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file) {
    SetFinishPanelShown(true);
    ShowSaving(true);
    // A recorder may end a recording by itself (a full disk): the screen then is no longer recording.
    _isRecording = false;
    ShowRecordButton(false);
    // This wait has nothing to call at its end; the one begun by CompletedFileWritingAction goes
    // on to FileReady.
    RunTask(CheckIsFileReady(file, {}));
}

void PracticeRecording::CompletedFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file) {
    _fileReadyTask = StartTask(CheckIsFileReady(file, engine::Bind(this, &PracticeRecording::FileReady, file)));
}

void PracticeRecording::FileReady(const std::shared_ptr<platform::RecordingFile>& file) {
    // A failure is reported but does not end the handling: a recording cut short may still have
    // left a file, which is then shown and can be kept like any other.
    if (file->Failed()) {
        engine::Log::Error("DelayCamera: the recording ended early: " + file->Error());
        shell::Toast::Message(file->Error());
    }
    // With an error code the check does not throw; a path that cannot be examined counts as no
    // file.
    std::error_code error;
    if (std::filesystem::exists(file->FinalPath(), error)) {
        VideoSaveSuccess(file->FinalPath());
        return;
    }
    // Nothing was written: there is nothing to show or keep, so the panel goes away again.
    engine::Log::Warning("DelayCamera: the recording left no file at " + file->FinalPath());
    SetFinishPanelShown(false);
}

// Looks once a frame. Both parameters are taken by value because the coroutine lives on after the
// caller's arguments are gone.
engine::Task PracticeRecording::CheckIsFileReady(std::shared_ptr<platform::RecordingFile> file, std::function<void()> ready) {
    while (file && !file->IsFileReady()) co_await engine::Wait::NextFrame();
    if (ready) ready();
}

void PracticeRecording::VideoSaveSuccess(const std::string& path) {
    // Absolute, so that the later delete and the gallery notice do not depend on the working
    // directory.
    _recordedPath = std::filesystem::absolute(path).string();
    // Throwing away is the default: leaving the panel without SaveRecording deletes the file.
    _removeRecording = true;
    SetFinishPanelShown(true);
    ShowSaving(false);
    if (_links.PlayRecording) _links.PlayRecording(_recordedPath);
}

// The file already lies at its final place, so keeping it means no more than clearing the removal
// mark.
void PracticeRecording::SaveRecording() {
    _removeRecording = false;
    shell::AndroidPlugin::ShowToast("视频存储成功！");
}

void PracticeRecording::LeaveFinishPanel() {
    if (_removeRecording && !_recordedPath.empty()) {
        // The player lets go of the file before it is deleted. A file already gone is no error.
        if (_links.StopPlayer) _links.StopPlayer();
        std::error_code error;
        std::filesystem::remove(_recordedPath, error);
        if (error) engine::Log::Warning("DelayCamera: cannot delete the recording " + _recordedPath + ": " + error.message());
        else engine::Log::Info("DelayCamera: the recording " + _recordedPath + " was thrown away");
        // Told after the delete, so the gallery looks at the path as it is now.
        if (_services.Gallery) _services.Gallery->FileChanged(_recordedPath);
        // Cleared so that leaving the panel a second time does not try to delete again.
        _removeRecording = false;
    }
    if (_links.CloseScreen) _links.CloseScreen();
}

void PracticeRecording::Shutdown() {
    // Stopped before ReleaseCapture, which forgets the recorder. Once the listeners are gone, the
    // end of the file writing no longer opens a finish panel on a closing screen.
    if (_capture && _capture->IsRecording()) _capture->Stop(false, true);
    ReleaseCapture();
}

}  // namespace practice
