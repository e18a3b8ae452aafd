#pragma once
// The two kinds of scrolling list the catalogue screens are built from. The vertical card list
// scrolls with the list screens' own scroll view (media::MyScrollView, whose drag flag the pull to
// refresh reads) and carries the refresh indicator above its first row, the UIRefreshControl, the
// loading overlay and the empty state. The sideways strip puts its ScrollRectEx before its scroll
// view on the same element, so each drag step is handled once, by whichever list it fits.

#include <string>

#include "ui/Containers.h"

namespace engine {
class Node;
class ScrollView;
class Text;
}  // namespace engine

namespace media {
class MyScrollView;
}

namespace catalogue {

class ScrollRectEx;
class UIRefreshControl;

class CatalogueList {
public:
    struct Cards {
        engine::Node& Viewport;
        engine::Node& Content;
        media::MyScrollView& Scroll;
        UIRefreshControl& Refresh;
        engine::Node& Loading;
        engine::Node& Empty;
        engine::Text& EmptyText;
    };
    struct Strip {
        engine::Node& Viewport;
        engine::Node& Content;
        engine::ScrollView& Scroll;
        ScrollRectEx& Nested;
    };

    // The vertical list `name` with its content column `contentName` under `parent`. The empty
    // state shows `emptyText`; the last rows clear the tab bar.
    static Cards MakeCards(engine::Node& parent, std::string name, std::string contentName, ui::Box box,
                           std::string emptyText);
    static Strip MakeStrip(engine::Node& parent, std::string name, std::string contentName, ui::Box box);
};

}  // namespace catalogue
