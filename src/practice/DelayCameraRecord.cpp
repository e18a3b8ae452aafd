// The practice screen's recording: the record-type toggles, the bound recorder (camera or screen),
// starting and stopping with the storage permission, the recorder's file-writing notifications
// and the finish panel, which plays the recording and keeps it or throws it away.
// Part of DelayCameraController (see DelayCameraController.cpp and DelayCameraVideo.cpp).

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "platform/CameraRecorder.h"
#include "platform/MediaGallery.h"
#include "platform/ScreenRecorder.h"
#include "platform/bridges/StoragePermission.h"
#include "platform/VideoDisplay.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "service/Store.h"
#include "shell/AndroidPlugin.h"
#include "shell/FrameTaskManager.h"
#include "shell/Toast.h"

namespace practice {

namespace {

void SetActive(const engine::Weak<engine::Node>& node, bool active) {
    if (auto* n = node.Get()) n->SetActive(active);
}

void SetText(const engine::Weak<engine::Node>& node, const std::string& content) {
    if (auto* n = node.Get())
        if (auto* text = n->GetComponent<engine::Text>()) text->SetContent(content);
}

engine::Node* FinishChild(const engine::Weak<engine::Node>& finishPanel, const char* path) {
    auto* panel = finishPanel.Get();
    return panel ? panel->Find(path) : nullptr;
}

service::RecordType StoredRecordType() {
    return service::Store::IsConfigured() ? service::Store::GetAppData()->RecordType : service::AppData{}.RecordType;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

void DelayCameraController::RecordTypeChanged(int type) {
    if (auto* container = RecordTypeContainer.Get()) {
        for (std::size_t i = 0; i < container->ChildCount(); ++i)
            if (auto* toggle = container->Child(i)->GetComponent<engine::Toggle>()) toggle->SetIsOnWithoutNotify(static_cast<int>(i) == type);
    }
    if (type == 0 || !service::Store::IsConfigured()) return;
    auto data = service::Store::GetAppData();
    if (static_cast<int>(data->RecordType) == type) return;
    data->RecordType = static_cast<service::RecordType>(type);
    (void)service::Store::UpdateAppData(data);
}

void DelayCameraController::ReleaseCapture() {
    if (!_capture) return;
    _capture->OnBeginFinalFileWriting().RemoveListener(_beginWritingListener);
    _capture->OnCompletedFileWriting().RemoveListener(_completedWritingListener);
    _beginWritingListener = _completedWritingListener = 0;
    _capture = nullptr;
}

void DelayCameraController::BindCapture() {
    // A running recording keeps its recorder: its file still has to come back to this screen.
    if (_capture && _capture->IsRecording()) return;
    ReleaseCapture();
    if (StoredRecordType() == service::RecordType::Camera)
        _capture = _services.CameraRecorder;
    else
        _capture = _services.ScreenRecorder;
    if (!_capture) {
        engine::Log::Warning("DelayCamera: this build has no recorder of the chosen kind");
        return;
    }
    _capture->SetRealTime(true);
    _capture->SetFrameRate(RefreshRate());
    // The notifications come from the recorder's Update, which this screen calls each frame, so
    // they arrive on the main thread while the screen is alive.
    engine::Weak<DelayCameraController> self(this);
    _beginWritingListener = _capture->OnBeginFinalFileWriting().AddListener([self](const std::shared_ptr<platform::RecordingFile>& file) {
        if (auto* c = self.Get()) c->BeginFinalFileWritingAction(file);
    });
    _completedWritingListener = _capture->OnCompletedFileWriting().AddListener([self](const std::shared_ptr<platform::RecordingFile>& file) {
        if (auto* c = self.Get()) c->CompletedFileWritingAction(file);
    });
}

void DelayCameraController::StartOrStopRecord() {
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
        engine::Weak<DelayCameraController> self(this);
        StoragePermission::Callbacks callbacks;
        callbacks.PermissionGranted = [self](const std::string& permission) {
            if (!SameIgnoringCase(permission, StoragePermission::ExternalStorageWrite)) return;
            shell::FrameTaskManager::Instance().DelayExectutor(1, [self] {
                if (auto* c = self.Get()) c->StartOrStopRecord();
            });
        };
        StoragePermission::RequestUserPermissions({StoragePermission::ExternalStorageRead, StoragePermission::ExternalStorageWrite},
                                                  std::move(callbacks));
        return;
    }
    if (_referencePlayer) _referencePlayer->Pause();
    SetPlayBtnSprite();
    const bool wasRecording = _isRecording;
    _isRecording = !_isRecording;
    _recordTask = StartTask(wasRecording ? StopRecord() : StartRecord());
}

engine::Task DelayCameraController::StartRecord() {
    if (!_capture) BindCapture();
    if (!_capture) {
        _isRecording = false;
        shell::Toast::Message("无法录制：没有可用的录制方式");
        co_return;
    }
    if (_capture == _services.CameraRecorder) _services.CameraRecorder->SetCapture(_cameraCapture.get());
    if (auto started = _capture->Start(); !started) {
        engine::Log::Error("DelayCamera: the recording did not start: " + started.Error());
        shell::Toast::Message(started.Error());
        _isRecording = false;
        co_return;
    }
    engine::Log::Info("DelayCamera: recording to " + (_capture->CurrentFile() ? _capture->CurrentFile()->FinalPath() : std::string("?")));
    SetText(RecordText, "结束");
    SetActive(RecordSprite, false);
    SetActive(StopSprite, true);
    if (_referencePlayer) _referencePlayer->Play();
    SetPlayBtnSprite();
    co_await engine::Wait::NextFrame();
}

engine::Task DelayCameraController::StopRecord() {
    // The camera stays off until the screen closes: the pictures freeze on the last one.
    _enqueueTask.Stop();
    _delayCountdownTask.Stop();
    if (_cameraCapture) _cameraCapture->Stop();
    _frameQueue.Clear();
    if (_capture) _capture->Stop(false, false);
    SetText(RecordText, "录制");
    SetActive(RecordSprite, true);
    SetActive(StopSprite, false);
    co_await engine::Wait::NextFrame();
}

void DelayCameraController::SetFinishPanelShown(bool shown) {
    SetActive(FinishPanelShade, shown);
    SetActive(FinishPanel, shown);
}

bool DelayCameraController::FinishPanelShown() const {
    auto* panel = FinishPanel.Get();
    return panel && panel->ActiveInHierarchy();
}

void DelayCameraController::BeginFinalFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file) {
    SetFinishPanelShown(true);
    if (auto* saving = FinishChild(FinishPanel, "VideoSavingBar")) saving->SetActive(true);
    if (auto* video = FinishChild(FinishPanel, "VideoContainer")) video->SetActive(false);
    // A recorder may end a recording by itself (a full disk): the screen then is no longer recording.
    _isRecording = false;
    SetText(RecordText, "录制");
    SetActive(RecordSprite, true);
    SetActive(StopSprite, false);
    RunTask(CheckIsFileReady(file, {}));
}

void DelayCameraController::CompletedFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file) {
    engine::Weak<DelayCameraController> self(this);
    _fileReadyTask = StartTask(CheckIsFileReady(file, [self, file] {
        auto* c = self.Get();
        if (!c) return;
        if (file->Failed()) {
            engine::Log::Error("DelayCamera: the recording ended early: " + file->Error());
            shell::Toast::Message(file->Error());
        }
        std::error_code error;
        if (std::filesystem::exists(file->FinalPath(), error)) {
            c->VideoSaveSuccess(file->FinalPath());
            return;
        }
        // Nothing was written: there is nothing to show or keep, so the panel goes away again.
        engine::Log::Warning("DelayCamera: the recording left no file at " + file->FinalPath());
        c->SetFinishPanelShown(false);
    }));
}

engine::Task DelayCameraController::CheckIsFileReady(std::shared_ptr<platform::RecordingFile> file, std::function<void()> ready) {
    while (file && !file->IsFileReady()) co_await engine::Wait::NextFrame();
    if (ready) ready();
}

void DelayCameraController::VideoSaveSuccess(const std::string& path) {
    _recordedPath = std::filesystem::absolute(path).string();
    _removeRecording = true;
    SetFinishPanelShown(true);
    if (auto* saving = FinishChild(FinishPanel, "VideoSavingBar")) saving->SetActive(false);
    if (auto* video = FinishChild(FinishPanel, "VideoContainer")) video->SetActive(true);
    if (!_referencePlayer) return;
    if (auto* image = FinishChild(FinishPanel, "VideoContainer/RecordingImage"))
        if (auto* display = image->GetComponent<platform::VideoDisplay>()) display->SetSource(_referencePlayer->Texture());
    if (auto opened = _referencePlayer->Open(_recordedPath); !opened)
        engine::Log::Error("DelayCamera: cannot play the recording \"" + _recordedPath + "\": " + opened.Error());
}

void DelayCameraController::PlayOrPauseRecording() {
    if (!_referencePlayer) return;
    if (_referencePlayer->IsPlaying())
        _referencePlayer->Pause();
    else
        _referencePlayer->Play();
}

void DelayCameraController::SaveRecording() {
    _removeRecording = false;
    shell::AndroidPlugin::ShowToast("视频存储成功！");
}

void DelayCameraController::LeaveFinishPanel() {
    if (_removeRecording && !_recordedPath.empty()) {
        // The player lets go of the file before it is deleted. A file already gone is no error.
        if (_referencePlayer) _referencePlayer->Stop();
        std::error_code error;
        std::filesystem::remove(_recordedPath, error);
        if (error) engine::Log::Warning("DelayCamera: cannot delete the recording " + _recordedPath + ": " + error.message());
        else engine::Log::Info("DelayCamera: the recording " + _recordedPath + " was thrown away");
        if (_services.Gallery) _services.Gallery->FileChanged(_recordedPath);
        _removeRecording = false;
    }
    auto* app = GetApp();
    if (!app) return;
    _closing = app->Scenes().UnloadScene(ScreenName());
    app->SetOrientation(engine::OrientationPolicy::Portrait);
}

}  // namespace practice
