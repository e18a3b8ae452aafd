#pragma once
// What the remote-camera panel may do with a practice screen's third picture: the slot beside the
// live camera that shows either the delayed picture or a remote camera's. The screen decides how
// it lays itself out for each (the music screen keeps its layout); the panel only says which.

#include "engine/Weak.h"
#include "practice/PracticeTypes.h"

namespace engine {
class Node;
}

namespace practice {

class ThirdPicture {
public:
    // The image element a remote camera's pictures are drawn into.
    virtual engine::Weak<engine::Node> ThirdPictureSlot() const = 0;
    // What the slot shows now.
    virtual practice::ThridVideoType ThirdPictureSource() const = 0;
    // A remote camera's picture has arrived in the slot: the screen lays itself out for it.
    virtual void ShowRemotePicture() = 0;
    // Gives the slot back to the delayed picture and starts it; false, with nothing changed, when
    // the slot shows the delayed picture already.
    virtual bool ShowDelayedPicture() = 0;

protected:
    ~ThirdPicture() = default;
};

}  // namespace practice
