#pragma once
// The elements of a practice screen that its behaviour works with, each held as the component it
// is used through and set by the layout (DelayCameraScene) where the element is made. The screen's
// parts read them from here; none finds a node again by its path.

#include <array>

#include "engine/Weak.h"

namespace engine {
class Button;
class HVLayoutGroup;
class Image;
class LayoutElement;
class Node;
class Slider;
class Text;
class Toggle;
}  // namespace engine
namespace media {
class DoubleClickable;
class Draggable;
class MoveController;
}  // namespace media
namespace platform {
class VideoDisplay;
}

namespace practice {

class OptionSelectController;

struct DelayCameraElements {
    // --- The camera pictures and their controls ---
    engine::Weak<engine::Image> CameraImage;
    engine::Weak<engine::Image> DelayImage;
    // The countdown disc over the delayed picture's slot until the delayed picture shows.
    engine::Weak<engine::Text> DelaySecondText;
    engine::Weak<engine::Text> DelayText;
    engine::Weak<engine::Text> ResolutionText;
    engine::Weak<engine::Text> CameraText;
    engine::Weak<engine::Node> ResolutionPanel;
    engine::Weak<engine::Node> ResolutionItemContainer;
    engine::Weak<engine::Node> ResolutionItemTemplate;
    // The box of the two areas (video, divider, cameras).
    engine::Weak<engine::HVLayoutGroup> MainContainer;
    // The box of the two camera slots, and its size in MainContainer.
    engine::Weak<engine::HVLayoutGroup> CameraContainer;
    engine::Weak<engine::LayoutElement> CameraContainerSize;
    // The delayed picture's slot, shown in the two-picture layouts.
    engine::Weak<engine::Node> DelaySlot;
    // The video area's size in MainContainer; its node holds the video and the start overlay.
    engine::Weak<engine::LayoutElement> VideoImageContainer;
    // The video's display element in VideoImageContainer, its one-finger pan, and the tap
    // detector on the whole area of the two pictures.
    engine::Weak<platform::VideoDisplay> VideoImage;
    engine::Weak<media::MoveController> VideoPan;
    engine::Weak<media::DoubleClickable> PictureAreaTap;
    engine::Weak<engine::LayoutElement> Divider;
    engine::Weak<media::Draggable> Draggable;  // the divider handle
    engine::Weak<engine::Node> LayoutContainer;
    // AllPortrait, Layoutertical, Normal, in the order of LayoutContainer's children.
    std::array<engine::Weak<engine::Toggle>, 3> LayoutToggles;

    // --- The start overlay ---
    engine::Weak<engine::Node> Loading;
    engine::Weak<engine::HVLayoutGroup> LoadingGroup;
    engine::Weak<engine::Text> ReadyCountDown;
    engine::Weak<engine::Node> VideoLoadingBar;

    // --- The reference media's controls (the bars, the timeline, the buttons and their images) ---
    engine::Weak<engine::Node> TopMenuPanel;
    engine::Weak<engine::Node> CameraMenuPanel;  // the top bar's second row; shown and hidden with it
    engine::Weak<engine::Node> BottomMenuPanel;
    engine::Weak<engine::Text> _textTimeDuration;
    engine::Weak<engine::Button> PlayOrPauseBtn;
    engine::Weak<engine::Button> FullScreenBtn;
    engine::Weak<engine::Button> PrevBtn;
    engine::Weak<engine::Button> NextBtn;
    engine::Weak<engine::Button> MuteBtn;
    engine::Weak<engine::Slider> TimeSlider;
    engine::Weak<engine::Slider> StartSlider;
    engine::Weak<engine::Slider> EndSlider;
    engine::Weak<engine::Node> PlaySprite;
    engine::Weak<engine::Node> PauseSprite;
    engine::Weak<engine::Node> MuteOnSprite;
    engine::Weak<engine::Node> MuteOffSprite;
    engine::Weak<engine::Node> FullScreenSprite;
    engine::Weak<engine::Node> ExitFullScreenSprite;
    engine::Weak<engine::Text> MusicTitle;  // the music variant's title over the video area

    // --- The settings panel and its four option lists ---
    engine::Weak<engine::Node> SettingsPanel;
    engine::Weak<OptionSelectController> PlaybackSpeedOptionsSelect;
    engine::Weak<OptionSelectController> PlayOrderSelect;
    engine::Weak<OptionSelectController> RecordOrderSelect;
    engine::Weak<OptionSelectController> AlignAtSelect;
    engine::Weak<engine::Node> RTCCameraSelect;

    // --- Recording ---
    engine::Weak<engine::Node> RecordTypeContainer;
    // NoRecord, RecordScreen, RecordCamera, in the order of RecordTypeContainer's children.
    std::array<engine::Weak<engine::Toggle>, 3> RecordTypeToggles;
    engine::Weak<engine::Button> RecordBtn;
    engine::Weak<engine::Text> RecordText;
    engine::Weak<engine::Node> RecordSprite;
    engine::Weak<engine::Node> StopSprite;
    engine::Weak<engine::Node> FinishPanel;
    engine::Weak<engine::Node> FinishPanelShade;  // behind FinishPanel, over the rest of the screen
    engine::Weak<engine::Node> VideoSavingBar;    // in FinishPanel while the file is finished
    engine::Weak<engine::Node> FinishVideo;       // in FinishPanel once the file is ready
    engine::Weak<platform::VideoDisplay> RecordingImage;
    engine::Weak<engine::Slider> FinishSlider;
};

}  // namespace practice
