/*
 * Puts a video's data on a card and turns taps into screen changes or service requests. A like or
 * favourite tap passes through Toggle, which settles who taps and what to ask for, then Send,
 * which waits for the answer, then Confirmed, which writes the result. The handlers share one
 * video object with the caller, so a count changed there is seen by its other holders. The card is
 * held weakly, because it may be gone when the answer comes. Screens get their input through the
 * Store, which has to be set before they open.
 */
#include "catalogue/VideoCardBinder.h"

#include <algorithm>
#include <utility>

#include "catalogue/CardPicture.h"
#include "catalogue/CatalogueNames.h"
#include "ui/SecondToMins.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "service/Json.h"
#include "service/RequestBodies.h"
#include "service/Store.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "shell/Toast.h"

namespace catalogue {

namespace N = CatalogueNames;

namespace {

// A path the card lacks, or a node without a text, is skipped, so cards with fewer parts can be
// bound by the same code.
void SetText(engine::Node& card, const char* path, const std::string& text) {
    if (engine::Node* node = card.Find(path))
        if (auto* label = node->GetComponent<engine::Text>()) label->SetContent(text);
}

void SetIconColor(engine::Node& card, const char* path, engine::Color color) {
    if (engine::Node* node = card.Find(path))
        if (auto* glyph = node->GetComponent<engine::Text>()) glyph->SetColor(color);
}

// The button at `path` with only `listener` on it.
template <class Listener>
void OnTap(engine::Node& card, const char* path, Listener listener) {
    engine::Node* node = card.Find(path);
    if (!node) return;
    auto* button = node->GetComponent<engine::Button>();
    if (!button) return;
    // Without this, a card bound twice would run both handlers on one tap, the older one with the
    // earlier video.
    button->OnClick.RemoveAllListeners();
    button->OnClick.AddListener(std::move(listener));
}

// A missing url is still passed on, as an empty string, so the picture of a reused card is told of
// each binding.
void WantPicture(engine::Node& card, const char* path, const service::Text& url) {
    if (engine::Node* node = card.Find(path))
        if (auto* picture = node->GetComponent<CardPicture>()) picture->Want(url.value_or(""));
}

}  // namespace

// Only the ids are compared: the entry in the user's list may be another copy, with other counts.
bool VideoCardBinder::Contains(const std::vector<service::Video>& list, const service::Video& video) {
    return std::any_of(list.begin(), list.end(), [&](const service::Video& v) { return service::SameId(v.Id, video.Id); });
}

void VideoCardBinder::Bind(engine::Node& card, std::shared_ptr<service::Video> video, const service::User* user) {
    if (!video) return;
    // The like and favourite handlers outlive this call and repaint the card later; the weak
    // handle gives them null once the card is destroyed.
    engine::Weak<engine::Node> weakCard(&card);
    OnTap(card, N::CardCover, engine::Bind(this, &VideoCardBinder::OpenVideo, video));
    SetIconColor(card, N::CardLikeIcon, user && Contains(user->Liked, *video) ? Liked : Normal);
    OnTap(card, N::CardLike, engine::Bind(this, &VideoCardBinder::ToggleLike, video, weakCard));
    SetIconColor(card, N::CardCollectIcon, user && Contains(user->MyFavorite, *video) ? Collected : Normal);
    OnTap(card, N::CardCollect, engine::Bind(this, &VideoCardBinder::ToggleFavorite, video, weakCard));
    WantPicture(card, N::CardCover, video->ImageUrl);
    SetText(card, N::CardLength, ui::SecondToMins::Format(video->VideoLengthInSecond));
    SetText(card, N::CardTitle, video->Title.value_or(""));
    // The empty default lets a video without a creator clear the name that an earlier binding left
    // on the card.
    const service::UserBasicInfo creator = video->Creator.value_or(service::UserBasicInfo{});
    WantPicture(card, N::CardUserImageImage, creator.Image);
    OnTap(card, N::CardUser, engine::Bind(this, &VideoCardBinder::OpenCreator, video));
    SetText(card, N::CardUserName, creator.Name.value_or(""));
    SetText(card, N::CardLikeCount, std::to_string(video->Liked));
    SetText(card, N::CardCollectCount, std::to_string(video->Favorited));
    SetText(card, N::CardCommentCount, std::to_string(video->Comments));
}

void VideoCardBinder::OpenVideo(std::shared_ptr<service::Video> video) {
    shell::ClickSound::Play();
    // Set before the screen opens, because the detail page reads the selection in its Awake.
    service::Store::SelecetedVideo = std::move(video);
    shell::Screens::Open(shell::ScreenNames::ClassDetails);
}

void VideoCardBinder::OpenCreator(std::shared_ptr<service::Video> video) {
    shell::ClickSound::Play();
    // A copy of the creator, or an empty record when there is none, so the selection is not null.
    service::Store::SelectedUser =
        std::make_shared<service::UserBasicInfo>(video && video->Creator ? *video->Creator : service::UserBasicInfo{});
    shell::Screens::OpenAsync(shell::ScreenNames::UserPage);
}

void VideoCardBinder::ToggleLike(std::shared_ptr<service::Video> video, engine::Weak<engine::Node> card) {
    Toggle(Relation::Like, std::move(video), std::move(card));
}

void VideoCardBinder::ToggleFavorite(std::shared_ptr<service::Video> video, engine::Weak<engine::Node> card) {
    Toggle(Relation::Favorite, std::move(video), std::move(card));
}

// The prefix keeps the two relations apart: video 7 gives "like 7" and "favorite 7", so a like
// under way does not block a favourite.
std::string VideoCardBinder::PendingKey(Relation relation, const std::string& videoId) {
    return (relation == Relation::Like ? "like " : "favorite ") + videoId;
}

bool VideoCardBinder::IsPending(Relation relation, const std::string& videoId) const {
    return _pending.count(PendingKey(relation, videoId)) != 0;
}

void VideoCardBinder::Toggle(Relation relation, std::shared_ptr<service::Video> video, engine::Weak<engine::Node> card) {
    if (!video) return;
    std::shared_ptr<service::User> user = service::Store::GetUser();
    if (!user) {
        shell::Toast::Message(LoginFirst);
        shell::Screens::Open(shell::ScreenNames::Login);
        return;
    }
    // A second tap while the first is on its way would count the change twice.
    const std::string key = PendingKey(relation, video->Id.value_or(""));
    if (_pending.count(key)) return;
    const std::vector<service::Video>& list = relation == Relation::Like ? user->Liked : user->MyFavorite;
    // Read before the request and carried along, so that Confirmed applies the change that was
    // asked for, even if the list differs by then.
    const bool wasOn = Contains(list, *video);
    // Has to come before the task starts: Send erases the key when it ends, and a key added after
    // that would block this toggle for good.
    _pending.insert(key);
    RunTask(Send(relation, std::move(video), std::move(card), user->Id.value_or(""), wasOn));
}

// The parameters are taken by value because the coroutine runs on after the tap handler has
// returned. `userId` records who tapped.
engine::Task VideoCardBinder::Send(Relation relation, std::shared_ptr<service::Video> video,
                                   engine::Weak<engine::Node> card, std::string userId, bool wasOn) {
    const bool like = relation == Relation::Like;
    const std::string url = like ? (wasOn ? service::Endpoints::Unlike() : service::Endpoints::Like())
                                 : (wasOn ? service::Endpoints::Unfavorite() : service::Endpoints::Favorite());
    const std::string body = service::ToJson(service::VideoActionRequest{video->Id, userId});
    // The callback writes to this through a reference, which holds because the variable lives in
    // the coroutine's frame while the request is awaited.
    bool confirmed = false;
    // The task is made before it is awaited: g++ 12 mishandles temporaries inside a co_await.
    engine::Task put = service::WebRequestHelper::Put<std::string>(url, body, [&confirmed](std::string) { confirmed = true; });
    co_await std::move(put);
    // Erased whether or not the request succeeded, so a failed toggle can be tapped again.
    _pending.erase(PendingKey(relation, video->Id.value_or("")));
    // A failed request changes nothing.
    if (confirmed) Confirmed(relation, *video, card.Get(), userId, wasOn);
}

void VideoCardBinder::Confirmed(Relation relation, service::Video& video, engine::Node* card, const std::string& userId,
                                bool wasOn) {
    const bool like = relation == Relation::Like;
    std::shared_ptr<service::User> user = service::Store::GetUser();
    // The person who tapped is still the one signed in: their record takes the change.
    if (user && user->Id.value_or("") == userId) {
        std::vector<service::Video>& list = like ? user->Liked : user->MyFavorite;
        // Matches by id, since the stored entry need not be this object.
        if (wasOn) std::erase_if(list, [&](const service::Video& v) { return service::SameId(v.Id, video.Id); });
        else list.push_back(video);
        (void)service::Store::UpdateUser(user);
    }
    const bool onNow = !wasOn;
    int32_t& count = like ? video.Liked : video.Favorited;
    // Through the reference this changes the shared video: with 12 likes and `wasOn` false it
    // becomes 13, and the label below shows "13".
    count += onNow ? 1 : -1;
    // With the card gone, the record and the count are already up to date; only the repainting is
    // left out.
    if (!card) return;
    SetIconColor(*card, like ? N::CardLikeIcon : N::CardCollectIcon, onNow ? (like ? LikedRed : FavoriteYellow) : Off);
    SetText(*card, like ? N::CardLikeCount : N::CardCollectCount, std::to_string(count));
}

}  // namespace catalogue
