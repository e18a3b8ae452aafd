#pragma once
// The category browser "Search": a bar with the catalogue's first five categories, a panel with
// all of them ("CategorySelectPanel"), and the chosen category's cards (as on the home screen)
// with pull to refresh, a loading indicator and an empty-list picture, all through the response
// cache. Card i is child i + 1 of SearchContainer (child 0 is the header); cards of an earlier,
// longer list are removed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/TaskHandle.h"
#include "service/Category.h"
#include "service/Video.h"

namespace engine {
class Node;
class Text;
}  // namespace engine

namespace catalogue {

class UIRefreshControl;
class VideoCardBinder;

class SearchController : public engine::Behaviour {
public:
    // Set where the layout makes them.
    engine::Weak<engine::Node> categoryItem;
    engine::Weak<engine::Node> CategoryContainer;
    engine::Weak<engine::Node> CategoryTemplate;
    engine::Weak<engine::Node> MoreCategoryContainer;
    engine::Weak<engine::Node> SearchItem;
    engine::Weak<engine::Node> SearchContainer;
    engine::Weak<engine::Node> Loading;
    engine::Weak<engine::Node> EmptyImage;
    engine::Weak<engine::Text> EmptyText;
    engine::Weak<catalogue::UIRefreshControl> UIRefreshControl;
    engine::Color Liked = engine::Color::Rgb(255, 59, 48);
    engine::Color Collected = engine::Color::Rgb(255, 235, 4);
    engine::Color Normal = engine::Color::White();
    engine::Weak<VideoCardBinder> Binder;

    static constexpr std::size_t BarCategories = 5;
    static constexpr const char* NoVideosText = "这个分类还没有课程";
    static constexpr const char* OfflineText = "暂时连不上服务，下拉重试";

    void Awake() override;

    // The panel of all categories (the bar's "more" button, and its close button).
    void ShowMoreCategories();
    void HideMoreCategories();
    // The tab chosen again: the cards show the signed-in user's likes and favourites as of now.
    void RebindForUser();

    // The category whose list is shown; none before the categories arrived.
    const std::optional<service::Category>& SelectedCategory() const { return _selectedCategory; }
    bool Binding() const { return !_built; }
    std::string TypeName() const override { return "SearchController"; }

private:
    engine::Task FetchCategories(bool refreshing);
    void BindCategories(std::shared_ptr<std::vector<service::Category>> categories);
    void BarTapped(service::Category category);
    void PanelTapped(service::Category category);
    void Choose(service::Category category);
    void Refresh();
    engine::Task FetchVideos(service::Category category, bool refreshing);
    void BindList(std::shared_ptr<std::vector<service::Video>> videos);
    engine::Task BuildRows(std::shared_ptr<std::vector<service::Video>> videos);
    void SetActiveCategory(const std::string& name);
    void ShowEmpty(bool show, const char* text);
    engine::Task HideLoading();
    bool IsSelected(const service::Category& category) const;

    std::optional<service::Category> _selectedCategory;
    bool _categoriesBound = false;
    engine::TaskHandle _building;
    bool _built = true;
};

}  // namespace catalogue
