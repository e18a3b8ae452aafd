/*
 * Takes the home list from a chosen category to finished rows. BindVideo uses the cached list or,
 * without one, goes through Fetch, as a pull does by way of Refresh. A list that arrives is handed
 * to BindVideos, which starts BuildRows; that task fills the cards over several frames, reusing
 * rows that exist, and then hides the loading overlay. Because answers come late, they are
 * compared with the current category before they touch the screen. The weak references have to be
 * set before Awake, which binds the first category at once.
 */
#include "catalogue/HomeController.h"

#include <chrono>
#include <utility>

#include "catalogue/CardPicture.h"
#include "catalogue/CatalogueNames.h"
#include "catalogue/RowCulling.h"
#include "catalogue/ScrollRectEx.h"
#include "catalogue/UIRefreshControl.h"
#include "catalogue/VideoCardBinder.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "service/Store.h"
#include "service/web/CacheStore.h"
#include "service/web/CacheType.h"
#include "service/web/ServiceEndpoints.h"
#include "shell/ClickSound.h"

namespace catalogue {

namespace N = CatalogueNames;

namespace {

using Clock = std::chrono::steady_clock;
// Rows are built until this much of a frame has gone, then the rest waits for the next frame.
constexpr auto FrameBudget = std::chrono::milliseconds(6);

}  // namespace

void HomeController::Awake() {
    // The colours go to the binder before the first BindVideo, since a cached list starts binding
    // cards straight away.
    if (VideoCardBinder* binder = Binder.Get()) {
        binder->Liked = Liked;
        binder->Collected = Collected;
        binder->Normal = Normal;
    }
    // BindVideo turns the overlay on only when it has to ask the service; this covers the first
    // build from a cached list too.
    if (engine::Node* loading = Loading.Get()) loading->SetActive(true);
    BindVideo(Hot);
    if (catalogue::UIRefreshControl* refresh = UIRefreshControl.Get())
        refresh->OnRefresh.AddListener(engine::Bind(this, &HomeController::Refresh));
}

void HomeController::PlayClickSound() { shell::ClickSound::Play(); }

void HomeController::RefereshPage() { engine::Log::Info("RefereshPage"); }

std::string HomeController::CacheKeyOf(const std::string& name) {
    return service::CacheKey(service::CacheType::HomeVideo, name);
}

// Without a user, or with an empty id, the address is made for "test". Any name other than Hot
// gets the latest order.
std::string HomeController::UrlOf(const std::string& name) {
    std::shared_ptr<service::User> user = service::Store::GetUser();
    const std::string userId = user && user->Id && !user->Id->empty() ? *user->Id : "test";
    return service::Endpoints::UserVideos(userId, name == Hot ? service::OrderType::Index : service::OrderType::Latest);
}

// The category is recorded before the request starts, because Fetch's answer and FetchFailed are
// checked against it.
void HomeController::BindVideo(const std::string& name) {
    if (_currentCategory && *_currentCategory == name) return;
    _currentCategory = name;
    SetActiveCategory(name);
    auto cached = service::CacheStore::Get<std::vector<service::Video>>(CacheKeyOf(name));
    if (cached && !cached->empty()) {
        BindVideos(cached);
        return;
    }
    if (engine::Node* loading = Loading.Get()) loading->SetActive(true);
    if (engine::Node* empty = EmptyImage.Get()) empty->SetActive(false);
    RunTask(Fetch(name, false));
}

void HomeController::Refresh() {
    if (!_currentCategory) {
        // No Fetch will run to end the indicator, so it is ended here.
        if (catalogue::UIRefreshControl* refresh = UIRefreshControl.Get()) refresh->EndRefreshing();
        return;
    }
    RunTask(Fetch(*_currentCategory, true));
}

// `name` is taken by value because the coroutine outlives the call: Refresh passes the current
// category, which may change while the request is on its way.
engine::Task HomeController::Fetch(std::string name, bool refreshing) {
    bool answered = false;
    // The task is made before it is awaited: g++ 12 mishandles temporaries inside a co_await.
    engine::Task get = service::CacheStore::Get<std::vector<service::Video>>(
        CacheKeyOf(name), UrlOf(name),
        [this, name, &answered](std::shared_ptr<std::vector<service::Video>> videos) {
            // Set before the category is compared, so an answer for a category since left still
            // counts as an answer and not as a failure.
            answered = true;
            // A list that arrives after the user chose the other category is only kept in the
            // cache; the cards show the category that is chosen.
            if (CurrentCategory() == name) BindVideos(std::move(videos));
        },
        service::RefreshType::OnlyRefresh);
    co_await std::move(get);
    // The cache has shown the failure as a toast; the indicator must not spin on for ever.
    if (refreshing)
        if (catalogue::UIRefreshControl* refresh = UIRefreshControl.Get()) refresh->EndRefreshing();
    // The callback not having run is the only sign of failure used here.
    if (!answered) FetchFailed(name);
}

void HomeController::FetchFailed(const std::string& name) {
    // The category now chosen decides about the overlay and the empty state, so a late failure of
    // another one must not touch them.
    if (CurrentCategory() != name) return;
    // Nothing hides the cards now: a pull tries again.
    if (engine::Node* loading = Loading.Get()) loading->SetActive(false);
    ShowEmptyIfNoCards(OfflineText);
}

// Works both ways: with cards present it also takes away an empty state shown earlier. The caption
// is changed only when it is about to be seen.
void HomeController::ShowEmptyIfNoCards(const char* text) {
    engine::Node* empty = EmptyImage.Get();
    if (!empty) return;
    const bool none = CardRows() == 0;
    if (none)
        if (engine::Text* caption = EmptyText.Get()) caption->SetContent(text);
    empty->SetActive(none);
}

// Counts all children after the header, the strip included: header, one card and strip give 2. The
// test for more than one child also keeps an empty container from wrapping the unsigned
// subtraction.
std::size_t HomeController::CardRows() const {
    engine::Node* container = SearchContainer.Get();
    return container && container->ChildCount() > 1 ? container->ChildCount() - 1 : 0;
}

// The chosen button is found by comparing its caption with `name`, so the captions in the bar must
// equal Hot and Latest exactly.
void HomeController::SetActiveCategory(const std::string& name) {
    engine::Node* bar = CategoryContainer.Get();
    if (!bar) return;
    for (std::size_t i = 0; i < bar->ChildCount(); ++i) {
        engine::Node* child = bar->Child(i);
        auto* text = child->GetComponentInChildren<engine::Text>(true);
        engine::Node* mark = child->Find(N::CategoryImage);
        if (!mark) continue;
        auto* image = mark->GetComponent<engine::Image>();
        if (!image) continue;
        engine::Color color = image->GetColor();
        color.a = text && text->Content() == name ? 1.0f : 0.0f;
        image->SetColor(color);
    }
}

bool HomeController::Binding() const { return !_built; }

void HomeController::BindVideos(std::shared_ptr<std::vector<service::Video>> videos) {
    if (!videos) return;
    // Kept so that RebindForUser can fill the cards again without a request.
    _shown = videos;
    // Cleared before the task starts, so a build that finishes quickly is not marked unfinished
    // afterwards.
    _built = false;
    _building = StartTask(BuildRows(std::move(videos)));
}

void HomeController::RebindForUser() {
    if (_shown) BindVideos(_shown);
}

// Holding the list by value keeps it alive across the frames the build is spread over.
engine::Task HomeController::BuildRows(std::shared_ptr<std::vector<service::Video>> videos) {
    std::vector<std::shared_ptr<service::Video>> landscape;
    std::vector<std::shared_ptr<service::Video>> portrait;
    for (service::Video& video : *videos) {
        // Each card shares the cached list, so a like counted on a card shows on the next read.
        std::shared_ptr<service::Video> shared(videos, &video);
        // A video of any other width gets no row and no place in the strip.
        if (video.Width == 1280) landscape.push_back(std::move(shared));
        else if (video.Width == 720) portrait.push_back(std::move(shared));
    }
    // Read once and held for the whole build, so each card is bound for the same user and the raw
    // pointer given to the binder stays valid over the waits.
    std::shared_ptr<service::User> user = service::Store::GetUser();
    auto frameStart = Clock::now();
    for (std::size_t i = 0; i < landscape.size(); ++i) {
        // Looked up again on each pass, since the nodes may have gone while the task waited for a
        // frame.
        engine::Node* container = SearchContainer.Get();
        engine::Node* cardTemplate = SearchItem.Get();
        VideoCardBinder* binder = Binder.Get();
        if (!container || !cardTemplate || !binder) break;
        // Leaves child 2 to the strip: cards 0, 1 and 2 go to children 1, 3 and 4.
        const std::size_t index = i == 0 ? 1 : i + 2;
        engine::Node* card = container->Child(index);
        if (!card) {
            card = &engine::Instantiate(*cardTemplate, container);
            // Filled in now, shown once the list finds it near the shown part.
            RowCulling::Cull(*card);
            card->SetActive(true);
        }
        binder->Bind(*card, landscape[i], user.get());
        // Has to follow the first card directly. New rows are appended, so the strip becomes child
        // 2 only if it is made before the second card.
        if (i == 0) BindStrip(*container, portrait);
        // Checked after a card is bound, so even a slow frame gets at least one card done.
        if (Clock::now() - frameStart > FrameBudget) {
            co_await engine::Wait::NextFrame();
            frameStart = Clock::now();
        }
    }
    _built = true;
    ShowEmptyIfNoCards(NothingText);
    engine::Task hide = HideLoading();
    co_await std::move(hide);
}

void HomeController::BindStrip(engine::Node& container, const std::vector<std::shared_ptr<service::Video>>& portrait) {
    engine::Node* panelTemplate = ShortPanelTemplate.Get();
    engine::Node* itemTemplate = ShortImageTemplate.Get();
    VideoCardBinder* binder = Binder.Get();
    if (!panelTemplate || !itemTemplate || !binder) return;
    // Child 2 exists from an earlier build, if there was one, and is then filled again.
    engine::Node* strip = container.ChildCount() > 2 ? container.Child(2) : nullptr;
    if (!strip) {
        strip = &engine::Instantiate(*panelTemplate, &container);
        RowCulling::Cull(*strip);
        strip->SetActive(true);
    }
    engine::Node* content = strip->Find(N::StripContent);
    if (!content) return;
    for (std::size_t j = 0; j < portrait.size(); ++j) {
        engine::Node* item = content->Child(j);
        if (!item) {
            item = &engine::Instantiate(*itemTemplate, content);
            item->SetActive(true);
        }
        engine::Node* image = item->Find(N::ShortImage);
        if (!image) continue;
        if (auto* picture = image->GetComponent<CardPicture>()) picture->Want(portrait[j]->ImageUrl.value_or(""));
        if (engine::Node* title = item->Find(N::ShortTitle))
            title->Get<engine::Text>().SetContent(portrait[j]->Title.value_or(""));
        auto& button = image->Get<engine::Button>();
        // Items are reused, so without this a tap after a second bind would also open the earlier
        // video.
        button.OnClick.RemoveAllListeners();
        button.OnClick.AddListener(engine::Bind(binder, &VideoCardBinder::OpenVideo, portrait[j]));
    }
    // Tells the strip which outer list it sits in, so drags that do not fit the strip can go
    // there.
    if (engine::Node* viewport = strip->Find(N::StripScroll))
        if (auto* nested = viewport->GetComponent<ScrollRectEx>())
            if (engine::ScrollView* outer = Scroll.Get()) nested->Init(*outer);
}

// Waits 0.3 seconds of real time, and reads the overlay's reference only afterwards because the
// node may be gone by then.
engine::Task HomeController::HideLoading() {
    co_await engine::Wait::RealSeconds(0.3);
    if (engine::Node* loading = Loading.Get())
        if (loading->ActiveSelf()) loading->SetActive(false);
}

}  // namespace catalogue
