/*
 * Fills the tabs of the user's own videos and subscriptions from the signed-in user's record in
 * the Store. Awake picks the tab from Store::MyVideoSelectTab; the two video tabs share
 * RenderVideos, while subscriptions fill a separate list. Each Show method marks its tab and
 * switches the panels, so whatever the previous tab left visible is corrected. Row taps put the
 * choice in the Store and open the next screen. Unsubscribing goes through a request, and the
 * record and the row change only after the service confirms it.
 */
#include "myvideos/MyVideoController.h"

#include <utility>

#include "catalogue/CardPicture.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "myvideos/MyVideoNames.h"
#include "service/Json.h"
#include "service/RequestBodies.h"
#include "service/Store.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "shell/Toast.h"
#include "ui/ListFromTemplate.h"
#include "ui/UserPicture.h"

namespace myvideos {

namespace N = MyVideoNames;
namespace Words = MyVideoTexts;
namespace Names = shell::ScreenNames;

namespace {

// Tolerates a reference that is unset or whose node is gone, so the panels can be switched without
// checks at each call.
void SetActive(const engine::Weak<engine::Node>& node, bool active) {
    if (engine::Node* n = node.Get()) n->SetActive(active);
}

// A row without a node at this path, or without a text on it, is left as it is.
void SetText(engine::Node& row, const char* path, const std::string& text) {
    if (engine::Node* node = row.Find(path))
        if (auto* shown = node->GetComponent<engine::Text>()) shown->SetContent(text);
}

}  // namespace

void MyVideoController::Awake() {
    switch (service::Store::MyVideoSelectTab) {
        case service::MyVideoSelectTab::MyCollected: ShowCollectedVideo(); break;
        case service::MyVideoSelectTab::MySubscription: ShowMySubscriptions(); break;
        // Catches the liked tab and every value not named above, so some tab is shown in each
        // case.
        default: ShowLikedVideo(); break;
    }
}

// Gives the display code a record it can read without a null check: signed out, the lists are
// empty and the empty panels appear. That blank record is new on each call and is not put in the
// Store, so code that changes the user must call Store::GetUser itself, as Unsubscribe does.
std::shared_ptr<service::User> MyVideoController::CurrentUser() {
    std::shared_ptr<service::User> user = service::Store::GetUser();
    return user ? user : std::make_shared<service::User>();
}

void MyVideoController::ShowLikedVideo() {
    SetActive(Loading, true);
    ShowActive(0);
    // The returned pointer lives until this statement ends, which keeps the list valid for the
    // whole of RenderVideos.
    RenderVideos(CurrentUser()->Liked);
    SetActive(Loading, false);
}

void MyVideoController::ShowCollectedVideo() {
    ShowActive(1);
    RenderVideos(CurrentUser()->MyFavorite);
}

// The index is the tab's child position under Tabs: 0 liked, 1 collected, 2 subscriptions.
// Reordering the tabs in the layout means changing the numbers the Show methods pass. With index
// 1, the mark of child 1 goes on and those of the other children go off.
void MyVideoController::ShowActive(int index) {
    _activeTab = index;
    engine::Node* tabs = Tabs.Get();
    if (!tabs) return;
    for (std::size_t i = 0; i < tabs->ChildCount(); ++i) {
        if (engine::Node* mark = tabs->Child(i)->Find(N::TabMark)) mark->SetActive(static_cast<int>(i) == index);
    }
}

// The panels are switched before the container check, so the empty picture is right even when no
// rows can be built.
void MyVideoController::RenderVideos(const std::vector<service::Video>& videos) {
    SetActive(UserList, false);
    SetActive(VideoList, true);
    SetActive(EmptySubscription, false);
    SetActive(EmptyImage, videos.empty());
    engine::Node* container = VideoContainer.Get();
    engine::Node* rowTemplate = VideoTemplate.Get();
    if (!container || !rowTemplate) return;
    ui::ListFromTemplate list(*container, *rowTemplate);
    list.Fill<service::Video>(videos, [this](engine::Node& row, const service::Video& video, std::size_t) {
        if (engine::Node* image = row.Find(N::VideoImage)) {
            if (auto* button = image->GetComponent<engine::Button>())
                button->OnClick.AddListener(engine::Bind(this, &MyVideoController::OpenVideo, video));
            // A cover that cannot be fetched leaves the placeholder.
            if (auto* cover = image->GetComponent<catalogue::CardPicture>()) cover->Want(video.ImageUrl.value_or(""));
        }
        SetText(row, N::VideoLikedCount, std::to_string(video.Liked));
        SetText(row, N::VideoTitle, video.Title.value_or(""));
    });
}

void MyVideoController::ShowMySubscriptions() {
    SetActive(Loading, true);
    ShowActive(2);
    SetActive(UserList, true);
    SetActive(VideoList, false);
    SetActive(EmptyImage, false);
    // Kept in a local so that the subscription list stays alive while Fill walks through it.
    const std::shared_ptr<service::User> user = CurrentUser();
    SetActive(EmptySubscription, user->MySubscriptions.empty());
    engine::Node* container = UserContainer.Get();
    engine::Node* rowTemplate = UserTemplate.Get();
    if (container && rowTemplate) {
        ui::ListFromTemplate list(*container, *rowTemplate);
        list.Fill<service::UserBasicInfo>(
            user->MySubscriptions, [this](engine::Node& row, const service::UserBasicInfo& creator, std::size_t) {
                if (auto* button = row.GetComponent<engine::Button>())
                    button->OnClick.AddListener(engine::Bind(this, &MyVideoController::OpenCreator, creator));
                if (engine::Node* picture = row.Find(N::UserImage))
                    if (auto* avatar = picture->GetComponent<ui::UserPicture>()) avatar->ShowUrl(creator.Image.value_or(""));
                SetText(row, N::UserName, creator.Name.value_or(""));
                if (engine::Node* unsubscribe = row.Find(N::Unsubscribe))
                    if (auto* button = unsubscribe->GetComponent<engine::Button>())
                        button->OnClick.AddListener(
                            engine::Bind(this, &MyVideoController::Unsubscribe, creator, engine::Weak<engine::Node>(&row)));
            });
    }
    // Outside the check above, so the loading panel also goes away when the container or the
    // template is missing.
    SetActive(Loading, false);
}

void MyVideoController::OpenVideo(service::Video video) {
    shell::ClickSound::Play();
    // Stored before the screen opens, so the choice is already in place when that screen is built.
    service::Store::SelecetedVideo = std::make_shared<service::Video>(std::move(video));
    shell::Screens::Open(Names::ClassDetails);
}

void MyVideoController::OpenCreator(service::UserBasicInfo creator) {
    shell::ClickSound::Play();
    service::Store::SelectedUser = std::make_shared<service::UserBasicInfo>(std::move(creator));
    shell::Screens::Open(Names::UserPage);
}

void MyVideoController::Unsubscribe(service::UserBasicInfo creator, engine::Weak<engine::Node> row) {
    PlayClickSound();
    const std::shared_ptr<service::User> user = service::Store::GetUser();
    // Both ids go into the request body, so an absent or empty one ends the tap here. This comes
    // before the insert below, so a refused tap does not leave the creator marked as busy.
    if (!user || !user->Id || user->Id->empty() || !creator.Id || creator.Id->empty()) return;
    // One request per creator at a time: a second tap while the first is on its way would toast
    // twice for one change.
    if (!_unsubscribing.insert(*creator.Id).second) return;
    RunTask(SendUnsubscribe(*creator.Id, *user->Id, row));
}

// The ids are taken by value because the coroutine outlives the tap that started it, and
// references would dangle after the first suspension. The row is held weakly for the same reason:
// a tab change may destroy it while the request is under way, and Get then gives null.
engine::Task MyVideoController::SendUnsubscribe(std::string creatorId, std::string userId, engine::Weak<engine::Node> row) {
    const std::string body = service::ToJson(service::SubscriptionRequest{creatorId, userId});
    // The callback writes to this variable by reference, which holds because it lives in the
    // coroutine's frame and the request is awaited right here.
    bool confirmed = false;
    // The task is made before it is awaited: g++ 12 mishandles temporaries inside a co_await.
    engine::Task put = service::WebRequestHelper::Put<std::string>(service::Endpoints::Unsubscribe(), body,
                                                                   [&confirmed](std::string) { confirmed = true; });
    co_await std::move(put);
    // Cleared on failure as well as success; otherwise a failed request would block further tries
    // for this creator.
    _unsubscribing.erase(creatorId);
    // An answer the service did not confirm changes nothing and shows nothing; the row stays for
    // another try.
    if (confirmed) Unsubscribed(creatorId, userId, row.Get());
}

// Runs only after a confirmed answer. Here userId is the id from the time of the tap, so if
// someone else has signed in since, their record stays untouched, though the toast still shows and
// the row still goes.
void MyVideoController::Unsubscribed(const std::string& creatorId, const std::string& userId, engine::Node* row) {
    shell::Toast::Message(Words::Unsubscribed);
    std::shared_ptr<service::User> user = service::Store::GetUser();
    // The person who tapped is still the one signed in: their record takes the change.
    if (user && user->Id.value_or("") == userId) {
        // Unsubscribe let only non-empty ids through, so an entry without an id, read here as "",
        // cannot match and is kept. Every entry with this creator's id is removed, duplicates
        // included.
        std::erase_if(user->MySubscriptions,
                      [&](const service::UserBasicInfo& creator) { return creator.Id.value_or("") == creatorId; });
        (void)service::Store::UpdateUser(user);
    }
    // The empty state waits for the tab to be shown again.
    if (row) engine::DestroyImmediate(row);
}

void MyVideoController::Back() {
    PlayClickSound();
    shell::Screens::Close(Names::MyVideos);
}

void MyVideoController::PlayClickSound() { shell::ClickSound::Play(); }

}  // namespace myvideos
