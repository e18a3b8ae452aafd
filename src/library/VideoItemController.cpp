/*
 * Fills one grid cell with a video's title, cover and length, and passes taps on the cover and the
 * menu buttons to the callbacks it was given. Init stores the video and callbacks; ShowCover comes
 * after it, because the length label reads from the stored video. Start wires the elements to
 * handlers that look the callbacks up when pressed, and Update turns the aspect that ShowCover
 * stores into a layout height.
 */
#include "library/VideoItemController.h"

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/CloneMap.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/Wait.h"
#include "library/LibraryTexts.h"
#include "media/DoubleClickable.h"
#include "ui/SecondToMins.h"

namespace library {

void VideoItemController::Init(service::Video video, VideoAction onClick, VideoAction onDelete, VideoAction onEdit,
                               VideoAction onMove) {
    _video = std::move(video);
    _onClick = std::move(onClick);
    _onDelete = std::move(onDelete);
    _onEdit = std::move(onEdit);
    _onMove = std::move(onMove);
    if (engine::Text* name = _name.Get())
        name->SetContent(_video.Title && !_video.Title->empty() ? *_video.Title : LibraryTexts::LocalVideo);
    if (engine::Node* title = TitleContainer.Get()) title->SetActive(true);
}

void VideoItemController::ShowCover(std::shared_ptr<engine::Texture> texture) {
    // A missing or zero-sized texture leaves the item as it was and does not reach the division
    // below.
    if (!texture || texture->Width() <= 0 || texture->Height() <= 0) return;
    _aspect = float(texture->Height()) / float(texture->Width());
    // No real width equals -1, so the next Update lays the picture out again even if the column's
    // width has not changed.
    _laidOutWidth = -1;
    if (engine::Image* image = Image.Get()) {
        image->SetColor(engine::Color::White());
        image->SetTexture(std::move(texture));
    }
    if (engine::Node* image = Image.Get() ? &Image.Get()->GetNode() : nullptr)
        if (engine::Node* placeholder = image->Find("Placeholder")) placeholder->SetActive(false);
    if (engine::Text* length = VideoLengthText.Get()) {
        length->SetContent(ui::SecondToMins::Format(_video.VideoLengthInSecond));
        if (engine::Node* label = length->GetNode().Parent()) label->SetActive(true);
    }
}

// A 1920 by 1080 cover has aspect 0.5625, so a width of 300 gives 168.75. With neither a cover nor
// a layout element the picture counts as square.
float VideoItemController::ImageHeightFor(float width) const {
    if (_aspect > 0) return width * _aspect;
    const engine::Image* image = Image.Get();
    const engine::LayoutElement* element = image ? image->GetNode().GetComponent<engine::LayoutElement>() : nullptr;
    return element ? element->PreferredHeight() : width;
}

void VideoItemController::ShowMenu() {
    // Without this stop the earlier timer could hide the menu too soon: after presses at 0 s and 2
    // s it must close at 5 s, not 3 s.
    _menuTask.Stop();
    _menuTask = StartTask(ShowMenuForAWhile());
}

engine::Task VideoItemController::ShowMenuForAWhile() {
    if (engine::Node* menu = Menu.Get()) menu->SetActive(true);
    co_await engine::Wait::RealSeconds(MenuSeconds);
    // Looked up again, since the menu may have been destroyed during the wait.
    if (engine::Node* menu = Menu.Get()) menu->SetActive(false);
}

void VideoItemController::Raise(const VideoAction& action) const {
    if (action) action(_video);
}

void VideoItemController::Start() {
    // The copy wires its own elements: the template's listeners would point at the template.
    if (media::DoubleClickable* touch = ImageTouch.Get()) {
        touch->OnClick.AddListener([self = engine::Weak<VideoItemController>(this)] {
            if (VideoItemController* item = self.Get()) item->Raise(item->_onClick);
        });
        touch->OnLongClick.AddListener(engine::Bind(this, &VideoItemController::ShowMenu));
    }
    // These are pointers to members, not copies of the callbacks, so a press uses what Init stored
    // last, even if Init ran after Start.
    const std::pair<engine::Weak<engine::Node>*, VideoAction VideoItemController::*> buttons[] = {
        {&Remove, &VideoItemController::_onDelete},
        {&Edit, &VideoItemController::_onEdit},
        {&Move, &VideoItemController::_onMove},
    };
    for (const auto& [node, action] : buttons) {
        engine::Node* target = node->Get();
        engine::Button* button = target ? target->GetComponent<engine::Button>() : nullptr;
        if (!button) continue;
        button->OnClick.AddListener([self = engine::Weak<VideoItemController>(this), action = action] {
            if (VideoItemController* item = self.Get()) item->Raise(item->*action);
        });
    }
}

void VideoItemController::Update() {
    // The cover keeps its aspect whatever width the column gives it (a turned or resized window).
    if (_aspect <= 0) return;
    engine::Image* image = Image.Get();
    if (!image) return;
    const float width = GetNode().Width();
    // The height is set once per width, so frames without a resize leave the layout alone.
    if (width <= 0 || width == _laidOutWidth) return;
    _laidOutWidth = width;
    if (auto* element = image->GetNode().GetComponent<engine::LayoutElement>()) element->SetPreferredHeight(width * _aspect);
}

void VideoItemController::OnDestroy() { _menuTask.Stop(); }

// A copied item's references point at the template's elements until this runs. A new element field
// needs its own line here, or the copy would change the template instead.
void VideoItemController::RemapReferences(const engine::CloneMap& map) {
    map.Remap(Image);
    map.Remap(ImageTouch);
    map.Remap(VideoLengthText);
    map.Remap(Menu);
    map.Remap(Remove);
    map.Remap(Edit);
    map.Remap(Move);
    map.Remap(TitleContainer);
    map.Remap(_name);
}

}  // namespace library
