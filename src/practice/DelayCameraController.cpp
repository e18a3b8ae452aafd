#include "practice/DelayCameraController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/App.h"
#include "engine/AudioPlayer.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "platform/CameraRecorder.h"
#include "platform/ScreenRecorder.h"
#include "platform/camera/DelayCodec.h"
#include "ui/CleanChild.h"
#include "practice/DelayCameraScene.h"
#include "practice/ImageRender.h"
#include "practice/PictureFit.h"
#include "practice/ResolutionItem.h"
#include "practice/UVRectHelper.h"
#include "practice/options/OptionProvider.h"
#include "service/Store.h"
#include "shell/Toast.h"

namespace practice {

namespace {

// Stands in for the coder when the app has none: nothing is stored, nothing shown late.
class NoDelayCodec final : public platform::DelayCodec {
public:
    std::unique_ptr<platform::DelayStream> Open(const platform::DelayStreamConfig&) override { return nullptr; }
};

void SetText(const engine::Weak<engine::Node>& node, const std::string& content) {
    if (auto* n = node.Get())
        if (auto* text = n->GetComponent<engine::Text>()) text->SetContent(content);
}

void SetActive(const engine::Weak<engine::Node>& node, bool active) {
    if (auto* n = node.Get()) n->SetActive(active);
}

engine::LayoutElement* ElementOf(const engine::Weak<engine::Node>& node) {
    return node.Get() ? node.Get()->GetComponent<engine::LayoutElement>() : nullptr;
}

engine::HVLayoutGroup* GroupOf(const engine::Weak<engine::Node>& node) {
    return node.Get() ? node.Get()->GetComponent<engine::HVLayoutGroup>() : nullptr;
}

std::string Seconds(int seconds) { return std::to_string(seconds) + "s"; }

// The stored choices the option lists start with; the default record's when the app runs without
// its data (tests).
service::PlayModel StoredPlayModelForStart() {
    return service::Store::IsConfigured() ? service::Store::GetAppData()->PlayModel : service::AppData{}.PlayModel;
}

service::RecordType StoredRecordTypeForStart() {
    return service::Store::IsConfigured() ? service::Store::GetAppData()->RecordType : service::AppData{}.RecordType;
}

constexpr float Largest = std::numeric_limits<float>::max();
constexpr double StepTolerance = 0.001;

}  // namespace

const std::vector<platform::CameraResolution>& DelayCameraController::DefaultResolutions() {
    static const std::vector<platform::CameraResolution> defaults{
        {640, 480, 0}, {1280, 720, 0}, {1920, 1080, 0}, {2560, 1440, 0}};
    return defaults;
}

DelayCameraController::DelayCameraController(PracticeServices services)
    : _services(services),
      _missingCodec(services.Codec ? nullptr : std::make_unique<NoDelayCodec>()),
      _frameQueue(services.Codec ? *services.Codec : *_missingCodec, services.DelayBudgetBytes, services.DelayReplaySeconds) {
    _frameQueue.SetDelay(_delayInSeconds);
    // Called on the main thread from the capture step, once per cause (the buffer logs the cause),
    // so the user hears of a delay coder that cannot work once rather than with every picture.
    _frameQueue.SetFailureListener([](const std::string&) { shell::Toast::Message("延时画面无法启动"); });
}

DelayCameraController::DelayCameraController(PracticeServices services, bool isMusic) : DelayCameraController(services) {
    _isMusic = isMusic;
}

DelayCameraController::~DelayCameraController() = default;

std::string_view DelayCameraController::ScreenName() const { return _isMusic ? DelayCameraAudioSceneName : DelayCameraSceneName; }

// --- Camera and resolution ---

const std::vector<platform::CameraDevice>& DelayCameraController::Devices() const {
    // Listing may probe every device (slow with real webcams), and the capture step asks for the
    // rate thirty times a second: the list is read when the screen first needs it and then only
    // after the camera reports a change.
    if (!_devicesVersion) {
        _devicesVersion = _services.Camera ? _services.Camera->DeviceListVersion() : 0;
        _devices = _services.Camera ? _services.Camera->Devices() : std::vector<platform::CameraDevice>{};
    }
    return _devices;
}

void DelayCameraController::UpdateDevices() {
    if (!_services.Camera || !_devicesVersion || _services.Camera->DeviceListVersion() == *_devicesVersion) return;
    const auto device = SelectedDevice();
    const auto resolution = SelectedResolution();
    _devicesVersion.reset();
    const auto& devices = Devices();
    engine::Log::Info("DelayCamera: the camera list changed; " + std::to_string(devices.size()) + " camera(s)");
    // The running capture goes on; the choices follow the chosen camera and size to their new
    // places in the lists.
    if (device)
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].Name == device->Name) {
                _selectedCameraIndex = static_cast<int>(i);
                break;
            }
    if (resolution) {
        const auto list = DeviceResolution();
        const auto found = std::find(list.begin(), list.end(), *resolution);
        if (found != list.end()) _selectedResolutionIndex = static_cast<int>(found - list.begin());
    }
}

std::optional<platform::CameraDevice> DelayCameraController::SelectedDevice() const {
    const auto& devices = Devices();
    if (_selectedCameraIndex < 0 || _selectedCameraIndex >= static_cast<int>(devices.size())) return std::nullopt;
    return devices[_selectedCameraIndex];
}

std::vector<platform::CameraResolution> DelayCameraController::DeviceResolution() const {
    auto device = SelectedDevice();
    if (!device || device->Resolutions.empty()) return DefaultResolutions();
    auto sorted = device->Resolutions;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.Height != b.Height ? a.Height < b.Height : a.Width < b.Width;
    });
    return sorted;
}

std::optional<platform::CameraResolution> DelayCameraController::SelectedResolution() const {
    auto list = DeviceResolution();
    if (_selectedResolutionIndex < 0 || _selectedResolutionIndex >= static_cast<int>(list.size())) return std::nullopt;
    return list[_selectedResolutionIndex];
}

int DelayCameraController::RefreshRate() const {
    auto resolution = SelectedResolution();
    return resolution && resolution->RefreshRate != 0 ? resolution->RefreshRate : 30;
}

void DelayCameraController::ChooseCameraAndResolution() {
    _selectedCameraIndex = 0;
    const auto devices = Devices();
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].IsFrontFacing) _selectedCameraIndex = static_cast<int>(i);
    ChooseResolution();
}

void DelayCameraController::ChooseResolution() {
    const auto list = DeviceResolution();
    std::vector<platform::CameraResolution> fourThree;
    for (const auto& r : list)
        if (r.Height != 0 && static_cast<double>(r.Width) / r.Height == 1.3333333333333333) fourThree.push_back(r);
    _selectedResolutionIndex = 0;
    if (fourThree.empty()) return;
    const auto middle = fourThree[fourThree.size() / 2];
    const auto found = std::find(list.begin(), list.end(), middle);
    _selectedResolutionIndex = found == list.end() ? 0 : static_cast<int>(found - list.begin());
}

void DelayCameraController::RestartCamera() { _startCameraTask = StartTask(StartCamera()); }

engine::Task DelayCameraController::StartCamera() {
    _enqueueTask.Stop();
    _delayCountdownTask.Stop();
    // A camera recording goes on across a new camera or size: the recorder lets go of the capture
    // before it is destroyed and takes the new one once it opens (scaling its pictures to the
    // recording's size). Should the new camera not open, the recorder holds no capture meanwhile.
    auto* recorder = _services.CameraRecorder;
    if (recorder && _cameraCapture && recorder->Capture() == _cameraCapture.get()) recorder->SetCapture(nullptr);
    if (_cameraCapture && _cameraCapture->IsPlaying()) _cameraCapture->Stop();
    _cameraCapture.reset();
    _frameQueue.Clear();

    const auto device = SelectedDevice();
    const auto resolution = SelectedResolution();
    if (!device || !resolution) {
        engine::Log::Warning("DelayCamera: no camera to start");
        co_return;
    }
    auto opened = _services.Camera->Open(device->Name, resolution->Width, resolution->Height, RefreshRate());
    if (!opened) {
        // A missing or busy camera leaves the rest of the screen working.
        engine::Log::Error("DelayCamera: camera \"" + device->Name + "\" did not start: " + opened.Error());
        co_return;
    }
    _cameraCapture = std::move(opened).Value();
    // Not owned by the recorder: this screen keeps the capture alive while it is set (see above).
    if (recorder && _capture == recorder && recorder->IsRecording()) recorder->SetCapture(_cameraCapture.get());

    co_await engine::Wait::Until([this] { return _cameraCapture && _cameraCapture->DidUpdateThisFrame(); });

    SetText(ResolutionText, std::to_string(resolution->Width) + "*" + std::to_string(resolution->Height));
    if (auto* image = CameraImage.Get())
        if (auto* picture = image->GetComponent<engine::Image>()) picture->SetTexture(_cameraTexture);
    SetText(CameraText, device->IsFrontFacing ? "前置" : "后置");
    if (!_isMusic) SetByScreenOrientation();
    _delayTexture = engine::Texture::Create(resolution->Width, resolution->Height);
    _delayTexture->SetName("DelayTexture");
    // A remote camera's picture in the third slot stays there; the delayed texture goes into the
    // slot when the user switches back to the delayed camera.
    if (ThridVideoType != practice::ThridVideoType::RTC)
        if (auto* image = DelayImage.Get())
            if (auto* picture = image->GetComponent<engine::Image>()) picture->SetTexture(_delayTexture);
    _cameraInit = true;
    if (_isMusic) {
        // The orientation step also recalculates the split here; the delayed display follows the
        // countdown whatever the layout.
        SetByScreenOrientation();
        if (isCountDownFinished) ShowDelayCamera();
        co_return;
    }
    Resize(ResizeReason::OrientationChanged);
    // The slot goes back to counting down after a restart when it showed the delayed picture, and
    // also when a two-picture layout was chosen while no camera ran (a camera that failed to open
    // and then came up at another size).
    if ((layout != static_cast<int>(Layout::AllPortrait) && ThridVideoType == practice::ThridVideoType::Delay) || DelaySlotWanted())
        ShowDelayCamera();
}

bool DelayCameraController::DelaySlotWanted() const {
    return layout != static_cast<int>(Layout::AllPortrait) && ThridVideoType != practice::ThridVideoType::RTC && isCountDownFinished;
}

bool DelayCameraController::CameraRunning() const { return _cameraCapture && _cameraCapture->IsPlaying(); }

void DelayCameraController::StartDelayedDisplayIfWanted() {
    // One capture task at a time: a running delayed display is left alone, so switching between
    // the two-picture layouts never restarts it. After a recording the camera stays off, and so
    // does the slot.
    if (_enqueueTask.IsRunning() || !DelaySlotWanted() || !CameraRunning()) return;
    ShowDelayCamera();
}

void DelayCameraController::ShowDelayCamera() {
    // An earlier capture task (the third picture went to a remote camera and back) is replaced.
    _enqueueTask.Stop();
    _enqueueTask = StartTask(EnqueueAndDisplayDelayImageWhenTime());
    SetText(DelaySecondText, Seconds(_delayInSeconds));
    _delayCountdownTask = StartTask(PlayDelayTexture());
}

engine::Task DelayCameraController::EnqueueAndDisplayDelayImageWhenTime() {
    // One step per camera picture. The interval is computed in single precision, which makes
    // 1/30 s a hair longer than two 60 Hz frames; waiting for exactly that would take every third
    // frame (20 steps a second, a third of the pictures lost), so the wait allows a millisecond.
    const double interval = 1.0f / static_cast<float>(RefreshRate()) - StepTolerance;
    co_await engine::Wait::RealSeconds(interval);
    while (true) {
        const double now = Time().RealTime();
        if (_services.WaitForDelayCoding) _frameQueue.WaitUntilEncoded(2.0);
        if (_cameraCapture && _cameraCapture->Picture().Rgba) _frameQueue.Push(_cameraCapture->Picture(), RefreshRate());
        if (startDisplayDelayImage) {
            if (_services.WaitForDelayCoding) _frameQueue.WaitUntilDecoded(now, 2.0);
            if (_frameQueue.Update(now)) WriteDelayTexture(*_frameQueue.Shown());
        }
        co_await engine::Wait::RealSeconds(interval);
    }
}

void DelayCameraController::WriteDelayTexture(const platform::DelayedPicture& picture) {
    if (!_delayTexture || !picture.Rgba) return;
    FitPicture(*picture.Rgba, _frameQueue.Width(), _frameQueue.Height(), _delayTexture->MutablePixels(), _delayTexture->Width(),
               _delayTexture->Height());
    _delayTexture->Apply();
}

engine::Task DelayCameraController::PlayDelayTexture() {
    // While a remote camera fills the third slot the queue still fills for the chosen delay, but
    // neither the countdown nor the delayed texture cover the remote picture, at the start or at
    // the end (a remote picture may also arrive during the countdown). Only the switch back to
    // the delayed camera, which sets Delay before ShowDelayCamera, brings the delayed picture back.
    auto remote = [this] { return ThridVideoType == practice::ThridVideoType::RTC; };
    if (!remote()) {
        ThridVideoType = practice::ThridVideoType::Delay;
        SetActive(DelayImage, false);
        SetActive(DelaySecondText, true);
    }
    int remaining = _delayInSeconds;
    startDisplayDelayImage = false;
    while (remaining > 0) {
        co_await engine::Wait::RealSeconds(1);
        --remaining;
        SetText(DelaySecondText, Seconds(remaining));
    }
    SetText(DelaySecondText, "");
    SetActive(DelaySecondText, false);
    if (!remote()) {
        SetActive(DelayImage, true);
        if (auto* image = DelayImage.Get())
            if (auto* picture = image->GetComponent<engine::Image>()) picture->SetTexture(_delayTexture);
    }
    startDisplayDelayImage = true;
    ChangeImageRotation();
    Resize(ResizeReason::CameraFullScreen);
}

void DelayCameraController::IncreaseDelay() {
    _delayInSeconds += 10;
    SetText(DelayText, Seconds(_delayInSeconds));
    SetText(DelaySecondText, Seconds(_delayInSeconds));
    _frameQueue.SetDelay(_delayInSeconds);
    if (_enqueueTask.IsRunning()) {
        // The capture task keeps running and the queue fills again while the overlay counts down.
        _delayCountdownTask.Stop();
        _delayCountdownTask = StartTask(PlayDelayTexture());
        return;
    }
    // Nothing captured yet: a countdown alone would end on an empty picture. The slot starts
    // filling for the new delay when it is on screen, else the next two-picture layout uses it.
    StartDelayedDisplayIfWanted();
}

void DelayCameraController::SwitchCamera() {
    const auto count = static_cast<int>(Devices().size());
    if (count <= 1) return;
    _selectedCameraIndex = (_selectedCameraIndex + 1) % count;
    // A kept size index beyond the new camera's list: choose as at screen start.
    if (_selectedResolutionIndex >= static_cast<int>(DeviceResolution().size())) ChooseResolution();
    RestartCamera();
}

void DelayCameraController::ChangeResolution() {
    SetActive(ResolutionPanel, true);
    auto* container = ResolutionItemContainer.Get();
    auto* rowTemplate = ResolutionItemTemplate.Get();
    if (!container) return;
    ui::CleanChild(*container, [](engine::Node* child) { engine::DestroyImmediate(child); }, 0);
    if (!rowTemplate) return;
    const auto list = DeviceResolution();
    engine::Weak<DelayCameraController> self(this);
    for (const auto& resolution : list) {
        engine::Node& row = engine::Instantiate(*rowTemplate, *container);
        row.SetActive(true);
        auto* item = row.GetComponent<ResolutionItem>();
        if (!item) continue;
        item->Init(resolution, [self, list](const platform::CameraResolution& tapped) {
            auto* controller = self.Get();
            if (!controller) return;
            const auto found = std::find(list.begin(), list.end(), tapped);
            controller->_selectedResolutionIndex = found == list.end() ? 0 : static_cast<int>(found - list.begin());
            SetActive(controller->ResolutionPanel, false);
            controller->RestartCamera();
        });
        if (auto* button = row.GetComponent<engine::Button>()) {
            button->OnClick.RemoveAllListeners();
            engine::Weak<ResolutionItem> weakItem(item);
            button->OnClick.AddListener([weakItem] {
                if (auto* i = weakItem.Get()) i->Click();
            });
        }
    }
}

void DelayCameraController::Rotate(float angle) {
    if (auto* image = CameraImage.Get()) ImageRender::Rotate(*image, angle);
    if (auto* image = DelayImage.Get()) ImageRender::Rotate(*image, angle);
}

void DelayCameraController::Mirror() {
    if (auto* image = CameraImage.Get()) ImageRender::Mirror(*image);
    if (auto* image = DelayImage.Get()) ImageRender::Mirror(*image);
}

// --- Layout and sizing ---

engine::Vec2 DelayCameraController::DisplaySize() const {
    auto* app = GetApp();
    return app ? app->DisplaySize() : engine::Vec2{375, 812};
}

void DelayCameraController::LayoutChanged(int type) {
    if (auto* container = LayoutContainer.Get()) {
        const int on = type == static_cast<int>(Layout::AllPortrait) ? 0 : type == static_cast<int>(Layout::Layoutertical) ? 1 : 2;
        for (std::size_t i = 0; i < container->ChildCount(); ++i)
            if (auto* toggle = container->Child(i)->GetComponent<engine::Toggle>()) toggle->SetIsOnWithoutNotify(static_cast<int>(i) == on);
    }
    if (!_isMusic && ThridVideoType == practice::ThridVideoType::RTC) SetActive(DelaySecondText, false);
    layout = type;
    if (_isMusic && layout != static_cast<int>(Layout::AllPortrait)) ThridVideoType = practice::ThridVideoType::Delay;
    if (auto* cameras = CameraContainer.Get())
        if (auto* second = cameras->Child(1)) second->SetActive(layout != static_cast<int>(Layout::AllPortrait));
    Resize(ResizeReason::OrientationChanged);
    // During the ready countdown its end starts the delayed display; afterwards the layout does.
    StartDelayedDisplayIfWanted();
}

void DelayCameraController::SetByScreenOrientation() {
    const engine::Vec2 display = DisplaySize();
    const float w = display.x, h = display.y;
    const bool portrait = w < h;
    engine::Vec2 reference;
    if (portrait) {
        if (auto* main = GroupOf(MainContainer)) {
            main->SetIsVertical(true);
            main->SetChildForceExpandHeight(false);
        }
        if (auto* cameras = GroupOf(CameraContainer); cameras && !_isMusic) cameras->SetIsVertical(false);
        if (auto* divider = ElementOf(Divider)) divider->SetPreferredSize(375, static_cast<float>(space));
        reference = {375, 375 / w * h};
        if (auto* handle = Draggable.Get()) handle->SetRotation(0);
    } else {
        if (auto* main = GroupOf(MainContainer)) {
            main->SetIsVertical(false);
            main->SetChildForceExpandHeight(true);
        }
        if (auto* cameras = GroupOf(CameraContainer); cameras && !_isMusic) cameras->SetIsVertical(true);
        if (auto* divider = ElementOf(Divider)) divider->SetPreferredSize(static_cast<float>(space), 375);
        reference = {375 / h * w, 375};
        if (auto* handle = Draggable.Get()) handle->SetRotation(90);
    }
    if (auto* app = GetApp()) {
        for (engine::Scene* scene : app->Scenes().AllScenes()) {
            for (const auto& root : scene->RootNodes()) {
                if (!root->ActiveInHierarchy()) continue;
                for (auto* scaler : root->GetComponentsInChildren<engine::CanvasScaler>())
                    if (scaler->GetNode().GetComponent<engine::Canvas>()) scaler->SetReferenceResolution(reference);
            }
        }
    }
    ImageRender::Screen::width = reference.x;
    ImageRender::Screen::height = reference.y;
    ChangeImageRotation();
    if (_cameraInit && (_isMusic || _videoInited)) RecalculateLayoutSizeWhenOrientationChanged();
}

void DelayCameraController::Resize(ResizeReason reason) {
    if (!_cameraInit || (!_isMusic && !_videoInited)) return;
    if (reason == ResizeReason::OrientationChanged) {
        RecalculateLayoutSizeWhenOrientationChanged();
        return;
    }
    if (_isMusic) {
        // No video picture to fit: only the two camera pictures.
        for (auto* image : {CameraImage.Get(), DelayImage.Get()})
            if (image) ResizeImage(*image);
        return;
    }
    if (auto* cameras = CameraContainer.Get()) {
        for (std::size_t slot = 0; slot < 2; ++slot) {
            auto* holder = cameras->Child(slot);
            if (auto* image = holder ? holder->Child(0) : nullptr) ResizeImage(*image);
        }
    }
    ResizeVideoUVRect(reason);
}

void DelayCameraController::RecalculateLayoutSizeWhenOrientationChanged() {
    const float rw = ImageRender::Screen::width;
    const float rh = ImageRender::Screen::height;
    const engine::Vec2 display = DisplaySize();
    const bool portrait = display.x < display.y;
    auto* camera = ElementOf(CameraContainer);
    auto* video = ElementOf(VideoImageContainer);
    if (_isMusic) {
        // Half and half in every layout; the pictures keep the arrangement the layout gives them.
        if (portrait) {
            if (camera) camera->SetPreferredHeight(rh * 0.5f);
            if (video) video->SetPreferredHeight(rh * 0.5f);
        } else {
            if (camera) camera->SetPreferredWidth(rw * 0.5f);
            if (video) video->SetPreferredWidth(rw * 0.5f);
        }
        RunTask(TriggerResize());
        return;
    }
    if (!portrait && layout == static_cast<int>(Layout::Layoutertical)) {
        if (camera && video) {
            const float width = std::min(camera->PreferredWidth() * 2, 2 * rw / 3);
            camera->SetPreferredWidth(width);
            video->SetPreferredWidth(rw - width);
        }
        if (auto* cameras = GroupOf(CameraContainer)) cameras->SetIsVertical(false);
    } else if (portrait) {
        if (camera) camera->SetPreferredHeight(rh * 0.5f);
        if (video) video->SetPreferredHeight(rh * 0.5f);
    } else {
        if (camera) camera->SetPreferredWidth(rw * 0.5f);
        if (video) video->SetPreferredWidth(rw * 0.5f);
        if (layout == static_cast<int>(Layout::Normal))
            if (auto* cameras = GroupOf(CameraContainer)) cameras->SetIsVertical(true);
    }
    RunTask(TriggerResize());
}

engine::Task DelayCameraController::TriggerResize() {
    co_await engine::Wait::EndOfFrame();
    Resize(ResizeReason::CustomResize);
}

void DelayCameraController::ResizeImage(engine::Node& image) {
    auto* parent = image.Parent();
    auto* picture = image.GetComponent<engine::Image>();
    if (!parent || !picture || !picture->GetTexture()) return;
    // From here on the element is sized by hand, centred in its slot.
    image.SetAnchor({0.5f, 0.5f});
    image.SetPosition({0, 0});
    picture->SetPreserveAspect(false);
    const engine::Vec2 display = DisplaySize();
    const bool portrait = display.x < display.y;
    const bool upright = ImageRender::IsUpright(image);
    const engine::Vec2 slot = parent->RectSize();
    const float pw = slot.x, ph = slot.y;
    const bool full = layout == static_cast<int>(Layout::AllPortrait) || (!portrait && layout == static_cast<int>(Layout::Layoutertical));
    const engine::Vec2 reference = ImageRender::Screen::Size();
    ImageRender::ResizeByTextureSize(image, full ? reference : engine::Vec2{reference.x * 0.5f, reference.y * 0.5f});
    auto shown = [&] {
        const engine::Vec2 size = image.Size();
        return upright ? size : engine::Vec2{size.y, size.x};
    };
    const engine::Vec2 first = shown();
    const float dw = first.x, dh = first.y;
    if (portrait)
        ImageRender::ResizeByTextureSize(image, engine::Vec2{Largest, std::max(dh, ph)});
    else
        ImageRender::ResizeByTextureSize(image, engine::Vec2{std::max(dw, pw), Largest});
    const engine::Vec2 second = shown();
    const float w2 = second.x, h2 = second.y;
    if ((portrait && ph < dh) || (!portrait && w2 > dw)) {
        const float offset = (h2 - ph) * 0.5f / h2;
        const float part = ph / h2;
        picture->SetUvRect(upright ? engine::Rect{0, offset, 1, part} : engine::Rect{offset, 0, part, 1});
    } else {
        const float offset = (w2 - pw) * 0.5f / w2;
        const float part = pw / w2;
        picture->SetUvRect(upright ? engine::Rect{offset, 0, part, 1} : engine::Rect{0, offset, 1, part});
    }
    image.SetSize(upright ? engine::Vec2{pw, ph} : engine::Vec2{ph, pw});
}

void DelayCameraController::ResizeVideoUVRect(ResizeReason reason) {
    auto* display = VideoDisplay();
    if (!display) return;
    if (reason == ResizeReason::OrientationChanged) {
        display->SetTextureRect({0, 0, 1, 1});
        display->Redraw();
        return;
    }
    auto* container = VideoImageContainer.Get();
    const engine::Vec2 video = _referencePlayer ? engine::Vec2{static_cast<float>(_referencePlayer->VideoWidth()),
                                                               static_cast<float>(_referencePlayer->VideoHeight())}
                                                : _videoSize;
    // While the player knows no picture size the window stays as it is.
    if (!container || video.x <= 0 || video.y <= 0) return;
    const engine::Rect rect = display->TextureRect();
    const auto ranges = UVRectHelper::SizeLimt(container->RectSize(), video, rect);
    // A range whose ends crossed (a window wider than the overflow allows) pins to its lower end.
    auto clamp = [](float v, engine::Vec2 range) { return std::max(range.x, std::min(range.y, v)); };
    display->SetTextureRect({clamp(rect.x, ranges[0]), clamp(rect.y, ranges[1]), rect.width, rect.height});
    display->Redraw();
}

DeviceOrientation DelayCameraController::CurrentDeviceOrientation() const {
    auto* app = GetApp();
    const int rotation = app ? app->DeviceRotation() : 0;
    const engine::Vec2 display = DisplaySize();
    if (display.x < display.y) return rotation == 180 ? DeviceOrientation::PortraitUpsideDown : DeviceOrientation::Portrait;
    // On the desktop the window is the device: a landscape window reports no turn of its own and
    // counts as turned to the left.
    return rotation == 90 ? DeviceOrientation::LandscapeRight : DeviceOrientation::LandscapeLeft;
}

void DelayCameraController::ChangeImageRotation() {
    const auto device = SelectedDevice();
    const bool front = device && device->IsFrontFacing;
    float rotation = 0;
    engine::Vec2 scale{1, 1};
    if (device && device->Mount == platform::CameraMount::Sideways) {
        // A phone's sensor lies across the display: turn the picture upright for the way the
        // device is held, and flip a front camera's picture so it reads like a mirror.
        const DeviceOrientation orientation = CurrentDeviceOrientation();
        const bool portrait = orientation == DeviceOrientation::Portrait || orientation == DeviceOrientation::PortraitUpsideDown;
        if (front)
            rotation = portrait ? (orientation == DeviceOrientation::PortraitUpsideDown ? -90.0f : 90.0f)
                                : (orientation == DeviceOrientation::LandscapeLeft ? 180.0f : 0.0f);
        else
            rotation = portrait ? (orientation == DeviceOrientation::PortraitUpsideDown ? 90.0f : -90.0f)
                                : (orientation == DeviceOrientation::LandscapeRight ? 180.0f : 0.0f);
        scale = front ? engine::Vec2{1, -1} : engine::Vec2{1, 1};
    } else if (front) {
        // An upright camera's picture needs no turn; one facing the user is flipped left-right,
        // as a mirror shows a person.
        scale = {-1, 1};
    }
    if (auto* image = CameraImage.Get()) {
        image->SetRotation(rotation);
        image->SetScale(scale);
    }
    // The third picture turns with the live one unless it shows a remote camera, which has its own
    // turn (also before the delayed display first starts, so it appears the right way up).
    if (ThridVideoType != practice::ThridVideoType::RTC) {
        if (auto* image = DelayImage.Get()) {
            image->SetRotation(rotation);
            image->SetScale(scale);
        }
    }
}

void DelayCameraController::OnDividerDrag(engine::Vec2 delta) {
    auto* camera = ElementOf(CameraContainer);
    auto* video = ElementOf(VideoImageContainer);
    if (!camera || !video) return;
    const engine::Vec2 display = DisplaySize();
    if (display.x < display.y) {
        camera->SetPreferredHeight(camera->PreferredHeight() + delta.y);
        video->SetPreferredHeight(ImageRender::Screen::height - camera->PreferredHeight());
    } else {
        camera->SetPreferredWidth(camera->PreferredWidth() - delta.x);
        video->SetPreferredWidth(ImageRender::Screen::width - camera->PreferredWidth());
    }
    Resize(ResizeReason::CustomResize);
}

void DelayCameraController::OnDividerDragEnd() { Resize(ResizeReason::CustomResize); }

// --- Ready countdown, record type, media ---

engine::Task DelayCameraController::StartReadyCountDown(int seconds) {
    engine::Node* loading = Loading.Get();
    engine::Weak<engine::Node> countDown(loading ? loading->Find("Top/Container/ReadyCountDown") : nullptr);
    int n = seconds;
    while (n >= 1) {
        co_await engine::Wait::Seconds(1);
        --n;
        SetText(countDown, std::to_string(n));
    }
    BindCapture();
    if (MediaInited()) {
        SetActive(Loading, false);
        if (_referencePlayer) _referencePlayer->Play();
        SetPlayBtnSprite();
        HideControlBarsSoon();
        if (!NoRecordChosen()) StartOrStopRecord();
    } else if (auto* panel = Loading.Get()) {
        SetActive(countDown, false);
        if (auto* bar = panel->Find("Top/Container/VideoLoading/VideoLoadingBar")) bar->SetActive(true);
    }
    if ((_isMusic || layout != static_cast<int>(Layout::AllPortrait)) && !_enqueueTask.IsRunning()) {
        if (_isMusic) engine::Log::Info(std::string(ScreenName()) + ": the delayed display starts in layout " + std::to_string(layout));
        ShowDelayCamera();
    }
    isCountDownFinished = true;
}

void DelayCameraController::Back() {
    auto* app = GetApp();
    // Once the screen asked to close, a second back (two presses in one frame) must not close
    // another screen of the same name.
    if (!app || _closing) return;
    if (auto* click = app->Scenes().FindNode("click"))
        if (auto* sound = click->GetComponent<engine::AudioPlayer>()) sound->Play();
    // Once a recording has ended the finish panel decides what becomes of it.
    if (auto* finish = FinishPanel.Get(); finish && finish->ActiveInHierarchy()) return;
    // A running recording is ended (leading to the finish panel) rather than left unfinished, also
    // one started with the record button while no recording type is chosen.
    if (_isRecording || !NoRecordChosen()) {
        StartOrStopRecord();
        return;
    }
    _closing = app->Scenes().UnloadScene(ScreenName());
    app->SetOrientation(engine::OrientationPolicy::Portrait);
}

bool DelayCameraController::IsFrontScreen() const {
    auto* app = GetApp();
    if (!app) return false;
    const engine::Scene* front = app->Scenes().LastLoadedScene();
    return front && front == GetNode().GetScene();
}

void DelayCameraController::ShowSettingsPanel() { OpenSettingsPanel(); }

void DelayCameraController::HideSettingsPanel() { SetActive(SettingsPanel, false); }

void DelayCameraController::ShowRemoteCameraPanel() {
    auto* panel = RTCCameraSelect.Get();
    if (!panel) return;
    panel->SetActive(true);
    // The panel hides its page of choices when a remote picture arrives; opening it again shows
    // the choices, not an empty panel.
    if (auto* page = panel->FindDescendant("SelectPage"); page && !page->ActiveSelf()) page->SetActive(true);
    const engine::Vec2 display = DisplaySize();
    for (std::size_t i = 0; i < panel->ChildCount(); ++i) {
        if (auto* group = panel->Child(i)->GetComponentInChildren<engine::HVLayoutGroup>()) {
            group->SetIsVertical(display.x < display.y);
            if (auto* parent = group->GetNode().Parent())
                if (auto* parentGroup = parent->GetComponent<engine::HVLayoutGroup>()) parentGroup->RebuildImmediately();
            group->RebuildImmediately();
            break;
        }
    }
}

// --- Lifecycle ---

void DelayCameraController::SetScreensBelowActive(bool active) {
    if (!active) {
        auto* app = GetApp();
        if (!app) return;
        auto& scenes = app->Scenes();
        for (int i = 0; i + 1 < scenes.SceneCount(); ++i) {
            engine::Scene* scene = scenes.GetSceneAt(i);
            if (!scene || scene == GetNode().GetScene()) continue;
            for (const char* name : {"Main Camera", "Canvas", "EventSystem"}) {
                if (auto* root = scene->FindRoot(name); root && root->ActiveSelf()) {
                    root->SetActive(false);
                    _deactivatedBelow.emplace_back(root);
                }
            }
        }
        return;
    }
    for (auto& root : _deactivatedBelow)
        if (auto* node = root.Get()) node->SetActive(true);
    _deactivatedBelow.clear();
}

void DelayCameraController::SetLoadingDirection() {
    auto* loading = Loading.Get();
    if (!loading || !loading->ActiveInHierarchy()) return;
    const engine::Vec2 display = DisplaySize();
    if (auto* group = loading->GetComponent<engine::HVLayoutGroup>()) group->SetIsVertical(display.x < display.y);
}

void DelayCameraController::Awake() {
    _screenSize = DisplaySize();
    _cameraTexture = std::make_shared<engine::Texture>();
    _cameraTexture->SetName("CameraTexture");
    SetScreensBelowActive(false);
    if (auto* app = GetApp()) {
        engine::Weak<DelayCameraController> self(this);
        // Called on the main thread in the frame's input step. Only the front screen answers, so
        // a screen opened over this one gets the key.
        _backKeyListener = app->Events().OnBack.AddListener([self] {
            if (auto* c = self.Get(); c && c->IsFrontScreen()) c->Back();
        });
    }
}

void DelayCameraController::Start() { RunTask(StartAsync()); }

engine::Task DelayCameraController::StartAsync() {
    co_await engine::Wait::NextFrame();
    RecordTypeChanged(0);
    // Bound already now, so the record button works before the countdown ends.
    BindCapture();
    LayoutChanged(static_cast<int>(Layout::AllPortrait));
    _readyCountDownTask = StartTask(StartReadyCountDown(5));
    if (auto* app = GetApp()) app->SetKeepAwake(true);
    if (!service::Store::SelecetedVideo) service::Store::SelecetedVideo = service::Store::DefaultVideo;
    ChooseCameraAndResolution();
    OptionProvider::MarkInitialSelection(StoredPlayModelForStart(), StoredRecordTypeForStart());
    OpenReferenceMedia();
    RestartCamera();
    BindVideoControls();
    BindOptionLists();
    SetLoadingDirection();
}

void DelayCameraController::Update() {
    // The player hands over its newest picture and raises its events before the timeline reads it.
    if (_referencePlayer) _referencePlayer->Update();
    UpdateDevices();
    if (_cameraCapture) {
        _cameraCapture->Update(Time().FrameCount(), Time().RealTime());
        if (_cameraCapture->DidUpdateThisFrame()) {
            const auto& picture = _cameraCapture->Picture();
            if (picture.Rgba) (void)_cameraTexture->LoadPixels(picture.Width, picture.Height, *picture.Rgba);
        }
    }
    // After the capture's step, so the camera recorder takes this frame's picture; the recorders'
    // steps also deliver their file notifications.
    if (_services.CameraRecorder) _services.CameraRecorder->Update();
    if (_services.ScreenRecorder) _services.ScreenRecorder->Update();
    const engine::Vec2 display = DisplaySize();
    if (display.x != _screenSize.x || display.y != _screenSize.y) {
        _screenSize = display;
        SetByScreenOrientation();
        Resize(ResizeReason::OrientationChanged);
        SetLoadingDirection();
    }
    UpdateTimeline();
}

void DelayCameraController::OnDestroy() {
    service::Store::SelecetedVideo = nullptr;
    if (_referencePlayer) {
        _referencePlayer->Stop();
        _referencePlayer->Release();
        _referencePlayer.reset();
    }
    // A recording still running when the screen goes (the app closes) is finished in the
    // background and kept; the camera recorder lets go of the capture before it is destroyed.
    if (_capture && _capture->IsRecording()) _capture->Stop(false, true);
    if (_services.CameraRecorder && _services.CameraRecorder->Capture() == _cameraCapture.get()) _services.CameraRecorder->SetCapture(nullptr);
    ReleaseCapture();
    if (_cameraCapture) {
        _cameraCapture->Stop();
        _cameraCapture.reset();
    }
    _enqueueTask.Stop();
    _delayCountdownTask.Stop();
    _frameQueue.Clear();
    SetScreensBelowActive(true);
    if (auto* app = GetApp(); app && _backKeyListener) app->Events().OnBack.RemoveListener(_backKeyListener);
    _backKeyListener = 0;
}

void DelayCameraController::ShowRemotePicture() {
    ThridVideoType = practice::ThridVideoType::RTC;
    // The music screen has no video picture to lay out again: only the pictures are refitted.
    if (_isMusic) Resize(ResizeReason::CustomResize);
    else LayoutChanged(static_cast<int>(Layout::Layoutertical));
}

bool DelayCameraController::ShowDelayedPicture() {
    if (ThridVideoType == practice::ThridVideoType::Delay) return false;
    ThridVideoType = practice::ThridVideoType::Delay;
    // The delayed display starts (again) first, so the layout change finds it running and does not
    // start a second one. The music screen keeps its layout.
    ShowDelayCamera();
    if (!_isMusic) LayoutChanged(static_cast<int>(Layout::Layoutertical));
    return true;
}

}  // namespace practice
