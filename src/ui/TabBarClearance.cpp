/*
 * Enlarges a layout box's bottom padding by the tab bar's height, keeping the other sides.
 */
#include "ui/TabBarClearance.h"

#include "engine/Assert.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Node.h"
#include "ui/Theme.h"

namespace ui {

void ClearTabBar(engine::Node& column) {
    auto* box = column.GetComponent<engine::HVLayoutGroup>();
    ENGINE_ASSERT(box, "ClearTabBar: give it a kit column or a scroll list's Content, which place their rows");
    engine::Padding padding = box->GetPadding();
    // Adds to the present value, so call it once per column.
    padding.bottom += Size::TabBar;
    box->SetPadding(padding);
}

}  // namespace ui
