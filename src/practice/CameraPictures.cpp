#include "practice/CameraPictures.h"

#include <algorithm>
#include <limits>

#include "engine/App.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "media/Draggable.h"
#include "platform/camera/DelayCodec.h"
#include "practice/ImageRender.h"
#include "practice/PictureFit.h"
#include "practice/ResolutionItem.h"
#include "shell/Navigation.h"
#include "shell/Toast.h"
#include "ui/CleanChild.h"

namespace practice {

namespace {

// Stands in for the coder when the app has none: nothing is stored, nothing shown late.
class NoDelayCodec final : public platform::DelayCodec {
public:
    std::unique_ptr<platform::DelayStream> Open(const platform::DelayStreamConfig&) override { return nullptr; }
};

std::string Seconds(int seconds) { return std::to_string(seconds) + "s"; }

constexpr float Largest = std::numeric_limits<float>::max();
constexpr double StepTolerance = 0.001;

}  // namespace

const std::vector<platform::CameraResolution>& CameraPictures::DefaultResolutions() {
    static const std::vector<platform::CameraResolution> defaults{
        {640, 480, 0}, {1280, 720, 0}, {1920, 1080, 0}, {2560, 1440, 0}};
    return defaults;
}

CameraPictures::CameraPictures(PracticeServices services, const DelayCameraElements& elements, DelayCameraState& state,
                               const PracticePolicy& policy)
    : _services(services),
      _elements(elements),
      _state(state),
      _policy(policy),
      _missingCodec(services.Codec ? nullptr : std::make_unique<NoDelayCodec>()),
      _frameQueue(services.Codec ? *services.Codec : *_missingCodec, services.DelayBudgetBytes, services.DelayReplaySeconds) {
    _frameQueue.SetDelay(_delayInSeconds);
    // Called on the main thread from the capture step, once per cause (the buffer logs the cause),
    // so the user hears of a delay coder that cannot work once rather than with every picture.
    _frameQueue.SetFailureListener([](const std::string&) { shell::Toast::Message("延时画面无法启动"); });
}

CameraPictures::~CameraPictures() = default;

// --- Camera and resolution ---

const std::vector<platform::CameraDevice>& CameraPictures::Devices() const {
    // Listing may probe every device (slow with real webcams), and the capture step asks for the
    // rate thirty times a second: the list is read when the screen first needs it and then only
    // after the camera reports a change.
    if (!_devicesVersion) {
        _devicesVersion = _services.Camera ? _services.Camera->DeviceListVersion() : 0;
        _devices = _services.Camera ? _services.Camera->Devices() : std::vector<platform::CameraDevice>{};
    }
    return _devices;
}

void CameraPictures::UpdateDevices() {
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

std::optional<platform::CameraDevice> CameraPictures::SelectedDevice() const {
    const auto& devices = Devices();
    if (_selectedCameraIndex < 0 || _selectedCameraIndex >= static_cast<int>(devices.size())) return std::nullopt;
    return devices[_selectedCameraIndex];
}

std::vector<platform::CameraResolution> CameraPictures::DeviceResolution() const {
    auto device = SelectedDevice();
    if (!device || device->Resolutions.empty()) return DefaultResolutions();
    auto sorted = device->Resolutions;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.Height != b.Height ? a.Height < b.Height : a.Width < b.Width;
    });
    return sorted;
}

std::optional<platform::CameraResolution> CameraPictures::SelectedResolution() const {
    auto list = DeviceResolution();
    if (_selectedResolutionIndex < 0 || _selectedResolutionIndex >= static_cast<int>(list.size())) return std::nullopt;
    return list[_selectedResolutionIndex];
}

int CameraPictures::RefreshRate() const {
    auto resolution = SelectedResolution();
    return resolution && resolution->RefreshRate != 0 ? resolution->RefreshRate : 30;
}

void CameraPictures::ChooseCameraAndResolution() {
    _selectedCameraIndex = 0;
    const auto devices = Devices();
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].IsFrontFacing) _selectedCameraIndex = static_cast<int>(i);
    ChooseResolution();
}

void CameraPictures::ChooseResolution() {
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

void CameraPictures::RestartCamera() { _startCameraTask = StartTask(StartCamera()); }

engine::Task CameraPictures::StartCamera() {
    _enqueueTask.Stop();
    _delayCountdownTask.Stop();
    // A camera recording goes on across a new camera or size: the recorder lets go of the capture
    // before it is destroyed and takes the new one once it opens (scaling its pictures to the
    // recording's size). Should the new camera not open, the recorder holds no capture meanwhile.
    if (_cameraCapture && _links.CaptureClosing) _links.CaptureClosing(_cameraCapture.get());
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
    if (_links.CaptureOpened) _links.CaptureOpened(_cameraCapture.get());

    co_await engine::Wait::Until([this] { return _cameraCapture && _cameraCapture->DidUpdateThisFrame(); });

    if (auto* text = _elements.ResolutionText.Get())
        text->SetContent(std::to_string(resolution->Width) + "*" + std::to_string(resolution->Height));
    if (auto* picture = _elements.CameraImage.Get()) picture->SetTexture(_cameraTexture);
    if (auto* text = _elements.CameraText.Get()) text->SetContent(device->IsFrontFacing ? "前置" : "后置");
    if (_policy.FitsVideoPicture()) SetByScreenOrientation();
    _delayTexture = engine::Texture::Create(resolution->Width, resolution->Height);
    _delayTexture->SetName("DelayTexture");
    // A remote camera's picture in the third slot stays there; the delayed texture goes into the
    // slot when the user switches back to the delayed camera.
    if (_state.ThridVideoType != practice::ThridVideoType::RTC)
        if (auto* picture = _elements.DelayImage.Get()) picture->SetTexture(_delayTexture);
    _cameraInit = true;
    if (_policy.StartsDelayInEveryLayout()) {
        // The orientation step also recalculates the split here; the delayed display follows the
        // countdown whatever the layout.
        SetByScreenOrientation();
        if (_state.isCountDownFinished) ShowDelayCamera();
        co_return;
    }
    Resize(ResizeReason::OrientationChanged);
    // The slot goes back to counting down after a restart when it showed the delayed picture, and
    // also when a two-picture layout was chosen while no camera ran (a camera that failed to open
    // and then came up at another size).
    if ((_state.layout != static_cast<int>(Layout::AllPortrait) && _state.ThridVideoType == practice::ThridVideoType::Delay) ||
        DelaySlotWanted())
        ShowDelayCamera();
}

bool CameraPictures::DelaySlotWanted() const {
    return _state.layout != static_cast<int>(Layout::AllPortrait) && _state.ThridVideoType != practice::ThridVideoType::RTC &&
           _state.isCountDownFinished;
}

bool CameraPictures::CameraRunning() const { return _cameraCapture && _cameraCapture->IsPlaying(); }

void CameraPictures::StartDelayedDisplayIfWanted() {
    // One capture task at a time: a running delayed display is left alone, so switching between
    // the two-picture layouts never restarts it. After a recording the camera stays off, and so
    // does the slot.
    if (_enqueueTask.IsRunning() || !DelaySlotWanted() || !CameraRunning()) return;
    ShowDelayCamera();
}

void CameraPictures::StartDelayAtCountdownEnd() {
    if ((_policy.StartsDelayInEveryLayout() || _state.layout != static_cast<int>(Layout::AllPortrait)) && !_enqueueTask.IsRunning()) {
        if (_policy.StartsDelayInEveryLayout())
            engine::Log::Info(std::string(_policy.ScreenName()) + ": the delayed display starts in layout " + std::to_string(_state.layout));
        ShowDelayCamera();
    }
}

void CameraPictures::ShowDelayCamera() {
    // An earlier capture task (the third picture went to a remote camera and back) is replaced.
    _enqueueTask.Stop();
    _enqueueTask = StartTask(EnqueueAndDisplayDelayImageWhenTime());
    SetDelayText(Seconds(_delayInSeconds));
    _delayCountdownTask = StartTask(PlayDelayTexture());
}

void CameraPictures::SetDelayText(const std::string& text) {
    if (auto* countdown = _elements.DelaySecondText.Get()) countdown->SetContent(text);
}

void CameraPictures::ShowCountdown(bool shown) {
    if (auto* countdown = _elements.DelaySecondText.Get()) countdown->GetNode().SetActive(shown);
}

engine::Task CameraPictures::EnqueueAndDisplayDelayImageWhenTime() {
    // One step per camera picture. The interval is computed in single precision, which makes
    // 1/30 s a hair longer than two 60 Hz frames; waiting for exactly that would take every third
    // frame (20 steps a second, a third of the pictures lost), so the wait allows a millisecond.
    const double interval = 1.0f / static_cast<float>(RefreshRate()) - StepTolerance;
    co_await engine::Wait::RealSeconds(interval);
    while (true) {
        const double now = Time().RealTime();
        if (_services.WaitForDelayCoding) _frameQueue.WaitUntilEncoded(2.0);
        if (_cameraCapture && _cameraCapture->Picture().Rgba) _frameQueue.Push(_cameraCapture->Picture(), RefreshRate());
        if (_state.startDisplayDelayImage) {
            if (_services.WaitForDelayCoding) _frameQueue.WaitUntilDecoded(now, 2.0);
            if (_frameQueue.Update(now) && !_replaying) WriteDelayTexture(*_frameQueue.Shown());
        }
        co_await engine::Wait::RealSeconds(interval);
    }
}

bool CameraPictures::DelayShown() const {
    return _enqueueTask.IsRunning() && _state.startDisplayDelayImage && _state.ThridVideoType == practice::ThridVideoType::Delay &&
           (_policy.StartsDelayInEveryLayout() || _state.layout != static_cast<int>(Layout::AllPortrait));
}

void CameraPictures::SetReplaying(bool replaying) {
    _replaying = replaying;
    // Back to the chosen delay at once: the buffer kept filling, so no countdown is needed.
    if (!replaying && _frameQueue.Shown()) WriteDelayTexture(*_frameQueue.Shown());
}

void CameraPictures::ShowReplayPicture(const platform::DelayedPicture& picture) {
    if (_replaying) WriteDelayTexture(picture);
}

void CameraPictures::WriteDelayTexture(const platform::DelayedPicture& picture) {
    if (!_delayTexture || !picture.Rgba) return;
    FitPicture(*picture.Rgba, _frameQueue.Width(), _frameQueue.Height(), _delayTexture->MutablePixels(), _delayTexture->Width(),
               _delayTexture->Height());
    _delayTexture->Apply();
}

engine::Task CameraPictures::PlayDelayTexture() {
    // While a remote camera fills the third slot the queue still fills for the chosen delay, but
    // neither the countdown nor the delayed texture cover the remote picture, at the start or at
    // the end (a remote picture may also arrive during the countdown). Only the switch back to
    // the delayed camera, which sets Delay before ShowDelayCamera, brings the delayed picture back.
    auto remote = [this] { return _state.ThridVideoType == practice::ThridVideoType::RTC; };
    if (!remote()) {
        _state.ThridVideoType = practice::ThridVideoType::Delay;
        if (auto* picture = _elements.DelayImage.Get()) picture->GetNode().SetActive(false);
        ShowCountdown(true);
    }
    int remaining = _delayInSeconds;
    _state.startDisplayDelayImage = false;
    while (remaining > 0) {
        co_await engine::Wait::RealSeconds(1);
        --remaining;
        SetDelayText(Seconds(remaining));
    }
    SetDelayText("");
    ShowCountdown(false);
    if (!remote()) {
        if (auto* picture = _elements.DelayImage.Get()) {
            picture->GetNode().SetActive(true);
            picture->SetTexture(_delayTexture);
        }
    }
    _state.startDisplayDelayImage = true;
    ChangeImageRotation();
    Resize(ResizeReason::CameraFullScreen);
}

void CameraPictures::IncreaseDelay() {
    _delayInSeconds += 10;
    if (auto* text = _elements.DelayText.Get()) text->SetContent(Seconds(_delayInSeconds));
    SetDelayText(Seconds(_delayInSeconds));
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

void CameraPictures::SwitchCamera() {
    const auto count = static_cast<int>(Devices().size());
    if (count <= 1) return;
    _selectedCameraIndex = (_selectedCameraIndex + 1) % count;
    // A kept size index beyond the new camera's list: choose as at screen start.
    if (_selectedResolutionIndex >= static_cast<int>(DeviceResolution().size())) ChooseResolution();
    RestartCamera();
}

void CameraPictures::ChangeResolution() {
    if (auto* panel = _elements.ResolutionPanel.Get()) panel->SetActive(true);
    auto* container = _elements.ResolutionItemContainer.Get();
    auto* rowTemplate = _elements.ResolutionItemTemplate.Get();
    if (!container) return;
    ui::CleanChild(*container, [](engine::Node* child) { engine::DestroyImmediate(child); }, 0);
    if (!rowTemplate) return;
    const auto list = DeviceResolution();
    for (const auto& resolution : list) {
        engine::Node& row = engine::Instantiate(*rowTemplate, *container);
        row.SetActive(true);
        auto* item = row.GetComponent<ResolutionItem>();
        if (!item) continue;
        item->Init(resolution, engine::Bind(this, &CameraPictures::ResolutionChosen, list));
        if (auto* button = row.GetComponent<engine::Button>()) {
            button->OnClick.RemoveAllListeners();
            button->OnClick.AddListener(engine::Bind(item, &ResolutionItem::Click));
        }
    }
}

void CameraPictures::ResolutionChosen(const std::vector<platform::CameraResolution>& list, const platform::CameraResolution& tapped) {
    const auto found = std::find(list.begin(), list.end(), tapped);
    _selectedResolutionIndex = found == list.end() ? 0 : static_cast<int>(found - list.begin());
    if (auto* panel = _elements.ResolutionPanel.Get()) panel->SetActive(false);
    RestartCamera();
}

void CameraPictures::Rotate(float angle) {
    for (auto* picture : {_elements.CameraImage.Get(), _elements.DelayImage.Get()})
        if (picture) ImageRender::Rotate(picture->GetNode(), angle);
}

void CameraPictures::Mirror() {
    for (auto* picture : {_elements.CameraImage.Get(), _elements.DelayImage.Get()})
        if (picture) ImageRender::Mirror(picture->GetNode());
}

// --- Layout and sizing ---

engine::Vec2 CameraPictures::DisplaySize() const {
    auto* app = GetApp();
    return app ? app->DisplaySize() : engine::Vec2{375, 812};
}

void CameraPictures::LayoutChanged(int type) {
    const int on = type == static_cast<int>(Layout::AllPortrait) ? 0 : type == static_cast<int>(Layout::Layoutertical) ? 1 : 2;
    for (std::size_t i = 0; i < _elements.LayoutToggles.size(); ++i)
        if (auto* toggle = _elements.LayoutToggles[i].Get()) toggle->SetIsOnWithoutNotify(static_cast<int>(i) == on);
    if (_policy.ArrangesPicturesByLayout() && _state.ThridVideoType == practice::ThridVideoType::RTC) ShowCountdown(false);
    _state.layout = type;
    if (_policy.StartsDelayInEveryLayout() && _state.layout != static_cast<int>(Layout::AllPortrait))
        _state.ThridVideoType = practice::ThridVideoType::Delay;
    if (auto* slot = _elements.DelaySlot.Get()) slot->SetActive(_state.layout != static_cast<int>(Layout::AllPortrait));
    Resize(ResizeReason::OrientationChanged);
    // During the ready countdown its end starts the delayed display; afterwards the layout does.
    StartDelayedDisplayIfWanted();
}

void CameraPictures::SetByScreenOrientation() {
    const engine::Vec2 display = DisplaySize();
    const float w = display.x, h = display.y;
    const bool portrait = w < h;
    auto* main = _elements.MainContainer.Get();
    auto* cameras = _elements.CameraContainer.Get();
    auto* divider = _elements.Divider.Get();
    auto* handle = _elements.Draggable.Get();
    if (main) {
        main->SetIsVertical(portrait);
        main->SetChildForceExpandHeight(!portrait);
    }
    // Side by side under a portrait video, stacked beside a landscape one.
    if (cameras && _policy.ArrangesPicturesByLayout()) cameras->SetIsVertical(!portrait);
    if (divider) portrait ? divider->SetPreferredSize(375, static_cast<float>(_state.space)) : divider->SetPreferredSize(static_cast<float>(_state.space), 375);
    if (handle) handle->GetNode().SetRotation(portrait ? 0 : 90);
    const engine::Vec2 reference = portrait ? engine::Vec2{375, 375 / w * h} : engine::Vec2{375 / h * w, 375};
    if (auto* app = GetApp()) shell::Navigation::SetOrientation(*app, reference);
    ImageRender::Screen::width = reference.x;
    ImageRender::Screen::height = reference.y;
    ChangeImageRotation();
    if (_cameraInit && (!_policy.FitsVideoPicture() || (_links.MediaReady && _links.MediaReady())))
        RecalculateLayoutSizeWhenOrientationChanged();
}

void CameraPictures::Resize(ResizeReason reason) {
    if (!_cameraInit || (_policy.FitsVideoPicture() && !(_links.MediaReady && _links.MediaReady()))) return;
    if (reason == ResizeReason::OrientationChanged) {
        RecalculateLayoutSizeWhenOrientationChanged();
        return;
    }
    for (auto* picture : {_elements.CameraImage.Get(), _elements.DelayImage.Get()})
        if (picture) ResizeImage(picture->GetNode());
    // No video picture to fit on the music screen: only the two camera pictures.
    if (_policy.FitsVideoPicture() && _links.FitVideo) _links.FitVideo(reason);
}

void CameraPictures::RecalculateLayoutSizeWhenOrientationChanged() {
    const float rw = ImageRender::Screen::width;
    const float rh = ImageRender::Screen::height;
    const engine::Vec2 display = DisplaySize();
    const bool portrait = display.x < display.y;
    auto* camera = _elements.CameraContainerSize.Get();
    auto* video = _elements.VideoImageContainer.Get();
    auto* cameras = _elements.CameraContainer.Get();
    const bool byLayout = _policy.ArrangesPicturesByLayout();
    if (byLayout && !portrait && _state.layout == static_cast<int>(Layout::Layoutertical)) {
        if (camera && video) {
            const float width = std::min(camera->PreferredWidth() * 2, 2 * rw / 3);
            camera->SetPreferredWidth(width);
            video->SetPreferredWidth(rw - width);
        }
        if (cameras) cameras->SetIsVertical(false);
    } else if (portrait) {
        // Half and half; the music screen keeps this in every layout.
        if (camera) camera->SetPreferredHeight(rh * 0.5f);
        if (video) video->SetPreferredHeight(rh * 0.5f);
    } else {
        if (camera) camera->SetPreferredWidth(rw * 0.5f);
        if (video) video->SetPreferredWidth(rw * 0.5f);
        if (byLayout && _state.layout == static_cast<int>(Layout::Normal) && cameras) cameras->SetIsVertical(true);
    }
    RunTask(TriggerResize());
}

engine::Task CameraPictures::TriggerResize() {
    co_await engine::Wait::EndOfFrame();
    Resize(ResizeReason::CustomResize);
}

void CameraPictures::ResizeImage(engine::Node& image) {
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
    const bool full = _state.layout == static_cast<int>(Layout::AllPortrait) ||
                      (!portrait && _state.layout == static_cast<int>(Layout::Layoutertical));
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

DeviceOrientation CameraPictures::CurrentDeviceOrientation() const {
    auto* app = GetApp();
    const int rotation = app ? app->DeviceRotation() : 0;
    const engine::Vec2 display = DisplaySize();
    if (display.x < display.y) return rotation == 180 ? DeviceOrientation::PortraitUpsideDown : DeviceOrientation::Portrait;
    // On the desktop the window is the device: a landscape window reports no turn of its own and
    // counts as turned to the left.
    return rotation == 90 ? DeviceOrientation::LandscapeRight : DeviceOrientation::LandscapeLeft;
}

void CameraPictures::ChangeImageRotation() {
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
    if (auto* picture = _elements.CameraImage.Get()) {
        picture->GetNode().SetRotation(rotation);
        picture->GetNode().SetScale(scale);
    }
    // The third picture turns with the live one unless it shows a remote camera, which has its own
    // turn (also before the delayed display first starts, so it appears the right way up).
    if (_state.ThridVideoType != practice::ThridVideoType::RTC) {
        if (auto* picture = _elements.DelayImage.Get()) {
            picture->GetNode().SetRotation(rotation);
            picture->GetNode().SetScale(scale);
        }
    }
}

void CameraPictures::OnDividerDrag(engine::Vec2 delta) {
    auto* camera = _elements.CameraContainerSize.Get();
    auto* video = _elements.VideoImageContainer.Get();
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

void CameraPictures::OnDividerDragEnd() { Resize(ResizeReason::CustomResize); }

// --- Steps of the screen's life ---

void CameraPictures::Prepare() {
    _screenSize = DisplaySize();
    _cameraTexture = std::make_shared<engine::Texture>();
    _cameraTexture->SetName("CameraTexture");
}

bool CameraPictures::Step() {
    UpdateDevices();
    if (_cameraCapture) {
        _cameraCapture->Update(Time().FrameCount(), Time().RealTime());
        if (_cameraCapture->DidUpdateThisFrame()) {
            const auto& picture = _cameraCapture->Picture();
            if (picture.Rgba) (void)_cameraTexture->LoadPixels(picture.Width, picture.Height, *picture.Rgba);
        }
    }
    const engine::Vec2 display = DisplaySize();
    if (display.x == _screenSize.x && display.y == _screenSize.y) return false;
    _screenSize = display;
    SetByScreenOrientation();
    Resize(ResizeReason::OrientationChanged);
    return true;
}

void CameraPictures::StopCamera() {
    _enqueueTask.Stop();
    _delayCountdownTask.Stop();
    if (_cameraCapture) _cameraCapture->Stop();
    _frameQueue.Clear();
}

void CameraPictures::Shutdown() {
    if (_cameraCapture && _links.CaptureClosing) _links.CaptureClosing(_cameraCapture.get());
    if (_cameraCapture) {
        _cameraCapture->Stop();
        _cameraCapture.reset();
    }
    _enqueueTask.Stop();
    _delayCountdownTask.Stop();
    _frameQueue.Clear();
}

}  // namespace practice
