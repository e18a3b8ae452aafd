#include "media/MyScrollView.h"

namespace media {

void MyScrollView::OnPointerEvent(engine::PointerEvent& event) {
    engine::ScrollView::OnPointerEvent(event);
    if (event.Kind == engine::PointerEventKind::BeginDrag) _isDragging = true;
    if (event.Kind == engine::PointerEventKind::EndDrag) _isDragging = false;
}

}  // namespace media
