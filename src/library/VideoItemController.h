#pragma once
// One cover of the video picker's grid: the cover picture with the video's length, the title under
// it, a tap that practises with the video and a long press that shows the item's menu (Remove,
// Edit, Move) for three seconds. The grid makes each item as a copy of one hidden template and
// hands it its video and what to do on each action.

#include <functional>
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Task.h"
#include "engine/TaskSlot.h"
#include "engine/Texture.h"
#include "engine/Weak.h"
#include "service/Video.h"

namespace engine {
class Image;
class Node;
class Text;
}  // namespace engine
namespace media {
class DoubleClickable;
}

namespace library {

class VideoItemController : public engine::Behaviour {
public:
    using VideoAction = std::function<void(const service::Video&)>;

    // How long a long press shows the menu, in real seconds.
    static constexpr double MenuSeconds = 3;

    // The template's elements, set where they are made and pointed at the copy's own after a copy.
    engine::Weak<engine::Image> Image;
    engine::Weak<media::DoubleClickable> ImageTouch;
    engine::Weak<engine::Text> VideoLengthText;
    engine::Weak<engine::Node> Menu;
    engine::Weak<engine::Node> Remove;
    engine::Weak<engine::Node> Edit;
    engine::Weak<engine::Node> Move;
    engine::Weak<engine::Node> TitleContainer;
    engine::Weak<engine::Text> _name;

    // Keeps the video and the actions; the title reads the video's Title, or "本地视频" without one.
    void Init(service::Video video, VideoAction onClick, VideoAction onDelete, VideoAction onEdit, VideoAction onMove);
    // Shows the cover and the length label ("mm:ss"), and keeps the cover's aspect from now on.
    void ShowCover(std::shared_ptr<engine::Texture> texture);
    // Shows the menu for MenuSeconds; a later long press starts another full display.
    void ShowMenu();

    const service::Video& GetVideo() const { return _video; }
    // The picture's height for a given width: the cover's aspect, or the template's before a cover.
    float ImageHeightFor(float width) const;

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    std::string TypeName() const override { return "VideoItemController"; }

private:
    engine::Task ShowMenuForAWhile();
    void Raise(const VideoAction& action) const;

    service::Video _video;
    VideoAction _onClick;
    VideoAction _onDelete;
    VideoAction _onEdit;
    VideoAction _onMove;
    // Height over width of the cover; 0 until one is shown.
    float _aspect = 0;
    float _laidOutWidth = -1;
    engine::TaskSlot _menuTask;
};

}  // namespace library
