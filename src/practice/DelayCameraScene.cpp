#include "practice/DelayCameraScene.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/EventTrigger.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Slider.h"
#include "engine/Text.h"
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
#include "practice/replay/ReplayControl.h"
#include "ui/Kit.h"
#include "ui/Pinned.h"
#include "ui/TimelineSlider.h"

namespace practice {

namespace {

using engine::Color;
using engine::Node;
using engine::TextAlignment;

// The bars' heights: two rows of controls at the top, and at the bottom the record-type line, the
// timeline and the playback row.
constexpr float TopBarHeight = 56;
constexpr float BottomBarHeight = 148;
constexpr float BarRowWidth = 359;  // the portrait width inside the bars' 8-unit padding
constexpr float RecordTypeLineOffset = -40;  // above the playback row, over the timeline

const ui::TextStyle CaptionOnDark{ui::FontSize::Caption, ui::Dark::Text, TextAlignment::MiddleCenter};

// A camera picture's slot: it clips its picture, which starts shown whole inside it.
Node& PictureSlot(Node& cameras, std::string name, std::string picture, DelayCameraController& controller, bool live) {
    Node& slot = cameras.AddChild(std::move(name));
    slot.AddComponent<engine::LayoutElement>();
    slot.AddComponent<engine::RectMask>();
    Node& image = ui::FullRect(slot, std::move(picture));
    auto& drawn = image.AddComponent<engine::Image>();
    drawn.SetColor(ui::Dark::Text);
    // Until the pictures are fitted (camera and reference media both ready) a picture is shown
    // whole inside its slot.
    drawn.SetPreserveAspect(true);
    drawn.SetRaycastTarget(false);
    (live ? controller.CameraImage : controller.DelayImage) = &drawn;
    return slot;
}

// An area of the screen's main box: it asks for a size that the camera pictures' controller
// changes with the display's turn and the divider's drags, so it has no fixed minimum.
engine::LayoutElement& Area(Node& node, float width, float height) {
    node.SetSize({width, height});
    auto& element = node.AddComponent<engine::LayoutElement>();
    element.SetPreferredSize(width, height);
    return element;
}

// A centred panel of the dark screens, hidden until asked for.
Node& DarkCard(Node& canvas, std::string name, float width, float height, float spacing) {
    Node& card = ui::Card(canvas, std::move(name), ui::Dark::Panel, spacing);
    ui::Fixed(card, width, height);
    card.SetActive(false);
    return card;
}

// A bar button whose caption the controller changes: its caption keeps the given name.
engine::Button& CaptionButton(Node& bar, std::string name, std::string caption, float width, const char* captionName,
                              engine::Weak<engine::Text>& member) {
    ui::ButtonStyle style = ui::DarkButton(width);
    style.CaptionName = captionName;
    engine::Button& button = ui::TextButton(bar, std::move(name), std::move(caption), style);
    member = button.GetNode().Find(captionName)->GetComponent<engine::Text>();
    return button;
}

// The two looks of a button that change with its state, over its (empty) caption.
void Sprites(Node& button, const char* first, std::string firstText, bool firstShown, const char* second, std::string secondText,
             engine::Weak<Node>& firstMember, engine::Weak<Node>& secondMember) {
    Node& a = ui::Caption(button, first, std::move(firstText), CaptionOnDark).GetNode();
    Node& b = ui::Caption(button, second, std::move(secondText), CaptionOnDark).GetNode();
    a.SetActive(firstShown);
    b.SetActive(!firstShown);
    firstMember = &a;
    secondMember = &b;
}

void BuildPracticeScene(engine::Scene& scene, const PracticeServices& services, bool music) {
    using C = DelayCameraController;
    Node& canvas = ui::ScreenCanvas(scene);
    ui::Panel(canvas, "Background", ui::Dark::Background);
    C& controller = music ? static_cast<C&>(canvas.AddComponent<DelayCameraAudioController>(services))
                          : canvas.AddComponent<C>(services);
    auto onClick = [&controller](engine::Button& button, void (C::*method)()) {
        button.OnClick.AddListener(engine::Bind(&controller, method));
    };

    // The two areas: the reference video, the divider, the camera pictures.
    Node& main = ui::FullRect(canvas, "Main");
    // A clear image makes the whole area hit-testable for the tap detector (the pictures take no
    // pointer of their own).
    main.AddComponent<engine::Image>().SetColor(Color::Clear());
    controller.PictureAreaTap = &main.AddComponent<media::DoubleClickable>();
    auto& mainGroup = ui::MakeBox(main, true);
    // The areas fill the screen across; the camera pictures' controller turns the box with the
    // display and shares the length between the areas.
    mainGroup.SetChildForceExpandWidth(true);
    controller.MainContainer = &mainGroup;

    Node& video = main.AddChild("VideoImageContainer");
    controller.VideoImageContainer = &Area(video, 375, 406);
    video.AddComponent<engine::RectMask>();
    Node& videoImage = ui::FullRect(video, "VideoImage");
    videoImage.AddComponent<engine::Image>().SetColor(Color::Rgb(18, 18, 20));
    // The reference video's display starts filling its area (cropped), matching the fill/fit
    // toggle's start; one finger pans the cropped picture, two fingers (or Ctrl+wheel) zoom it.
    auto& display = videoImage.AddComponent<platform::VideoDisplay>();
    display.SetScaleMode(platform::VideoScaleMode::ScaleAndCrop);
    controller.VideoImage = &display;
    controller.VideoPan = &videoImage.AddComponent<media::MoveController>();
    auto& zoom = videoImage.AddComponent<media::ScaleByTwoFinger>();
    zoom.target = &display;
    zoom.isLimitScale = true;
    zoom.min = 0.25f;
    zoom.max = 1;

    Node& divider = main.AddChild("Divider");
    controller.Divider = &Area(divider, 375, 5);
    divider.AddComponent<engine::Image>().SetColor(Color::Rgb(44, 44, 48));
    Node& handle = divider.AddChild("Draggable");
    handle.SetSize({44, 5});
    handle.AddComponent<engine::Image>().SetColor(Color::Rgb(160, 160, 168));
    controller.Draggable = &handle.AddComponent<media::Draggable>();

    Node& cameras = main.AddChild("CameraContainer");
    controller.CameraContainerSize = &Area(cameras, 375, 406);
    auto& camerasGroup = ui::MakeBox(cameras, false);
    // The two slots share the area evenly (one fills it while the other is hidden).
    camerasGroup.SetChildForceExpandWidth(true);
    camerasGroup.SetChildForceExpandHeight(true);
    controller.CameraContainer = &camerasGroup;
    PictureSlot(cameras, "LiveSlot", "CameraImage", controller, true);
    Node& delaySlot = PictureSlot(cameras, "DelaySlot", "DelayImage", controller, false);
    Node& delaySecond = delaySlot.AddChild("DelaySecondText");
    delaySecond.SetSize({96, 96});
    auto& disc = delaySecond.AddComponent<engine::Image>();
    disc.SetColor(ui::Dark::Disc);
    disc.SetCornerRadius(48);
    disc.SetRaycastTarget(false);
    auto& delaySecondText = delaySecond.AddComponent<engine::Text>("", ui::FontSize::Large);
    delaySecondText.SetColor(ui::Dark::Text);
    delaySecondText.SetAlignment(TextAlignment::MiddleCenter);
    delaySecondText.SetBold(true);
    delaySecondText.SetOverflow(engine::TextOverflow::Ellipsis);
    delaySecondText.SetRaycastTarget(false);
    controller.DelaySecondText = &delaySecondText;
    delaySecond.SetActive(false);
    delaySlot.SetActive(false);
    controller.DelaySlot = &delaySlot;

    // Music has no picture: its title stands in the video area, with a level meter below it that
    // moves with the music while it plays.
    if (music) {
        controller.MusicTitle = &ui::Caption(video, "MusicTitle", "", {20, ui::Dark::Text, TextAlignment::MiddleCenter, true});
        auto& meter = LevelMeter::Build(video, "LevelMeter");
        meter.GetNode().SetPosition({0, 44});
        meter.Source = engine::Bind(&controller, &C::ReferenceLevel);
    }

    // The start overlay sits over the video area, so the pictures, the layout toggles and the
    // record-type toggles stay visible and reachable during the ready countdown.
    Node& loading = ui::Panel(video, "Loading", Color::Rgb(0, 0, 0, 0.6f));
    controller.Loading = &loading;
    controller.LoadingGroup = &ui::MakeBox(loading, true, {0, {}, TextAlignment::MiddleCenter});
    Node& top = loading.AddChild("Top");
    ui::Fixed(top, 200, 120);
    Node& container = ui::FullRect(top, "Container");
    controller.ReadyCountDown =
        &ui::Caption(container, "ReadyCountDown", "5", {ui::FontSize::Countdown, ui::Dark::Text, TextAlignment::MiddleCenter, true});
    Node& videoLoading = ui::FullRect(container, "VideoLoading");
    Node& bar = videoLoading.AddChild("VideoLoadingBar");
    bar.SetSize({160, 6});
    auto& barImage = bar.AddComponent<engine::Image>();
    barImage.SetColor(ui::Dark::Text);
    barImage.SetType(engine::ImageType::Filled);
    barImage.SetFillAmount(0.3f);
    bar.SetActive(false);
    controller.VideoLoadingBar = &bar;

    // The bars lie over the pictures on a background of their own, which keeps their captions
    // readable over any video.
    const ui::Box barRow{ui::Gap::Tiny, {8, 8, 6, 6}, TextAlignment::MiddleLeft};

    // Top bar: back, layouts, remote camera, settings.
    Node& topBar = ui::EdgeBar(canvas, "TopMenuPanel", TopBarHeight, ui::Dark::Bar);
    ui::MakeBox(topBar, false, barRow);
    controller.TopMenuPanel = &topBar;
    onClick(ui::TextButton(topBar, "BackBtn", "返回", ui::DarkButton(48)), &C::Back);
    ui::ButtonStyle layoutStyle = ui::DarkToggle(58);
    layoutStyle.Height = ui::Size::TouchTarget;
    engine::ToggleGroup& layoutGroup = ui::SegmentedControl(
        topBar, "LayoutContainer", {{"AllPortrait", "单画面"}, {"Layoutertical", "并排"}, {"Normal", "分屏"}}, layoutStyle);
    Node& layouts = layoutGroup.GetNode();
    // The segments keep their size when a landscape bar has room to spare.
    ui::Fixed(layouts, 3 * 58 + 2 * ui::Gap::Tiny, ui::Size::TouchTarget).SetFlexibleWidth(0);
    controller.LayoutContainer = &layouts;
    onClick(ui::TextButton(topBar, "AddBtn", "远程", ui::DarkButton(48)), &C::ShowRemoteCameraPanel);
    onClick(ui::TextButton(topBar, "MoreBtn", "更多", ui::DarkButton(48)), &C::ShowSettingsPanel);

    // Camera bar, below the top bar: delay, switch camera, resolution, rotate, mirror.
    Node& cameraBar = ui::EdgeBar(canvas, "CameraMenuPanel", TopBarHeight, ui::Dark::Bar);
    cameraBar.SetPosition({0, TopBarHeight});
    ui::MakeBox(cameraBar, false, barRow);
    controller.CameraMenuPanel = &cameraBar;
    onClick(CaptionButton(cameraBar, "DelayBtn", "10s", 56, "DelayText", controller.DelayText), &C::IncreaseDelay);
    ui::Fixed(ui::Label(cameraBar, "DelayHint", "+10s", CaptionOnDark).GetNode(), 34, 44);
    onClick(CaptionButton(cameraBar, "SwitchCameraBtn", "前置", 48, "CameraText", controller.CameraText), &C::SwitchCamera);
    onClick(CaptionButton(cameraBar, "ResolutionBtn", "", 84, "ResolutionText", controller.ResolutionText), &C::ChangeResolution);
    ui::TextButton(cameraBar, "RotateBtn", "旋转", ui::DarkButton(48)).OnClick.AddListener(engine::Bind(&controller, &C::Rotate, 90.0f));
    onClick(ui::TextButton(cameraBar, "MirrorBtn", "镜像", ui::DarkButton(48)), &C::Mirror);

    // Bottom bar: the timeline with the clip sliders, then playback and recording; the record
    // types on a line of their own above the timeline.
    Node& bottomBar = ui::EdgeBar(canvas, "BottomMenuPanel", BottomBarHeight, ui::Dark::Bar, true);
    ui::MakeBox(bottomBar, true, {6, {8, 8, 6, 6}, TextAlignment::LowerLeft});
    controller.BottomMenuPanel = &bottomBar;
    Node& timeline = ui::Row(bottomBar, "Timeline", {6, {}, TextAlignment::MiddleLeft});
    ui::Fixed(timeline, BarRowWidth, 28);
    ui::ExpandWidth(timeline);
    Node& sliders = timeline.AddChild("Sliders");
    ui::Fixed(sliders, 259, 28);
    ui::ExpandWidth(sliders);
    // The timeline in the middle, the clip loop's A and B sliders (shown while the loop is on) in
    // thin strips above and below it, so each can be dragged.
    struct Strip {
        const char* Name;
        float Top, Height;
        Color Fill;
        engine::Weak<engine::Slider>& Member;
    } strips[] = {{"TimeSlider", 9, 10, ui::Dark::Text, controller.TimeSlider},
                  {"StartSlider", 0, 8, Color::Rgb(82, 196, 26), controller.StartSlider},
                  {"EndSlider", 20, 8, Color::Rgb(250, 84, 28), controller.EndSlider}};
    for (auto& strip : strips) {
        Node& node = sliders.AddChild(strip.Name);
        node.SetAnchors({0, 0}, {1, 0});
        node.SetPivot({0.5f, 0});
        node.SetPosition({0, strip.Top});
        node.SetSize({0, strip.Height});
        strip.Member = &ui::TimelineSlider(node, strip.Height, strip.Fill);
        if (&strip.Member != &controller.TimeSlider) node.SetActive(false);
    }
    controller.TimeSlider->GetNode().AddComponent<engine::EventTrigger>();
    controller._textTimeDuration = &ui::Label(timeline, "_textTimeDuration", "00:00 / 00:00", CaptionOnDark);
    ui::Fixed(controller._textTimeDuration->GetNode(), 94, 28);

    Node& controls = ui::Row(bottomBar, "Controls", {ui::Gap::Tiny, {}, TextAlignment::MiddleLeft});
    ui::Fixed(controls, BarRowWidth, 48);
    ui::ExpandWidth(controls);
    ui::ButtonStyle control = ui::DarkButton(44);
    control.FontSize = ui::FontSize::Caption;
    controller.PrevBtn = &ui::TextButton(controls, "PrevBtn", "上一个", control);
    controller.PlayOrPauseBtn = &ui::TextButton(controls, "PlayOrPauseBtn", "", control);
    Sprites(controller.PlayOrPauseBtn->GetNode(), "PlaySprite", "播放", true, "PauseSprite", "暂停", controller.PlaySprite,
            controller.PauseSprite);
    controller.NextBtn = &ui::TextButton(controls, "NextBtn", "下一个", control);
    controller.MuteBtn = &ui::TextButton(controls, "MuteBtn", "", control);
    Sprites(controller.MuteBtn->GetNode(), "MuteOnSprite", "声音", true, "MuteOffSprite", "静音", controller.MuteOnSprite,
            controller.MuteOffSprite);
    onClick(*controller.MuteBtn.Get(), &C::ToggleMuteOfBar);
    onClick(ui::TextButton(controls, "ClipLoopBtn", "AB", control), &C::SwithClipLoop);
    controller.FullScreenBtn = &ui::TextButton(controls, "FullScreenBtn", "", control);
    // The video starts filling its area: the button offers fitting.
    Sprites(controller.FullScreenBtn->GetNode(), "FullScreenSprite", "铺满", false, "ExitFullScreenSprite", "适应",
            controller.FullScreenSprite, controller.ExitFullScreenSprite);
    onClick(*controller.FullScreenBtn.Get(), &C::CenterBtnClick);
    ui::ButtonStyle recordStyle = control;
    recordStyle.CaptionName = "RecordText";
    engine::Button& record = ui::TextButton(controls, "RecordBtn", "录制", recordStyle);
    controller.RecordBtn = &record;
    controller.RecordText = record.GetNode().Find("RecordText")->GetComponent<engine::Text>();
    Sprites(record.GetNode(), "RecordSprite", "", true, "StopSprite", "", controller.RecordSprite, controller.StopSprite);
    onClick(record, &C::StartOrStopRecord);
    // The record types are one choice of three segments, each a full touch target, on the line
    // above the timeline with their title beside them (both stay children of the playback row,
    // where scripts find them).
    ui::ButtonStyle typeStyle = ui::DarkToggle(56);
    typeStyle.Height = ui::Size::TouchTarget;
    engine::ToggleGroup& typeGroup = ui::SegmentedControl(
        controls, "RecordTypeContainer", {{"NoRecord", "不录"}, {"RecordScreen", "录屏"}, {"RecordCamera", "录像"}}, typeStyle);
    Node& recordTypes = typeGroup.GetNode();
    ui::Pinned(recordTypes, {1, 0}, {1, 1}, {0, RecordTypeLineOffset}, {3 * 56 + 2 * ui::Gap::Tiny, ui::Size::TouchTarget});
    controller.RecordTypeContainer = &recordTypes;
    ui::Pinned(ui::Label(controls, "RecordTypeTitle", "录制方式", {ui::FontSize::Body, ui::Dark::Text}).GetNode(), {0, 0}, {0, 1},
               {0, RecordTypeLineOffset}, {120, ui::Size::TouchTarget});

    const Layout layoutValues[] = {Layout::AllPortrait, Layout::Layoutertical, Layout::Normal};
    for (int i = 0; i < 3; ++i) {
        auto& layoutToggle = layouts.Child(i)->Get<engine::Toggle>();
        controller.LayoutToggles[i] = &layoutToggle;
        layoutToggle.OnValueChanged.AddListener(engine::Bind(&controller, &C::LayoutToggled, layoutValues[i]));
        auto& typeToggle = recordTypes.Child(i)->Get<engine::Toggle>();
        controller.RecordTypeToggles[i] = &typeToggle;
        typeToggle.OnValueChanged.AddListener(engine::Bind(&controller, &C::RecordTypeToggled, i));
    }

    // The replay control: its button over the delayed picture, its panel over the bottom bar
    // (above the bars, below the screen's panels and cards).
    controller.Replay().Build(delaySlot, canvas, music ? "音乐跟随" : "视频跟随");

    // The resolution list; the row template sits beside the rows' container, which is emptied.
    Node& resolutionPanel = DarkCard(canvas, "ResolutionPanel", 240, 320, ui::Gap::Tiny);
    ui::Fixed(ui::Label(resolutionPanel, "Title", "分辨率", {ui::FontSize::ListTitle, ui::Dark::Text, TextAlignment::MiddleCenter}).GetNode(),
              216, 40);
    Node& rows = ui::Column(resolutionPanel, "ResolutionItemContainer", {ui::Gap::Tiny});
    ui::ExpandBoth(rows);
    rows.Get<engine::HVLayoutGroup>().SetChildForceExpandWidth(true);
    ui::ButtonStyle rowStyle = ui::DarkButton(216);
    rowStyle.Height = 40;
    Node& rowTemplate = ui::TextButton(resolutionPanel, "ResolutionItemTemplate", "", rowStyle).GetNode();
    rowTemplate.AddComponent<ResolutionItem>().Text = rowTemplate.Find("Label")->GetComponent<engine::Text>();
    rowTemplate.SetActive(false);
    controller.ResolutionPanel = &resolutionPanel;
    controller.ResolutionItemContainer = &rows;
    controller.ResolutionItemTemplate = &rowTemplate;

    // Settings panel: each of the four lists (filled by the option lists) under its title, then
    // two buttons; small enough to fit a landscape display.
    constexpr float SettingsWidth = 320, Inner = SettingsWidth - 2 * ui::Size::CardPadding;
    Node& settings = DarkCard(canvas, "SettingsPanel", SettingsWidth, 363, 3);
    controller.SettingsPanel = &settings;
    // The rows' templates sit in the panel beside the lists (inactive, so the panel's column
    // leaves them out): eight speeds share one row, the other lists have wider rows.
    Node& speedRow = OptionSelectController::MakeRowTemplate(settings, "SpeedItemTemplate", {33, 36}, 12);
    Node& optionRow = OptionSelectController::MakeRowTemplate(settings, "ItemTemplate", {90, 36}, 14);
    struct Option {
        const char* Title;
        const char* TitleName;
        const char* List;
        Node* RowTemplate;
        engine::Weak<OptionSelectController>& Member;
    } options[] = {{"播放速度", "PlaybackSpeedTitle", "PlaybackSpeedOptionsSelect", &speedRow, controller.PlaybackSpeedOptionsSelect},
                   {"播放顺序", "PlayOrderTitle", "PlayOrderSelect", &optionRow, controller.PlayOrderSelect},
                   {"录制方式", "RecordOrderTitle", "RecordOrderSelect", &optionRow, controller.RecordOrderSelect},
                   {"按钮位置", "AlignAtTitle", "AlignAtSelect", &optionRow, controller.AlignAtSelect}};
    for (auto& option : options) {
        ui::Fixed(ui::Label(settings, option.TitleName, option.Title, {ui::FontSize::Caption, ui::Dark::SecondaryText}).GetNode(), Inner,
                  16);
        Node& list = settings.AddChild(option.List);
        ui::Fixed(list, Inner, 40);
        // A light strip behind the rows, so the dark selected row stands out from the panel.
        auto& strip = list.AddComponent<engine::Image>();
        strip.SetColor(ui::Light::Divider);
        strip.SetCornerRadius(ui::Size::CornerRadius);
        ui::MakeBox(list, false, {3, {2, 2, 2, 2}, TextAlignment::MiddleCenter});
        auto& select = list.AddComponent<OptionSelectController>();
        select.ItemTemplate = option.RowTemplate;
        option.Member = &select;
    }
    onClick(ui::TextButton(settings, "SettingConfirmBtn", "确定", ui::DarkButton(Inner)), &C::ConfirmSettingsPanel);
    onClick(ui::TextButton(settings, "ColseSettingsPanelBtn", "关闭", ui::DarkButton(Inner)), &C::CloseSettingsPanel);

    Node& remote = canvas.AddChild("RTCCameraSelect");
    // Sized to the display each time it opens (ShowRemoteCameraPanel).
    remote.SetSize({320, 420});
    remote.AddComponent<engine::Image>().SetColor(ui::Dark::Panel);
    remote.Get<engine::Image>().SetCornerRadius(ui::Size::CardRadius);
    remote.SetActive(false);
    ui::MakeBox(ui::FullRect(remote, "Content"), true, {ui::Gap::Small, {16, 16, 16, 16}, TextAlignment::MiddleLeft});
    controller.RTCCameraSelect = &remote;

    // After a recording: the saving indicator while the file is finished, then the recording in
    // its own picture (the reference player plays it) with its timeline and three buttons. The
    // panel keeps a margin to the display's edges in both orientations.
    // While the finish panel shows, the shade behind it takes every tap meant for the screen
    // below: the recording just made is kept or thrown away before anything else happens.
    Node& finishShade = ui::Overlay(canvas, "FinishPanelShade", Color::Rgb(0, 0, 0, 0.6f));
    finishShade.SetActive(false);
    controller.FinishPanelShade = &finishShade;
    Node& finish = ui::FullRect(canvas, "FinishPanel", 24, 40, 24, 40);
    finish.AddComponent<engine::Image>().SetColor(ui::Dark::Panel);
    finish.Get<engine::Image>().SetCornerRadius(ui::Size::CardRadius);
    finish.SetActive(false);
    controller.FinishPanel = &finish;
    Node& saving =
        ui::Caption(finish, "VideoSavingBar", "视频保存中…", {ui::FontSize::ListTitle, ui::Dark::Text, TextAlignment::MiddleCenter}).GetNode();
    saving.SetActive(false);
    controller.VideoSavingBar = &saving;
    Node& finishVideo = ui::FullRect(finish, "VideoContainer");
    finishVideo.SetActive(false);
    controller.FinishVideo = &finishVideo;
    Node& recording = ui::FullRect(finishVideo, "RecordingImage", 12, 12, 12, 120);
    recording.AddComponent<engine::Image>().SetColor(Color::Rgb(18, 18, 20));
    auto& recordingDisplay = recording.AddComponent<platform::VideoDisplay>();
    recordingDisplay.SetScaleMode(platform::VideoScaleMode::ScaleToFit);
    controller.RecordingImage = &recordingDisplay;
    Node& finishSlider = ui::Pinned(finishVideo.AddChild("Slider"), {0.5f, 1}, {0.5f, 1}, {0, -84}, {0, 16});
    finishSlider.SetAnchors({0, 1}, {1, 1});
    finishSlider.SetSize({-24, 16});
    // The recording's timeline looks and drags like the main one; its ready event wires the drag.
    controller.FinishSlider = &ui::TimelineSlider(finishSlider, 16, ui::Dark::Text);
    finishSlider.AddComponent<engine::EventTrigger>();
    struct FinishButton {
        const char* Name;
        const char* Caption;
        void (C::*Method)();
    } finishButtons[] = {{"PlayOrPause", "播放/暂停", &C::PlayOrPauseRecording},
                         {"SaveVideo", "保存", &C::SaveRecording},
                         {"BackBtn", "返回", &C::LeaveFinishPanel}};
    for (int i = 0; i < 3; ++i) {
        engine::Button& button = ui::TextButton(finishVideo, finishButtons[i].Name, finishButtons[i].Caption, ui::DarkButton(92));
        ui::Pinned(button.GetNode(), {0.5f, 1}, {0.5f, 1}, {(i - 1) * 100.0f, -16}, {92, ui::Size::TouchTarget});
        onClick(button, finishButtons[i].Method);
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
