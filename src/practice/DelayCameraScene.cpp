#include "practice/DelayCameraScene.h"

#include <string>
#include <string_view>

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/EventTrigger.h"
#include "engine/Toggle.h"
#include "engine/ToggleGroup.h"
#include "media/DoubleClickable.h"
#include "media/Draggable.h"
#include "media/MoveController.h"
#include "media/ScaleByTwoFinger.h"
#include "platform/VideoDisplay.h"
#include "practice/DelayCameraAudioController.h"
#include "practice/DelayCameraController.h"
#include "practice/LevelMeter.h"
#include "practice/ResolutionItem.h"
#include "practice/options/OptionSelectController.h"

namespace practice {

namespace {

using engine::Color;
using engine::Node;
using engine::TextAlignment;
using engine::Vec2;

const Color Black = Color::Rgb(0, 0, 0);
const Color Bar = Color::Rgb(28, 28, 30, 0.8f);
const Color Panel = Color::Rgb(28, 28, 30, 0.95f);
const Color White = Color::White();
const Color Selected = Color::Rgb(255, 255, 255, 0.25f);
const Color Disc = Color::Rgb(0, 0, 0, 0.5f);

Node& Fill(Node& parent, std::string name) {
    Node& node = parent.AddChild(std::move(name));
    node.StretchToParent();
    return node;
}

engine::Text& Label(Node& node, std::string content, float size, TextAlignment alignment = TextAlignment::MiddleCenter) {
    auto& text = node.AddComponent<engine::Text>(std::move(content), size);
    text.SetColor(White);
    text.SetAlignment(alignment);
    text.SetOverflow(engine::TextOverflow::Ellipsis);
    text.SetRaycastTarget(false);
    return text;
}

// A child of a row or column group with its preferred size.
Node& Item(Node& parent, std::string name, float width, float height) {
    Node& node = parent.AddChild(std::move(name));
    node.SetSize({width, height});
    node.AddComponent<engine::LayoutElement>().SetPreferredSize(width, height);
    return node;
}

engine::HVLayoutGroup& Row(Node& node, float spacing, bool vertical = false) {
    auto& group = node.AddComponent<engine::HVLayoutGroup>();
    group.SetIsVertical(vertical);
    group.SetSpacing(spacing);
    group.SetChildForceExpandWidth(false);
    group.SetChildForceExpandHeight(false);
    group.SetChildAlignment(TextAlignment::MiddleLeft);
    return group;
}

// A text button; its label is the child "Label" unless the caller gives the label a name.
Node& TextButton(Node& parent, std::string name, std::string label, float width, std::string labelName = "Label") {
    Node& node = Item(parent, std::move(name), width, 44);
    node.AddComponent<engine::Image>().SetColor(Color::Rgb(255, 255, 255, 0.08f));
    node.GetComponent<engine::Image>()->SetCornerRadius(8);
    node.AddComponent<engine::Button>();
    Label(Fill(node, std::move(labelName)), std::move(label), 14);
    return node;
}

Node& ToggleItem(Node& parent, std::string name, std::string label, float width) {
    Node& node = Item(parent, std::move(name), width, 32);
    auto& background = node.AddComponent<engine::Image>();
    background.SetColor(Color::Rgb(255, 255, 255, 0.08f));
    background.SetCornerRadius(6);
    auto& toggle = node.AddComponent<engine::Toggle>();
    Node& check = Fill(node, "Checkmark");
    check.AddComponent<engine::Image>().SetColor(Selected);
    check.GetComponent<engine::Image>()->SetCornerRadius(6);
    check.GetComponent<engine::Image>()->SetRaycastTarget(false);
    toggle.SetCheckGraphic(&check);
    Label(Fill(node, "Label"), std::move(label), 12);
    return node;
}

// A slider's track, fill and round handle, `height` units thick; the handle shows where it stands.
engine::Slider& TimelineLook(Node& node, float height, Color fill) {
    node.AddComponent<engine::Image>().SetColor(Color::Rgb(255, 255, 255, 0.2f));
    auto& slider = node.AddComponent<engine::Slider>();
    Node& filled = node.AddChild("Fill");
    filled.SetAnchors({0, 0}, {0, 1});
    filled.SetSize({0, 0});
    filled.AddComponent<engine::Image>().SetColor(fill);
    filled.GetComponent<engine::Image>()->SetRaycastTarget(false);
    Node& knob = node.AddChild("Handle");
    knob.SetAnchors({0, 0.5f}, {0, 0.5f});
    knob.SetSize({height + 4, height + 4});
    knob.AddComponent<engine::Image>().SetColor(fill);
    knob.GetComponent<engine::Image>()->SetCornerRadius((height + 4) / 2);
    knob.GetComponent<engine::Image>()->SetRaycastTarget(false);
    slider.SetFillRect(&filled);
    slider.SetHandleRect(&knob);
    return slider;
}

// Makes the toggles under `row` one choice: exactly one is on, and a tap on the one that is on
// keeps it on.
void OneChoice(Node& row) {
    auto& group = row.AddComponent<engine::ToggleGroup>();
    group.SetAllowSwitchOff(false);
    for (std::size_t i = 0; i < row.ChildCount(); ++i)
        if (auto* toggle = row.Child(i)->GetComponent<engine::Toggle>()) toggle->SetGroup(&group);
}

Node& Sprite(Node& parent, std::string name, std::string glyph, bool active) {
    Node& node = Fill(parent, std::move(name));
    Label(node, std::move(glyph), 14);
    node.SetActive(active);
    return node;
}

// A full-width bar anchored at the top (y >= 0: that far from the top) or at the bottom (y < 0).
Node& Bar_(Node& parent, std::string name, float y, float height) {
    Node& node = parent.AddChild(std::move(name));
    if (y >= 0) {
        node.SetAnchors({0, 0}, {1, 0});
        node.SetPivot({0, 0});
        node.SetPosition({0, y});
    } else {
        node.SetAnchors({0, 1}, {1, 1});
        node.SetPivot({0, 1});
        node.SetPosition({0, 0});
    }
    node.SetSize({0, height});
    node.AddComponent<engine::Image>().SetColor(Bar);
    auto& group = Row(node, 6);
    group.SetPadding({8, 8, 6, 6});
    return node;
}

Node& CenteredPanel(Node& parent, std::string name, float width, float height) {
    Node& node = parent.AddChild(std::move(name));
    node.SetSize({width, height});
    node.AddComponent<engine::Image>().SetColor(Panel);
    node.GetComponent<engine::Image>()->SetCornerRadius(12);
    node.SetActive(false);
    return node;
}

Node& PictureSlot(Node& parent, std::string name, std::string image) {
    Node& slot = parent.AddChild(std::move(name));
    slot.AddComponent<engine::LayoutElement>();
    slot.AddComponent<engine::RectMask>();
    Node& picture = Fill(slot, std::move(image));
    auto& drawn = picture.AddComponent<engine::Image>();
    drawn.SetColor(White);
    // Until the pictures are fitted (camera and reference media both ready) a picture is shown
    // whole inside its slot.
    drawn.SetPreserveAspect(true);
    drawn.SetRaycastTarget(false);
    return slot;
}

}  // namespace

namespace {

void BuildPracticeScene(engine::Scene& scene, const PracticeServices& services, bool music) {
    Node& canvas = scene.CreateRoot("Canvas");
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::CanvasScaler>().SetReferenceResolution({375, 812});
    Fill(canvas, "Background").AddComponent<engine::Image>().SetColor(Black);
    DelayCameraController& controller = music ? static_cast<DelayCameraController&>(canvas.AddComponent<DelayCameraAudioController>(services))
                                              : canvas.AddComponent<DelayCameraController>(services);

    // The two areas: the reference video, the divider, the camera pictures.
    Node& main = Fill(canvas, "Main");
    // A clear image makes the whole area hit-testable for the tap detector (the pictures take no
    // pointer of their own).
    main.AddComponent<engine::Image>().SetColor(Color::Rgb(0, 0, 0, 0));
    main.AddComponent<media::DoubleClickable>();
    auto& mainGroup = main.AddComponent<engine::HVLayoutGroup>();
    mainGroup.SetIsVertical(true);
    mainGroup.SetChildForceExpandHeight(false);
    Node& video = Item(main, "VideoImageContainer", 375, 406);
    video.AddComponent<engine::RectMask>();
    Node& videoImage = Fill(video, "VideoImage");
    videoImage.AddComponent<engine::Image>().SetColor(Color::Rgb(18, 18, 20));
    // The reference video's display starts filling its area (cropped), matching the fill/fit
    // toggle's start; one finger pans the cropped picture, two fingers (or Ctrl+wheel) zoom it.
    auto& display = videoImage.AddComponent<platform::VideoDisplay>();
    display.SetScaleMode(platform::VideoScaleMode::ScaleAndCrop);
    videoImage.AddComponent<media::MoveController>();
    auto& zoom = videoImage.AddComponent<media::ScaleByTwoFinger>();
    zoom.target = &display;
    zoom.isLimitScale = true;
    zoom.min = 0.25f;
    zoom.max = 1;
    Node& divider = Item(main, "Divider", 375, 5);
    divider.AddComponent<engine::Image>().SetColor(Color::Rgb(44, 44, 48));
    Node& handle = divider.AddChild("Draggable");
    handle.SetSize({44, 5});
    handle.AddComponent<engine::Image>().SetColor(Color::Rgb(160, 160, 168));
    handle.AddComponent<media::Draggable>();
    Node& cameras = Item(main, "CameraContainer", 375, 406);
    auto& camerasGroup = cameras.AddComponent<engine::HVLayoutGroup>();
    camerasGroup.SetIsVertical(false);
    Node& liveSlot = PictureSlot(cameras, "LiveSlot", "CameraImage");
    Node& delaySlot = PictureSlot(cameras, "DelaySlot", "DelayImage");
    Node& delaySecond = delaySlot.AddChild("DelaySecondText");
    delaySecond.SetSize({96, 96});
    delaySecond.AddComponent<engine::Image>().SetColor(Disc);
    delaySecond.GetComponent<engine::Image>()->SetCornerRadius(48);
    delaySecond.GetComponent<engine::Image>()->SetRaycastTarget(false);
    Label(delaySecond, "", 24).SetBold(true);
    delaySecond.SetActive(false);
    delaySlot.SetActive(false);

    // Music has no picture: its title stands in the video area, with a level meter below it that
    // moves with the music while it plays.
    if (music) {
        Node& title = Fill(video, "MusicTitle");
        Label(title, "", 20).SetBold(true);
        controller.MusicTitle = title.GetComponent<engine::Text>();
        auto& meter = LevelMeter::Build(video, "LevelMeter");
        meter.GetNode().SetPosition({0, 44});
        meter.Source = engine::Bind(&controller, &DelayCameraController::ReferenceLevel);
    }

    // The start overlay sits over the video area, so the pictures, the layout toggles and the
    // record-type toggles stay visible and reachable during the ready countdown.
    Node& loading = Fill(video, "Loading");
    loading.AddComponent<engine::Image>().SetColor(Color::Rgb(0, 0, 0, 0.6f));
    loading.AddComponent<engine::HVLayoutGroup>().SetChildAlignment(TextAlignment::MiddleCenter);
    Node& top = Item(loading, "Top", 200, 120);
    Node& container = Fill(top, "Container");
    Label(Fill(container, "ReadyCountDown"), "5", 64).SetBold(true);
    Node& videoLoading = Fill(container, "VideoLoading");
    Node& bar = videoLoading.AddChild("VideoLoadingBar");
    bar.SetSize({160, 6});
    auto& barImage = bar.AddComponent<engine::Image>();
    barImage.SetColor(White);
    barImage.SetType(engine::ImageType::Filled);
    barImage.SetFillAmount(0.3f);
    bar.SetActive(false);

    // Top bar: back, layouts, remote camera, settings.
    Node& topBar = Bar_(canvas, "TopMenuPanel", 0, 56);
    TextButton(topBar, "BackBtn", "返回", 48);
    Node& layouts = Item(topBar, "LayoutContainer", 186, 32);
    Row(layouts, 4);
    ToggleItem(layouts, "AllPortrait", "单画面", 58);
    ToggleItem(layouts, "Layoutertical", "并排", 58);
    ToggleItem(layouts, "Normal", "分屏", 58);
    OneChoice(layouts);
    TextButton(topBar, "AddBtn", "远程", 48);
    TextButton(topBar, "MoreBtn", "更多", 48);

    // Camera bar, below the top bar: delay, switch camera, resolution, rotate, mirror.
    Node& cameraBar = Bar_(canvas, "CameraMenuPanel", 56, 56);
    Node& delayBtn = TextButton(cameraBar, "DelayBtn", "10s", 64, "DelayText");
    Label(Item(cameraBar, "DelayHint", 34, 44), "+10s", 12);
    TextButton(cameraBar, "SwitchCameraBtn", "前置", 52, "CameraText");
    TextButton(cameraBar, "ResolutionBtn", "", 84, "ResolutionText");
    TextButton(cameraBar, "RotateBtn", "旋转", 52);
    TextButton(cameraBar, "MirrorBtn", "镜像", 52);

    // Bottom bar: timeline with the clip sliders, playback, recording.
    Node& bottomBar = Bar_(canvas, "BottomMenuPanel", -1, 100);
    bottomBar.GetComponent<engine::HVLayoutGroup>()->SetIsVertical(true);
    Node& timeline = Item(bottomBar, "Timeline", 359, 28);
    Row(timeline, 6);
    Node& sliders = Item(timeline, "Sliders", 259, 28);
    // The timeline in the middle, the clip loop's A and B sliders (shown while the loop is on) in
    // thin strips above and below it, so each can be dragged.
    struct Strip {
        const char* name;
        float top, height;
        Color fill;
    } strips[] = {{"TimeSlider", 9, 10, White}, {"StartSlider", 0, 8, Color::Rgb(82, 196, 26)}, {"EndSlider", 20, 8, Color::Rgb(250, 84, 28)}};
    for (const auto& strip : strips) {
        Node& node = sliders.AddChild(strip.name);
        node.SetAnchors({0, 0}, {1, 0});
        node.SetPivot({0.5f, 0});
        node.SetPosition({0, strip.top});
        node.SetSize({0, strip.height});
        TimelineLook(node, strip.height, strip.fill);
        if (strip.name[0] != 'T') node.SetActive(false);
    }
    sliders.Find("TimeSlider")->AddComponent<engine::EventTrigger>();
    Label(Item(timeline, "_textTimeDuration", 94, 28), "00:00 / 00:00", 12);
    Node& controls = Item(bottomBar, "Controls", 359, 48);
    Row(controls, 4);
    TextButton(controls, "PrevBtn", "上一个", 44);
    Node& play = TextButton(controls, "PlayOrPauseBtn", "", 40);
    Sprite(play, "PlaySprite", "播放", true);
    Sprite(play, "PauseSprite", "暂停", false);
    TextButton(controls, "NextBtn", "下一个", 44);
    Node& mute = TextButton(controls, "MuteBtn", "", 36);
    Sprite(mute, "MuteOnSprite", "声音", true);
    Sprite(mute, "MuteOffSprite", "静音", false);
    TextButton(controls, "ClipLoopBtn", "AB", 32);
    Node& full = TextButton(controls, "FullScreenBtn", "", 36);
    // The video starts filling its area: the button offers fitting.
    Sprite(full, "FullScreenSprite", "铺满", false);
    Sprite(full, "ExitFullScreenSprite", "适应", true);
    Node& record = TextButton(controls, "RecordBtn", "录制", 44, "RecordText");
    Sprite(record, "RecordSprite", "", true);
    Sprite(record, "StopSprite", "", false);
    Node& recordTypes = Item(controls, "RecordTypeContainer", 64, 44);
    Row(recordTypes, 0, true);
    ToggleItem(recordTypes, "NoRecord", "不录", 64).GetComponent<engine::LayoutElement>()->SetPreferredHeight(14);
    ToggleItem(recordTypes, "RecordScreen", "录屏", 64).GetComponent<engine::LayoutElement>()->SetPreferredHeight(14);
    ToggleItem(recordTypes, "RecordCamera", "录像", 64).GetComponent<engine::LayoutElement>()->SetPreferredHeight(14);
    OneChoice(recordTypes);

    // The resolution list; the row template sits beside the rows' container, which is emptied.
    Node& resolutionPanel = CenteredPanel(canvas, "ResolutionPanel", 240, 320);
    Label(Item(resolutionPanel, "Title", 240, 40), "分辨率", 16).GetNode().SetPosition({0, -140});
    Node& rows = resolutionPanel.AddChild("ResolutionItemContainer");
    rows.StretchToParent(12, 48, 12, 12);
    Row(rows, 4, true).SetChildForceExpandWidth(true);
    Node& rowTemplate = TextButton(resolutionPanel, "ResolutionItemTemplate", "", 216);
    auto& item = rowTemplate.AddComponent<ResolutionItem>();
    item.Text = rowTemplate.Find("Label")->GetComponent<engine::Text>();
    rowTemplate.GetComponent<engine::LayoutElement>()->SetPreferredSize(216, 40);
    rowTemplate.SetActive(false);

    // Settings panel with its four lists (filled by the option lists) and two buttons.
    Node& settings = CenteredPanel(canvas, "SettingsPanel", 320, 420);
    Row(settings, 8, true).SetPadding(16);
    // The rows' templates sit in the panel beside the lists (inactive, so the panel's column
    // leaves them out): eight speeds share one row, the other lists have wider rows.
    Node& speedRow = OptionSelectController::MakeRowTemplate(settings, "SpeedItemTemplate", {33, 36}, 12);
    Node& optionRow = OptionSelectController::MakeRowTemplate(settings, "ItemTemplate", {90, 36}, 14);
    for (const char* name : {"PlaybackSpeedOptionsSelect", "PlayOrderSelect", "RecordOrderSelect", "AlignAtSelect"}) {
        Node& list = Item(settings, name, 288, 64);
        // A light strip behind the rows, so the dark selected row stands out from the panel.
        auto& strip = list.AddComponent<engine::Image>();
        strip.SetColor(Color::Rgb(229, 229, 234));
        strip.SetCornerRadius(8);
        Row(list, 3).SetChildAlignment(TextAlignment::MiddleCenter);
        list.AddComponent<OptionSelectController>().ItemTemplate = std::string_view(name) == "PlaybackSpeedOptionsSelect" ? &speedRow : &optionRow;
    }
    TextButton(settings, "SettingConfirmBtn", "确定", 288);
    TextButton(settings, "ColseSettingsPanelBtn", "关闭", 288);

    Node& remote = CenteredPanel(canvas, "RTCCameraSelect", 320, 420);
    Row(Fill(remote, "Content"), 8, true).SetPadding(16);

    // After a recording: the saving indicator while the file is finished, then the recording in
    // its own picture (the reference player plays it) with its timeline and three buttons.
    // While the finish panel shows, the shade behind it takes every tap meant for the screen
    // below: the recording just made is kept or thrown away before anything else happens.
    Node& finishShade = Fill(canvas, "FinishPanelShade");
    finishShade.AddComponent<engine::Image>().SetColor(Color::Rgb(0, 0, 0, 0.6f));
    finishShade.SetActive(false);
    Node& finish = CenteredPanel(canvas, "FinishPanel", 320, 480);
    Node& saving = Fill(finish, "VideoSavingBar");
    Label(saving, "视频保存中…", 16);
    saving.SetActive(false);
    Node& finishVideo = Fill(finish, "VideoContainer");
    finishVideo.SetActive(false);
    Node& recording = finishVideo.AddChild("RecordingImage");
    recording.StretchToParent(12, 12, 12, 120);
    recording.AddComponent<engine::Image>().SetColor(Color::Rgb(18, 18, 20));
    recording.AddComponent<platform::VideoDisplay>().SetScaleMode(platform::VideoScaleMode::ScaleToFit);
    Node& finishSlider = finishVideo.AddChild("Slider");
    finishSlider.SetAnchors({0, 1}, {1, 1});
    finishSlider.SetPivot({0.5f, 1});
    finishSlider.SetPosition({0, -84});
    finishSlider.SetSize({-24, 16});
    // The recording's timeline looks and drags like the main one; its ready event wires the drag.
    TimelineLook(finishSlider, 16, White);
    finishSlider.AddComponent<engine::EventTrigger>();
    const std::pair<const char*, const char*> finishButtons[] = {{"PlayOrPause", "播放/暂停"}, {"SaveVideo", "保存"}, {"BackBtn", "返回"}};
    for (int i = 0; i < 3; ++i) {
        Node& button = TextButton(finishVideo, finishButtons[i].first, finishButtons[i].second, 92);
        button.SetAnchor({0.5f, 1});
        button.SetPivot({0.5f, 1});
        button.SetPosition({(i - 1) * 100.0f, -16});
    }

    // The controller's elements.
    controller.CameraImage = liveSlot.Child(0)->GetComponent<engine::Image>();
    controller.DelayImage = delaySlot.Child(0)->GetComponent<engine::Image>();
    controller.DelaySecondText = delaySecond.GetComponent<engine::Text>();
    controller.DelayText = delayBtn.Find("DelayText")->GetComponent<engine::Text>();
    controller.ResolutionText = cameraBar.Find("ResolutionBtn/ResolutionText")->GetComponent<engine::Text>();
    controller.CameraText = cameraBar.Find("SwitchCameraBtn/CameraText")->GetComponent<engine::Text>();
    controller.ResolutionPanel = &resolutionPanel;
    controller.ResolutionItemContainer = &rows;
    controller.ResolutionItemTemplate = &rowTemplate;
    controller.MainContainer = &mainGroup;
    controller.CameraContainer = &camerasGroup;
    controller.CameraContainerSize = cameras.GetComponent<engine::LayoutElement>();
    controller.DelaySlot = &delaySlot;
    controller.VideoImageContainer = video.GetComponent<engine::LayoutElement>();
    controller.VideoImage = &display;
    controller.VideoPan = videoImage.GetComponent<media::MoveController>();
    controller.PictureAreaTap = main.GetComponent<media::DoubleClickable>();
    controller.Divider = divider.GetComponent<engine::LayoutElement>();
    controller.Draggable = handle.GetComponent<media::Draggable>();
    controller.LayoutContainer = &layouts;
    controller.RecordTypeContainer = &recordTypes;
    for (int i = 0; i < 3; ++i) {
        controller.LayoutToggles[i] = layouts.Child(i)->GetComponent<engine::Toggle>();
        controller.RecordTypeToggles[i] = recordTypes.Child(i)->GetComponent<engine::Toggle>();
    }
    controller.Loading = &loading;
    controller.LoadingGroup = loading.GetComponent<engine::HVLayoutGroup>();
    controller.ReadyCountDown = container.Find("ReadyCountDown")->GetComponent<engine::Text>();
    controller.VideoLoadingBar = &bar;
    controller.SettingsPanel = &settings;
    controller.PlaybackSpeedOptionsSelect = settings.Find("PlaybackSpeedOptionsSelect")->GetComponent<OptionSelectController>();
    controller.PlayOrderSelect = settings.Find("PlayOrderSelect")->GetComponent<OptionSelectController>();
    controller.RecordOrderSelect = settings.Find("RecordOrderSelect")->GetComponent<OptionSelectController>();
    controller.AlignAtSelect = settings.Find("AlignAtSelect")->GetComponent<OptionSelectController>();
    controller.RTCCameraSelect = &remote;
    controller.TopMenuPanel = &topBar;
    controller.CameraMenuPanel = &cameraBar;
    controller.BottomMenuPanel = &bottomBar;
    controller._textTimeDuration = timeline.Find("_textTimeDuration")->GetComponent<engine::Text>();
    controller.PlayOrPauseBtn = play.GetComponent<engine::Button>();
    controller.FullScreenBtn = full.GetComponent<engine::Button>();
    controller.PrevBtn = controls.Find("PrevBtn")->GetComponent<engine::Button>();
    controller.NextBtn = controls.Find("NextBtn")->GetComponent<engine::Button>();
    controller.MuteBtn = mute.GetComponent<engine::Button>();
    controller.TimeSlider = sliders.Find("TimeSlider")->GetComponent<engine::Slider>();
    controller.StartSlider = sliders.Find("StartSlider")->GetComponent<engine::Slider>();
    controller.EndSlider = sliders.Find("EndSlider")->GetComponent<engine::Slider>();
    controller.PlaySprite = play.Find("PlaySprite");
    controller.PauseSprite = play.Find("PauseSprite");
    controller.MuteOnSprite = mute.Find("MuteOnSprite");
    controller.MuteOffSprite = mute.Find("MuteOffSprite");
    controller.FullScreenSprite = full.Find("FullScreenSprite");
    controller.ExitFullScreenSprite = full.Find("ExitFullScreenSprite");
    controller.FinishPanel = &finish;
    controller.FinishPanelShade = &finishShade;
    controller.VideoSavingBar = &saving;
    controller.FinishVideo = &finishVideo;
    controller.RecordingImage = recording.GetComponent<platform::VideoDisplay>();
    controller.FinishSlider = finishSlider.GetComponent<engine::Slider>();
    controller.RecordBtn = record.GetComponent<engine::Button>();
    controller.RecordText = record.Find("RecordText")->GetComponent<engine::Text>();
    controller.RecordSprite = record.Find("RecordSprite");
    controller.StopSprite = record.Find("StopSprite");

    // Controls.
    using C = DelayCameraController;
    auto bind = [&](Node& root, const char* path, void (C::*method)()) {
        root.Find(path)->Get<engine::Button>().OnClick.AddListener(engine::Bind(&controller, method));
    };
    bind(topBar, "BackBtn", &C::Back);
    bind(topBar, "MoreBtn", &C::ShowSettingsPanel);
    bind(topBar, "AddBtn", &C::ShowRemoteCameraPanel);
    bind(settings, "SettingConfirmBtn", &C::ConfirmSettingsPanel);
    bind(settings, "ColseSettingsPanelBtn", &C::CloseSettingsPanel);
    mute.Get<engine::Button>().OnClick.AddListener(engine::Bind(&controller, &C::ToggleMuteOfBar));
    bind(controls, "RecordBtn", &C::StartOrStopRecord);
    bind(finishVideo, "PlayOrPause", &C::PlayOrPauseRecording);
    bind(finishVideo, "SaveVideo", &C::SaveRecording);
    bind(finishVideo, "BackBtn", &C::LeaveFinishPanel);
    bind(controls, "ClipLoopBtn", &C::SwithClipLoop);
    bind(controls, "FullScreenBtn", &C::CenterBtnClick);
    bind(cameraBar, "DelayBtn", &C::IncreaseDelay);
    bind(cameraBar, "SwitchCameraBtn", &C::SwitchCamera);
    bind(cameraBar, "ResolutionBtn", &C::ChangeResolution);
    cameraBar.Find("RotateBtn")->Get<engine::Button>().OnClick.AddListener(engine::Bind(&controller, &C::Rotate, 90.0f));
    bind(cameraBar, "MirrorBtn", &C::Mirror);
    const Layout layoutValues[] = {Layout::AllPortrait, Layout::Layoutertical, Layout::Normal};
    for (int i = 0; i < 3; ++i) {
        layouts.Child(i)->Get<engine::Toggle>().OnValueChanged.AddListener(engine::Bind(&controller, &C::LayoutToggled, layoutValues[i]));
        recordTypes.Child(i)->Get<engine::Toggle>().OnValueChanged.AddListener(engine::Bind(&controller, &C::RecordTypeToggled, i));
    }
}

}  // namespace

void BuildDelayCameraScene(engine::Scene& scene, const PracticeServices& services) { BuildPracticeScene(scene, services, false); }

void BuildDelayCameraAudioScene(engine::Scene& scene, const PracticeServices& services) { BuildPracticeScene(scene, services, true); }

void RegisterScenes(engine::SceneManager& scenes, const PracticeServices& services) {
    scenes.Register(std::string(DelayCameraSceneName), [services](engine::Scene& scene) { BuildDelayCameraScene(scene, services); });
    scenes.Register(std::string(DelayCameraAudioSceneName), [services](engine::Scene& scene) { BuildDelayCameraAudioScene(scene, services); });
}

}  // namespace practice
