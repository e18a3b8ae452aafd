#pragma once
// The home screen "Home": a list of workout video cards of one category ("最热" or "最新") with a
// strip of short portrait videos after the first card, the category bar, pull to refresh and a
// loading indicator. A cached list is shown at once without a request; the service is asked when
// nothing (or an empty list) is cached and on a pull, and offline with nothing to show the empty
// state says so and a pull tries again.
//
// Rows of SearchContainer: child 0 is the layout's header, the first landscape card is child 1,
// the strip child 2, and landscape card i (i >= 1) child i + 2. Rows are built within a few
// milliseconds of each frame, and only the rows near the shown part have their insides active
// (RowCulling), so binding or scrolling a long list never holds a frame up.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/TaskHandle.h"
#include "service/Video.h"

namespace engine {
class Node;
class ScrollView;
class Text;
}  // namespace engine

namespace catalogue {

class UIRefreshControl;
class VideoCardBinder;

class HomeController : public engine::Behaviour {
public:
    // Set where the layout makes them.
    engine::Weak<engine::Node> SearchItem;
    engine::Weak<engine::Node> SearchContainer;
    engine::Weak<engine::Node> CategoryContainer;
    engine::Color Liked = engine::Color::Rgb(255, 59, 48);
    engine::Color Collected = engine::Color::Rgb(255, 235, 4);
    engine::Color Normal = engine::Color::White();
    engine::Weak<engine::Node> ShortPanelTemplate;
    engine::Weak<engine::Node> ShortImageTemplate;
    engine::Weak<engine::Node> Loading;
    engine::Weak<engine::Node> EmptyImage;
    engine::Weak<engine::Text> EmptyText;
    engine::Weak<catalogue::UIRefreshControl> UIRefreshControl;
    engine::Weak<engine::ScrollView> Scroll;
    engine::Weak<VideoCardBinder> Binder;

    static constexpr const char* Hot = "最热";
    static constexpr const char* Latest = "最新";
    static constexpr const char* NothingText = "暂无课程，下拉刷新";
    static constexpr const char* OfflineText = "暂时连不上服务，下拉重试";

    void Awake() override;

    // Shows the category `name` (a button of the bar calls it with its caption). The category
    // already shown: nothing happens.
    void BindVideo(const std::string& name);
    void PlayClickSound();
    void RefereshPage();
    // The tab chosen again: the cards show the signed-in user's likes and favourites as of now.
    void RebindForUser();

    const std::string& CurrentCategory() const { return _currentCategory ? *_currentCategory : _none; }
    // Whether rows are still being built for the last list.
    bool Binding() const;
    // The cache key and the list address of a category, for the signed-in user or "test".
    static std::string CacheKeyOf(const std::string& name);
    static std::string UrlOf(const std::string& name);

    std::string TypeName() const override { return "HomeController"; }

private:
    void Refresh();
    engine::Task Fetch(std::string name, bool refreshing);
    void BindVideos(std::shared_ptr<std::vector<service::Video>> videos);
    engine::Task BuildRows(std::shared_ptr<std::vector<service::Video>> videos);
    void BindStrip(engine::Node& container, const std::vector<std::shared_ptr<service::Video>>& portrait);
    void SetActiveCategory(const std::string& name);
    void FetchFailed(const std::string& name);
    void ShowEmptyIfNoCards(const char* text);
    engine::Task HideLoading();
    std::size_t CardRows() const;

    std::optional<std::string> _currentCategory;
    std::shared_ptr<std::vector<service::Video>> _shown;
    engine::TaskHandle _building;
    bool _built = true;
    std::string _none;
};

}  // namespace catalogue
