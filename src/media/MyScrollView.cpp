/*
 * Lets the base list handle each drag step first, then updates the flag behind Dragging.
 */
#include "media/MyScrollView.h"

namespace media {

void MyScrollView::BeginDrag(const engine::PointerEvent& event) {
    engine::ScrollView::BeginDrag(event);
    _isDragging = true;
}

void MyScrollView::EndDrag(const engine::PointerEvent& event) {
    engine::ScrollView::EndDrag(event);
    _isDragging = false;
}

}  // namespace media
