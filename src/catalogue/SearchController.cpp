/*
 * Runs the category browser from the first request to the finished cards. Awake starts
 * FetchCategories, whose answer lets BindCategories make the buttons and choose the first
 * category. Choose records the selection, then binds the cached list or starts FetchVideos; both
 * ways meet in BindList, which leaves the filling of cards to BuildRows, spread over frames.
 * _selectedCategory ties the steps together: an answer for a category no longer selected does not
 * reach the cards. The loading overlay comes off when rows are built, when a request goes
 * unanswered or when there are no categories.
 */
#include "catalogue/SearchController.h"

#include <chrono>
#include <utility>

#include "catalogue/CatalogueNames.h"
#include "catalogue/RowCulling.h"
#include "catalogue/UIRefreshControl.h"
#include "catalogue/VideoCardBinder.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LayoutPass.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "service/Store.h"
#include "service/web/CacheStore.h"
#include "service/web/CacheType.h"
#include "service/web/ServiceEndpoints.h"
#include "shell/ClickSound.h"
#include "ui/CleanChild.h"

namespace catalogue {

namespace N = CatalogueNames;

namespace {

using Clock = std::chrono::steady_clock;
// Rows are built until this much of a frame has gone, then the rest waits for the next frame.
constexpr auto FrameBudget = std::chrono::milliseconds(6);

std::string KeyOf(const service::Category& category) {
    // FetchVideos stores under this key, and Choose and RebindForUser read with it. They must keep
    // sharing it, or the reads would miss the stored lists.
    return service::CacheKey(service::CacheType::CategoryVideo, category.Id.value_or(""));
}

}  // namespace

void SearchController::Awake() {
    // The binder gets its colours before the first request starts, so the first cards bound
    // already use them.
    if (VideoCardBinder* binder = Binder.Get()) {
        binder->Liked = Liked;
        binder->Collected = Collected;
        binder->Normal = Normal;
    }
    if (engine::Node* loading = Loading.Get()) loading->SetActive(true);
    RunTask(FetchCategories(false));
    if (catalogue::UIRefreshControl* refresh = UIRefreshControl.Get())
        refresh->OnRefresh.AddListener(engine::Bind(this, &SearchController::Refresh));
}

engine::Task SearchController::FetchCategories(bool refreshing) {
    // Set by the callback and read after the await. If the callback never ran, the request counts
    // as offline.
    bool answered = false;
    // The task is made before it is awaited: g++ 12 mishandles temporaries inside a co_await.
    engine::Task get = service::CacheStore::Get<std::vector<service::Category>>(
        service::CacheKey(service::CacheType::Category), service::Endpoints::Categories(),
        [this, &answered](std::shared_ptr<std::vector<service::Category>> categories) {
            answered = true;
            BindCategories(std::move(categories));
        },
        service::RefreshType::GetAndRefresh);
    co_await std::move(get);
    if (refreshing)
        if (catalogue::UIRefreshControl* refresh = UIRefreshControl.Get()) refresh->EndRefreshing();
    if (!answered) {
        // Offline on a first visit: nothing to browse yet, and a pull asks again.
        if (engine::Node* loading = Loading.Get()) loading->SetActive(false);
        ShowEmpty(true, OfflineText);
    }
}

void SearchController::BindCategories(std::shared_ptr<std::vector<service::Category>> categories) {
    // Only the first list is bound. A later answer would otherwise add every button a second time
    // and throw the user back to the first category.
    if (_categoriesBound || !categories) return;
    _categoriesBound = true;
    engine::Node* bar = CategoryContainer.Get();
    engine::Node* barTemplate = categoryItem.Get();
    engine::Node* panel = MoreCategoryContainer.Get();
    engine::Node* panelTemplate = CategoryTemplate.Get();
    for (std::size_t i = 0; i < categories->size(); ++i) {
        const service::Category& category = (*categories)[i];
        // The bar takes the first BarCategories entries and the panel takes all of them: with 8
        // categories the bar gets indexes 0 to 4 and the panel 0 to 7.
        if (i < BarCategories && bar && barTemplate) {
            engine::Node& button = engine::Instantiate(*barTemplate, bar);
            button.SetName(category.Name.value_or(""));
            button.SetActive(true);
            if (engine::Node* text = button.Find(N::CategoryText)) text->Get<engine::Text>().SetContent(category.Name.value_or(""));
            button.Get<engine::Button>().OnClick.AddListener(engine::Bind(this, &SearchController::BarTapped, category));
        }
        if (panel && panelTemplate) {
            engine::Node& button = engine::Instantiate(*panelTemplate, panel);
            button.SetName(category.Name.value_or(""));
            button.SetActive(true);
            if (engine::Node* text = button.Find(N::CategoryText)) text->Get<engine::Text>().SetContent(category.Name.value_or(""));
            button.Get<engine::Button>().OnClick.AddListener(engine::Bind(this, &SearchController::PanelTapped, category));
        }
    }
    // Without a category Choose is not called, so no later step would take the loading overlay
    // away; it has to happen here.
    if (categories->empty()) {
        if (engine::Node* loading = Loading.Get()) loading->SetActive(false);
        ShowEmpty(true, NoVideosText);
        return;
    }
    Choose(categories->front());
}

void SearchController::BarTapped(service::Category category) {
    shell::ClickSound::Play();
    Choose(std::move(category));
}

void SearchController::PanelTapped(service::Category category) {
    HideMoreCategories();
    Choose(std::move(category));
}

void SearchController::ShowMoreCategories() {
    shell::ClickSound::Play();
    // The panel is found by name below this component's node, so it must stay under the canvas
    // that carries the controller and keep its name.
    if (engine::Node* panel = GetNode().FindDescendant(N::CategorySelectPanel)) panel->SetActive(true);
}

void SearchController::HideMoreCategories() {
    if (engine::Node* panel = GetNode().FindDescendant(N::CategorySelectPanel)) panel->SetActive(false);
}

void SearchController::RebindForUser() {
    if (!_selectedCategory) return;
    // The list in memory is the one the cards were bound from (with any counts changed since).
    if (auto shown = service::CacheStore::Get<std::vector<service::Video>>(KeyOf(*_selectedCategory))) BindList(shown);
}

bool SearchController::IsSelected(const service::Category& category) const {
    // Compares ids, not names, and is false until a first category has been chosen.
    return _selectedCategory && service::SameId(_selectedCategory->Id, category.Id);
}

void SearchController::Choose(service::Category category) {
    // The selection is recorded before any request starts, because the answer is checked against
    // it. It is a copy, as `category` is moved into the task below.
    _selectedCategory = category;
    SetActiveCategory(category.Name.value_or(""));
    auto cached = service::CacheStore::Get<std::vector<service::Video>>(KeyOf(category));
    // A cached list that is empty is not trusted as final: the category is asked for again, since
    // it may have gained videos.
    if (cached && !cached->empty()) {
        BindList(cached);
        return;
    }
    if (engine::Node* loading = Loading.Get()) loading->SetActive(true);
    RunTask(FetchVideos(std::move(category), false));
}

// Each way through must end the pull, or its indicator would stay. The two fetches do so
// themselves when called with true; with categories bound but none to choose, there is nothing to
// fetch and it ends here.
void SearchController::Refresh() {
    if (_selectedCategory) {
        RunTask(FetchVideos(*_selectedCategory, true));
        return;
    }
    if (!_categoriesBound) {
        RunTask(FetchCategories(true));
        return;
    }
    if (catalogue::UIRefreshControl* refresh = UIRefreshControl.Get()) refresh->EndRefreshing();
}

// `category` is taken by value so the task keeps its own copy while it waits, even if another one
// is chosen meanwhile.
engine::Task SearchController::FetchVideos(service::Category category, bool refreshing) {
    bool answered = false;
    engine::Task get = service::CacheStore::Get<std::vector<service::Video>>(
        KeyOf(category), service::Endpoints::CategoryVideos(category.Id.value_or("")),
        [this, category, &answered](std::shared_ptr<std::vector<service::Video>> videos) {
            answered = true;
            // A list that arrives after another category was chosen is only kept in the cache.
            if (IsSelected(category)) BindList(std::move(videos));
        },
        service::RefreshType::OnlyRefresh);
    co_await std::move(get);
    if (refreshing)
        if (catalogue::UIRefreshControl* refresh = UIRefreshControl.Get()) refresh->EndRefreshing();
    // A failed request for a category the user has already left must not put its message over the
    // current list.
    if (!answered && IsSelected(category)) {
        // The earlier cards stay; with none, the empty state says why and a pull asks again.
        if (engine::Node* loading = Loading.Get()) loading->SetActive(false);
        engine::Node* container = SearchContainer.Get();
        // Child 0 is the header, so a count of 1 or less means there are no cards.
        if (container && container->ChildCount() <= 1) ShowEmpty(true, OfflineText);
    }
}

void SearchController::SetActiveCategory(const std::string& name) {
    engine::Node* bar = CategoryContainer.Get();
    if (!bar) return;
    for (std::size_t i = 0; i < bar->ChildCount(); ++i) {
        engine::Node* child = bar->Child(i);
        auto* text = child->GetComponentInChildren<engine::Text>(true);
        engine::Node* mark = child->Find(N::CategoryImage);
        auto* image = mark ? mark->GetComponent<engine::Image>() : nullptr;
        if (!image) continue;
        engine::Color color = image->GetColor();
        // Only the alpha changes, so the mark keeps its tint. A category chosen from the panel
        // that has no button in the bar leaves every mark there transparent.
        color.a = text && text->Content() == name ? 1.0f : 0.0f;
        image->SetColor(color);
    }
}

void SearchController::ShowEmpty(bool show, const char* text) {
    if (engine::Node* empty = EmptyImage.Get()) {
        // The caption is replaced only when the picture is shown; hiding passes a text too, which
        // is ignored.
        if (show)
            if (engine::Text* caption = EmptyText.Get()) caption->SetContent(text);
        empty->SetActive(show);
    }
}

// Existing cards are reused and only the surplus is removed. Going from 12 videos to 3 keeps 3 + 1
// children, the header and the cards at 1 to 3, which BuildRows then fills again.
void SearchController::BindList(std::shared_ptr<std::vector<service::Video>> videos) {
    if (!videos) return;
    ShowEmpty(videos->empty(), NoVideosText);
    // Cards of an earlier, longer list go at once, so none of them stays behind the new list.
    if (engine::Node* container = SearchContainer.Get())
        ui::CleanChild(*container, [](engine::Node* child) { engine::DestroyImmediate(child); },
                       static_cast<int>(videos->size() + 1));
    // Cleared before the task starts, so Binding() is already true while the first rows are being
    // made.
    _built = false;
    _building = StartTask(BuildRows(std::move(videos)));
}

engine::Task SearchController::BuildRows(std::shared_ptr<std::vector<service::Video>> videos) {
    // Held for the whole task, which keeps the plain pointer given to the binder valid across
    // frames and binds all rows for the same user.
    std::shared_ptr<service::User> user = service::Store::GetUser();
    auto frameStart = Clock::now();
    for (std::size_t i = 0; i < videos->size(); ++i) {
        engine::Node* container = SearchContainer.Get();
        engine::Node* cardTemplate = SearchItem.Get();
        VideoCardBinder* binder = Binder.Get();
        // Looked up again for each row, because the screen may have gone while the task waited for
        // a frame.
        if (!container || !cardTemplate || !binder) break;
        engine::Node* card = container->Child(i + 1);
        if (!card) {
            card = &engine::Instantiate(*cardTemplate, container);
            // Filled in now, shown once the list finds it near the shown part.
            RowCulling::Cull(*card);
            card->SetActive(true);
        }
        // Each card shares the cached list, so a like counted on a card shows on the next read.
        binder->Bind(*card, std::shared_ptr<service::Video>(videos, &(*videos)[i]), user.get());
        // Checked after a card is bound, so each frame completes at least one, however slow. With
        // cards of 2.5 ms the third reaches 7.5 ms and the rest waits.
        if (Clock::now() - frameStart > FrameBudget) {
            co_await engine::Wait::NextFrame();
            frameStart = Clock::now();
        }
    }
    if (engine::Node* container = SearchContainer.Get()) engine::LayoutPass::RebuildSubtree(*container);
    // Also reached with an empty list or after the break above, so Binding() does not stay true
    // and the overlay is still hidden.
    _built = true;
    engine::Task hide = HideLoading();
    co_await std::move(hide);
}

engine::Task SearchController::HideLoading() {
    co_await engine::Wait::RealSeconds(0.3);
    if (engine::Node* loading = Loading.Get())
        if (loading->ActiveSelf()) loading->SetActive(false);
}

}  // namespace catalogue
