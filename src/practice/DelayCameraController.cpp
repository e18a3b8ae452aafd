/*
 * Runs a practice screen by creating four parts on its own node (camera pictures, reference media,
 * recording, replay), joining them with callbacks and passing the screen's operations on to them.
 * What remains here is what concerns the whole screen: the ready countdown, closing, the
 * remote-camera panel and the switch of the third slot between the delayed and the remote picture.
 * OnAttached has to come first, since it creates the parts. Awake then prepares the pictures, a
 * task begun in Start opens media and camera while the countdown runs, and Update steps the parts
 * each frame. OnDestroy takes the parts down in a fixed order.
 */
#include "practice/DelayCameraController.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/AudioPlayer.h"
#include "engine/Button.h"
#include "engine/Bind.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Text.h"
#include "practice/CameraPictures.h"
#include "practice/MusicPolicy.h"
#include "practice/PracticeRecording.h"
#include "practice/ReferenceMedia.h"
#include "practice/replay/ReplayControl.h"
#include "practice/options/OptionProvider.h"
#include "service/Store.h"

namespace practice {

namespace {

// The stored choices the option lists start with; the default record's when the app runs without
// its data (tests).
service::PlayModel StoredPlayModelForStart() {
    // Returned by value, because the fallback reads a field of a temporary AppData that is gone
    // when the statement ends. The IsConfigured test has to come first: the app data is
    // dereferenced without a null test.
    return service::Store::IsConfigured() ? service::Store::GetAppData()->PlayModel : service::AppData{}.PlayModel;
}

service::RecordType StoredRecordTypeForStart() {
    return service::Store::IsConfigured() ? service::Store::GetAppData()->RecordType : service::AppData{}.RecordType;
}

}  // namespace

// A screen given no policy of its own gets the base PracticePolicy; the music screen passes a
// MusicPolicy to the other constructor instead.
DelayCameraController::DelayCameraController(PracticeServices services)
    : DelayCameraController(services, std::make_unique<PracticePolicy>()) {}

DelayCameraController::DelayCameraController(PracticeServices services, std::unique_ptr<PracticePolicy> policy)
    : _services(services), _policy(std::move(policy)) {
    // OnAttached dereferences the policy to hand it to the pictures and the media, which work by
    // reference, so a null has to be caught here.
    ENGINE_ASSERT(_policy != nullptr, "DelayCameraController needs a policy: pass PracticePolicy or MusicPolicy");
}

DelayCameraController::~DelayCameraController() = default;

// Creates all four parts before the first SetLinks call, because the links are bound to the part
// pointers as they are at that moment. A link set up earlier would capture a part that does not
// exist yet.
void DelayCameraController::OnAttached() {
    engine::Node& node = GetNode();
    // The controller passes itself twice, once as the screen's elements and once as its shared
    // state. A change the controller makes to the state, such as to ThridVideoType, is therefore
    // seen by the pictures without a call.
    _cameras = &node.AddComponent<CameraPictures>(_services, *this, *this, *_policy);
    _media = &node.AddComponent<ReferenceMedia>(_services, *this, *this, *_policy);
    _recording = &node.AddComponent<PracticeRecording>(_services, *this);
    _replay = &node.AddComponent<ReplayControl>(_services);
    // RemotePicture and ReferencePlayer are evaluated at each call rather than copied here, so the
    // replay notices a later change of picture kind or player. ReferencePlayer holds the media
    // weakly and answers null once that part is gone.
    _replay->SetLinks({
        .Buffer = engine::Bind(_cameras, &CameraPictures::MutableFrameQueue),
        .DelayShown = engine::Bind(_cameras, &CameraPictures::DelayShown),
        .RemotePicture = [this] { return ThridVideoType == practice::ThridVideoType::RTC; },
        .ShowPicture = engine::Bind(_cameras, &CameraPictures::ShowReplayPicture),
        .SetReplaying = engine::Bind(_cameras, &CameraPictures::SetReplaying),
        .ReferencePlayer = [media = engine::Weak<ReferenceMedia>(_media)] { return media ? media->ReferencePlayer() : nullptr; },
    });
    // The pictures own the capture, while the recording only gets a plain pointer to it.
    // CaptureClosing and CaptureOpened keep that pointer valid across a change of camera or size,
    // so a new path that replaces the capture has to call both.
    _cameras->SetLinks({
        .MediaReady = engine::Bind(_media, &ReferenceMedia::MediaInited),
        .FitVideo = engine::Bind(_media, &ReferenceMedia::ResizeVideoUVRect),
        .CaptureClosing = engine::Bind(_recording, &PracticeRecording::CaptureClosing),
        .CaptureOpened = engine::Bind(_recording, &PracticeRecording::CaptureOpened),
    });
    // Pictures and media call each other: ResizePictures leads from the media to Resize, and
    // FitVideo leads back to the video's window. Choosing a recording type in the option lists
    // reaches the recording as BindCapture.
    _media->SetLinks({
        .IsRecording = engine::Bind(_recording, &PracticeRecording::IsRecording),
        .NoRecordChosen = engine::Bind(_recording, &PracticeRecording::NoRecordChosen),
        .StartOrStopRecord = engine::Bind(_recording, &PracticeRecording::StartOrStopRecord),
        .RecordTypeStored = engine::Bind(_recording, &PracticeRecording::BindCapture),
        .ResizePictures = engine::Bind(_cameras, &CameraPictures::Resize),
        .DividerDragged = engine::Bind(_cameras, &CameraPictures::OnDividerDrag),
        .DividerDropped = engine::Bind(_cameras, &CameraPictures::OnDividerDragEnd),
    });
    // CloseScreen is linked rather than Back: Back returns early while the finish panel is shown,
    // so a request to close made from that panel would get nowhere.
    _recording->SetLinks({
        .Capture = engine::Bind(_cameras, &CameraPictures::Capture),
        .RefreshRate = engine::Bind(_cameras, &CameraPictures::RefreshRate),
        .StopCamera = engine::Bind(_cameras, &CameraPictures::StopCamera),
        .PauseMedia = engine::Bind(_media, &ReferenceMedia::Pause),
        .PlayMedia = engine::Bind(_media, &ReferenceMedia::Play),
        .PlayRecording = engine::Bind(_media, &ReferenceMedia::PlayRecording),
        .StopPlayer = engine::Bind(_media, &ReferenceMedia::StopPlayer),
        .CloseScreen = engine::Bind(this, &DelayCameraController::CloseScreen),
    });
}

const std::vector<platform::CameraResolution>& DelayCameraController::DefaultResolutions() {
    return CameraPictures::DefaultResolutions();
}

// The music reads go to static functions of MusicPolicy and do not depend on the policy this
// screen was given.
std::string DelayCameraController::MusicUrl() const { return MusicPolicy::MusicUrl(); }

std::string DelayCameraController::MusicTitleOf(const std::string& url) { return MusicPolicy::MusicTitleOf(url); }

// --- Camera pictures ---

void DelayCameraController::ChooseCameraAndResolution() { _cameras->ChooseCameraAndResolution(); }
// Not a coroutine of its own: the part's task goes straight to the caller, who decides how it
// runs. Like the forwards around it, this uses the part without a null test and so needs
// OnAttached to have run.
engine::Task DelayCameraController::StartCamera() { return _cameras->StartCamera(); }
void DelayCameraController::RestartCamera() { _cameras->RestartCamera(); }
void DelayCameraController::ShowDelayCamera() { _cameras->ShowDelayCamera(); }
void DelayCameraController::IncreaseDelay() { _cameras->IncreaseDelay(); }
void DelayCameraController::SwitchCamera() { _cameras->SwitchCamera(); }
void DelayCameraController::ChangeResolution() { _cameras->ChangeResolution(); }
void DelayCameraController::Rotate(float angle) { _cameras->Rotate(angle); }
void DelayCameraController::Mirror() { _cameras->Mirror(); }
void DelayCameraController::LayoutChanged(int type) { _cameras->LayoutChanged(type); }
void DelayCameraController::SetByScreenOrientation() { _cameras->SetByScreenOrientation(); }
void DelayCameraController::Resize(ResizeReason reason) { _cameras->Resize(reason); }
void DelayCameraController::RecalculateLayoutSizeWhenOrientationChanged() { _cameras->RecalculateLayoutSizeWhenOrientationChanged(); }
engine::Task DelayCameraController::TriggerResize() { return _cameras->TriggerResize(); }
void DelayCameraController::ResizeImage(engine::Node& image) { _cameras->ResizeImage(image); }
// Goes to the media although it stands among the picture operations, since the media fits the
// video's window. The pictures reach the same method through their FitVideo link.
void DelayCameraController::ResizeVideoUVRect(ResizeReason reason) { _media->ResizeVideoUVRect(reason); }
void DelayCameraController::ChangeImageRotation() { _cameras->ChangeImageRotation(); }
void DelayCameraController::OnDividerDrag(engine::Vec2 delta) { _cameras->OnDividerDrag(delta); }
void DelayCameraController::OnDividerDragEnd() { _cameras->OnDividerDragEnd(); }

int DelayCameraController::DelayInSeconds() const { return _cameras->DelayInSeconds(); }
int DelayCameraController::SelectedCameraIndex() const { return _cameras->SelectedCameraIndex(); }
int DelayCameraController::SelectedResolutionIndex() const { return _cameras->SelectedResolutionIndex(); }
std::vector<platform::CameraResolution> DelayCameraController::DeviceResolution() const { return _cameras->DeviceResolution(); }
std::optional<platform::CameraResolution> DelayCameraController::SelectedResolution() const { return _cameras->SelectedResolution(); }
int DelayCameraController::RefreshRate() const { return _cameras->RefreshRate(); }
bool DelayCameraController::CameraInit() const { return _cameras->CameraInit(); }
bool DelayCameraController::HasEnqueueTask() const { return _cameras->HasEnqueueTask(); }
bool DelayCameraController::HasDelayCountdownTask() const { return _cameras->HasDelayCountdownTask(); }
// Const for outside callers, as is FrameQueue below; the recording and the replay get the writable
// objects through their links.
const platform::CameraCapture* DelayCameraController::Capture() const { return _cameras->Capture(); }
// A reference to the part's own pointer, so it shows a texture put in later. Copy it to keep the
// present texture alive.
const std::shared_ptr<engine::Texture>& DelayCameraController::DelayTexture() const { return _cameras->DelayTexture(); }
const std::shared_ptr<engine::Texture>& DelayCameraController::CameraTexture() const { return _cameras->CameraTexture(); }
const DelayBuffer& DelayCameraController::FrameQueue() const { return _cameras->FrameQueue(); }
DeviceOrientation DelayCameraController::CurrentDeviceOrientation() const { return _cameras->CurrentDeviceOrientation(); }

// --- Reference media ---

void DelayCameraController::OnReferenceMediaReady(int videoWidth, int videoHeight) { _media->OnReferenceMediaReady(videoWidth, videoHeight); }
void DelayCameraController::OnPlayerEvent(platform::VideoPlayerEvent event) { _media->OnPlayerEvent(event); }
void DelayCameraController::PlayOrPause() { _media->PlayOrPause(); }
void DelayCameraController::SetPlayBtnSprite() { _media->SetPlayBtnSprite(); }
void DelayCameraController::ToggleMute(engine::Node& button) { _media->ToggleMute(button); }
void DelayCameraController::CenterBtnClick() { _media->CenterBtnClick(); }
void DelayCameraController::ChangeVideoScaleMode(platform::VideoScaleMode mode) { _media->ChangeVideoScaleMode(mode); }
void DelayCameraController::SwithClipLoop() { _media->SwithClipLoop(); }
std::pair<double, double> DelayCameraController::GetTimelineRange() const { return _media->GetTimelineRange(); }
void DelayCameraController::CreateTimelineDragEvents(engine::Node& slider) { _media->CreateTimelineDragEvents(slider); }
void DelayCameraController::OnTimeSliderBeginDrag(engine::Slider& slider) { _media->OnTimeSliderBeginDrag(slider); }
void DelayCameraController::OnTimeSliderDrag(engine::Slider& slider) { _media->OnTimeSliderDrag(slider); }
void DelayCameraController::OnTimeSliderEndDrag() { _media->OnTimeSliderEndDrag(); }
void DelayCameraController::HideVideoActionBtnsA() { _media->HideVideoActionBtnsA(); }
engine::Task DelayCameraController::HideVideoActionBtns() { return _media->HideVideoActionBtns(); }
void DelayCameraController::HideControlBarsSoon() { _media->HideControlBarsSoon(); }
engine::Task DelayCameraController::ShowVideoActionBtns(bool ignoreHide) { return _media->ShowVideoActionBtns(ignoreHide); }
void DelayCameraController::OnVideoAreaClick() { _media->OnVideoAreaClick(); }
void DelayCameraController::PlayPrevVideo() { _media->PlayPrevVideo(); }
void DelayCameraController::PlayNextVideo() { _media->PlayNextVideo(); }
void DelayCameraController::OpenSettingsPanel() { _media->OpenSettingsPanel(); }
void DelayCameraController::ConfirmSettingsPanel() { _media->ConfirmSettingsPanel(); }
void DelayCameraController::CloseSettingsPanel() { _media->CloseSettingsPanel(); }
std::string DelayCameraController::TimeText(double seconds) { return ReferenceMedia::TimeText(seconds); }

bool DelayCameraController::VideoInited() const { return _media->VideoInited(); }
bool DelayCameraController::MediaInited() const { return _media->MediaInited(); }
bool DelayCameraController::AudioInited() const { return _media->AudioInited(); }
platform::VideoPlayer* DelayCameraController::ReferencePlayer() const { return _media->ReferencePlayer(); }
platform::VideoDisplay* DelayCameraController::VideoDisplay() const { return _media->VideoDisplay(); }
bool DelayCameraController::IsClipLoopOn() const { return _media->IsClipLoopOn(); }
bool DelayCameraController::IsVideoCenterAndBig() const { return _media->IsVideoCenterAndBig(); }
float DelayCameraController::PlaybackRate() const { return _media->PlaybackRate(); }
bool DelayCameraController::HasVideoActionTask() const { return _media->HasVideoActionTask(); }

// --- Recording ---

void DelayCameraController::RecordTypeChanged(int type) { _recording->RecordTypeChanged(type); }
void DelayCameraController::BindCapture() { _recording->BindCapture(); }
void DelayCameraController::StartOrStopRecord() { _recording->StartOrStopRecord(); }
engine::Task DelayCameraController::StartRecord() { return _recording->StartRecord(); }
engine::Task DelayCameraController::StopRecord() { return _recording->StopRecord(); }
void DelayCameraController::BeginFinalFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file) {
    _recording->BeginFinalFileWritingAction(file);
}
void DelayCameraController::CompletedFileWritingAction(const std::shared_ptr<platform::RecordingFile>& file) {
    _recording->CompletedFileWritingAction(file);
}
engine::Task DelayCameraController::CheckIsFileReady(std::shared_ptr<platform::RecordingFile> file, std::function<void()> ready) {
    return _recording->CheckIsFileReady(std::move(file), std::move(ready));
}
void DelayCameraController::VideoSaveSuccess(const std::string& path) { _recording->VideoSaveSuccess(path); }
// Goes to the media rather than the recording, because the media's player also plays the finished
// recording (see the PlayRecording link).
void DelayCameraController::PlayOrPauseRecording() { _media->PlayOrPauseRecording(); }
void DelayCameraController::SaveRecording() { _recording->SaveRecording(); }
void DelayCameraController::LeaveFinishPanel() { _recording->LeaveFinishPanel(); }

platform::Recorder* DelayCameraController::BoundRecorder() const { return _recording->BoundRecorder(); }
bool DelayCameraController::IsRecording() const { return _recording->IsRecording(); }
const std::string& DelayCameraController::RecordedPath() const { return _recording->RecordedPath(); }
bool DelayCameraController::IsRecordingMarkedForRemoval() const { return _recording->IsRecordingMarkedForRemoval(); }

// --- The screen ---

engine::Task DelayCameraController::StartReadyCountDown(int seconds) {
    // Started with 5, the loop waits five times for a second and writes 4, 3, 2, 1 and 0; the 5
    // itself is not written here. With zero or less the loop is skipped and the countdown ends at
    // once.
    int n = seconds;
    while (n >= 1) {
        co_await engine::Wait::Seconds(1);
        --n;
        // Fetched again after each wait, since the label may have gone in the meantime; the
        // countdown goes on without it.
        if (auto* countDown = ReadyCountDown.Get()) countDown->SetContent(std::to_string(n));
    }
    // The second binding: StartAsync binds before it starts the camera, so this call can find a
    // capture that was not there the first time.
    _recording->BindCapture();
    _media->StartAtCountdownEnd();
    _cameras->StartDelayAtCountdownEnd();
    // Set after the three calls above, which therefore still run with the flag as it was during
    // the countdown. No wait lies between them, so they all happen in one go.
    isCountDownFinished = true;
}

// The order of the tests decides the outcome: already closing, finish panel shown, recording to be
// ended, and only then closing. The click is played before the last three, so a press is heard
// even when the finish panel keeps the screen open.
void DelayCameraController::Back() {
    auto* app = GetApp();
    // Once the screen asked to close, a second back (two presses in one frame) must not close
    // another screen of the same name.
    if (!app || _closing) return;
    if (auto* click = app->Scenes().FindNode("click"))
        if (auto* sound = click->GetComponent<engine::AudioPlayer>()) sound->Play();
    // Once a recording has ended the finish panel decides what becomes of it.
    if (_recording->FinishPanelShown()) return;
    // A running recording is ended (leading to the finish panel) rather than left unfinished, also
    // one started with the record button while no recording type is chosen.
    if (_recording->IsRecording() || !_recording->NoRecordChosen()) {
        _recording->StartOrStopRecord();
        // Returns without closing; the recording can close the screen later through its
        // CloseScreen link.
        return;
    }
    CloseScreen();
}

// Closes without asking about a recording, so callers settle that first, as Back does.
void DelayCameraController::CloseScreen() {
    auto* app = GetApp();
    if (!app) return;
    // Keeps the answer of UnloadScene rather than plain true: after a refused request Back can
    // still try again.
    _closing = app->Scenes().UnloadScene(ScreenName());
    app->SetOrientation(engine::OrientationPolicy::Portrait);
}

// Compares the scene objects and not their names, so two screens of the same name are told apart.
// The null test on the front scene keeps a node without a scene from matching "no scene loaded".
bool DelayCameraController::IsFrontScreen() const {
    auto* app = GetApp();
    if (!app) return false;
    const engine::Scene* front = app->Scenes().LastLoadedScene();
    return front && front == GetNode().GetScene();
}

void DelayCameraController::ShowSettingsPanel() { OpenSettingsPanel(); }

void DelayCameraController::LayoutToggled(Layout layout, bool on) {
    // The report of a toggle going off is dropped, so moving from one layout to another lays the
    // pictures out once, for the new one.
    if (on) LayoutChanged(static_cast<int>(layout));
}

void DelayCameraController::RecordTypeToggled(int type, bool on) {
    if (on) RecordTypeChanged(type);
}

void DelayCameraController::ToggleMuteOfBar() {
    if (auto* button = MuteBtn.Get()) ToggleMute(button->GetNode());
}

// Returns 0 both for silence and for a missing player; a caller that must tell them apart has to
// ask ReferencePlayer.
float DelayCameraController::ReferenceLevel() const {
    auto* player = ReferencePlayer();
    return player ? player->Level().Rms : 0.0f;
}

void DelayCameraController::HideSettingsPanel() {
    // Only switches the panel off and does not pass through the media part, as CloseSettingsPanel
    // and ConfirmSettingsPanel do.
    if (auto* panel = SettingsPanel.Get()) panel->SetActive(false);
}

void DelayCameraController::ShowRemoteCameraPanel() {
    auto* panel = RTCCameraSelect.Get();
    if (!panel) return;
    panel->SetActive(true);
    // The panel hides its page of choices when a remote picture arrives; opening it again shows
    // the choices, not an empty panel. The panel's content is the remote-camera part's, so it is
    // found in the panel rather than held here.
    if (auto* page = panel->FindDescendant("SelectPage"); page && !page->ActiveSelf()) page->SetActive(true);
    // The display's shape only chooses the direction of the choices below; the panel's size is
    // worked out from its parent's rectangle.
    const engine::Vec2 display = _cameras->DisplaySize();
    // The panel takes the screen's room less a margin, up to a comfortable size: the pairing code
    // and a few cameras upright, the whole page on a turned display (whose height is less than a
    // fixed upright panel would need).
    if (const engine::Node* canvas = panel->Parent()) {
        constexpr float Margin = 16, MaxWidth = 343, MinHeight = 330, MaxHeight = 600;
        const engine::Vec2 room = canvas->RectSize();
        // An upright 375x812 parent gives 343 wide and 780 cut to 600 high; turned to 812x375 it
        // gives 343 wide and 343 high. The minimum wins over the margin: a parent 320 high leaves
        // 288, but the panel still gets 330.
        panel->SetSize({std::min(MaxWidth, room.x - 2 * Margin), std::clamp(room.y - 2 * Margin, MinHeight, MaxHeight)});
    }
    for (std::size_t i = 0; i < panel->ChildCount(); ++i) {
        if (auto* group = panel->Child(i)->GetComponentInChildren<engine::HVLayoutGroup>()) {
            group->SetIsVertical(display.x < display.y);
            if (auto* parent = group->GetNode().Parent())
                if (auto* parentGroup = parent->GetComponent<engine::HVLayoutGroup>()) parentGroup->RebuildImmediately();
            // The parent's group is rebuilt before this one, so this pass runs last and works with
            // whatever size the parent's pass left.
            group->RebuildImmediately();
            // Only the first child that holds a layout group is turned; groups in later children
            // keep their direction.
            break;
        }
    }
}

// The remote picture shares the slot of the delayed one, and ThridVideoType says which of them
// fills it. The result is weak and may be empty, so test it at each use.
engine::Weak<engine::Node> DelayCameraController::ThirdPictureSlot() const {
    auto* picture = DelayImage.Get();
    return picture ? &picture->GetNode() : nullptr;
}

void DelayCameraController::ShowRemotePicture() {
    // Set before the pictures are laid out, so that the layout already counts the slot as taken by
    // the remote picture and does not want the delayed one there.
    ThridVideoType = practice::ThridVideoType::RTC;
    // The music screen has no video picture to lay out again: only the pictures are refitted.
    if (_policy->ArrangesPicturesByLayout()) _cameras->LayoutChanged(static_cast<int>(Layout::Layoutertical));
    else _cameras->Resize(ResizeReason::CustomResize);
}

// Returns true only when it really switched back from another picture. A repeated request changes
// nothing and leaves a running delayed display alone.
bool DelayCameraController::ShowDelayedPicture() {
    if (ThridVideoType == practice::ThridVideoType::Delay) return false;
    ThridVideoType = practice::ThridVideoType::Delay;
    // The delayed display starts (again) first, so the layout change finds it running and does not
    // start a second one. The music screen keeps its layout.
    _cameras->ShowDelayCamera();
    if (_policy->ArrangesPicturesByLayout()) _cameras->LayoutChanged(static_cast<int>(Layout::Layoutertical));
    return true;
}

// --- Lifecycle ---

void DelayCameraController::SetLoadingDirection() {
    auto* loading = Loading.Get();
    auto* group = LoadingGroup.Get();
    // A hidden loading view is skipped, so its direction may be out of date until this is called
    // while it is visible.
    if (!loading || !group || !loading->ActiveInHierarchy()) return;
    const engine::Vec2 display = _cameras->DisplaySize();
    // Vertical only when the display is taller than wide; a square one counts as landscape.
    group->SetIsVertical(display.x < display.y);
}

void DelayCameraController::OnBackKey() {
    if (IsFrontScreen()) Back();
}

void DelayCameraController::Awake() {
    _cameras->Prepare();
    if (auto* app = GetApp()) {
        // Fills _coveredBelow with what OnDestroy hands back to uncover the screens again. The
        // scene is dereferenced without a test, so the node must already belong to one.
        shell::Navigation::CoverScreensBelow(*app, *GetNode().GetScene(), _coveredBelow);
        // Called on the main thread in the frame's input step. Only the front screen answers, so
        // a screen opened over this one gets the key.
        _backKeyListener = app->Events().OnBack.AddListener(engine::Bind(this, &DelayCameraController::OnBackKey));
    }
}

void DelayCameraController::Start() { RunTask(StartAsync()); }

// Does its work a frame after Start. The countdown is started as a task of its own and not
// awaited, so the media and the camera open while its five seconds run.
engine::Task DelayCameraController::StartAsync() {
    co_await engine::Wait::NextFrame();
    _recording->RecordTypeChanged(0);
    // Bound already now, so the record button works before the countdown ends.
    _recording->BindCapture();
    // Chosen before the countdown is over, when the delayed slot is not wanted yet; the delayed
    // picture is left to StartDelayAtCountdownEnd.
    _cameras->LayoutChanged(static_cast<int>(Layout::AllPortrait));
    _readyCountDownTask = StartTask(StartReadyCountDown(5));
    if (auto* app = GetApp()) app->SetKeepAwake(true);
    // Has to come before OpenReferenceMedia, so that a screen opened without a chosen video has
    // the default one to work with.
    if (!service::Store::SelecetedVideo) service::Store::SelecetedVideo = service::Store::DefaultVideo;
    // Has to come before RestartCamera, so that the capture opens with the chosen camera and size.
    _cameras->ChooseCameraAndResolution();
    // Marks the stored choices before BindOptionLists below puts the lists to use.
    OptionProvider::MarkInitialSelection(StoredPlayModelForStart(), StoredRecordTypeForStart());
    _media->OpenReferenceMedia();
    _cameras->RestartCamera();
    _media->BindVideoControls();
    _media->BindOptionLists();
    // Needed once here, since Update calls it only after the display has turned.
    SetLoadingDirection();
}

void DelayCameraController::Update() {
    // The player hands over its newest picture and raises its events before the timeline reads it;
    // the app's frame loop steps the recorders (and delivers their file notifications).
    _media->Step();
    if (_cameras->Step()) SetLoadingDirection();
    _media->UpdateTimeline();
}

void DelayCameraController::OnDestroy() {
    // The selection is static and outlives the screen; cleared here, it makes the next screen
    // start from the default unless a video is chosen anew.
    service::Store::SelecetedVideo = nullptr;
    _media->Shutdown();
    // A recording still running when the screen goes (the app closes) is finished in the
    // background and kept; the camera recorder lets go of the capture before it is destroyed.
    _recording->Shutdown();
    _cameras->Shutdown();
    shell::Navigation::UncoverScreensBelow(_coveredBelow);
    // The listener is bound to this controller and must not outlive it. Zero stands for none
    // registered, which is the case when Awake found no app, and the reset below keeps it from
    // being removed twice.
    if (auto* app = GetApp(); app && _backKeyListener) app->Events().OnBack.RemoveListener(_backKeyListener);
    _backKeyListener = 0;
}

}  // namespace practice
