#pragma once
// The hidden templates the catalogue lists copy their rows from: the landscape video card of both
// lists ("SearchItem"), and on the home screen the strip of short portrait videos
// ("ShortPanelTemplate") and one of its items ("ShortImageTemplate"). The node names are the
// paths the card binder and the home screen fill (CatalogueNames).

namespace engine {
class Node;
}

namespace catalogue {

class VideoCardTemplate {
public:
    // The card: the cover with the length over its corner, the title, and a dark bar with the
    // creator's picture and name and the like, favourite and comment counts.
    static engine::Node& Card(engine::Node& parent);
    // The strip: a heading over a row of items that scrolls sideways, sharing drags with the list
    // it is in (ScrollRectEx).
    static engine::Node& ShortPanel(engine::Node& parent);
    // One portrait cover with its title over its foot.
    static engine::Node& ShortImage(engine::Node& parent);

    // The cover's height for the card's width (16:9 inside the card's padding).
    static constexpr float CoverHeight = 184;
    static constexpr float TitleHeight = 24;
    // Padding, cover, title and the bar, with the gaps between them.
    static constexpr float CardHeight = 12 + CoverHeight + 8 + TitleHeight + 8 + 44 + 12;
    static constexpr float ShortWidth = 120;
    static constexpr float ShortTitleHeight = 24;
    static constexpr float ShortHeight = 213 + ShortTitleHeight;
    static constexpr float PanelHeight = 4 + TitleHeight + 8 + ShortHeight + 4;
};

}  // namespace catalogue
