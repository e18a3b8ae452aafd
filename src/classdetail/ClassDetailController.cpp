/*
 * Runs the page of one video: it shows the video, keeps the marks that depend on the user up to
 * date, and sends the user's toggles and comments to the service. Awake takes the selected video
 * from the Store and adds the handlers; OnDestroy clears the selection again. Each toggle asks
 * RequireUser for the user, reads the present state from that user's record and requests the
 * opposite. Record and page change only in the confirming callback, and only if StillSignedIn
 * finds the same user. The record in the Store is thus the one source for what the page marks as
 * on.
 */
#include "classdetail/ClassDetailController.h"

#include <utility>

#include "classdetail/ClassDetailNames.h"
#include "classdetail/CoverPicture.h"
#include "classdetail/UserLists.h"
#include "engine/App.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/LayoutElement.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Text.h"
#include "platform/bridges/ScreenRotation.h"
#include "service/Json.h"
#include "service/RequestBodies.h"
#include "service/Store.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "shell/Toast.h"
#include "ui/Controls.h"
#include "ui/SecondToMins.h"
#include "ui/UserPicture.h"

namespace classdetail {

namespace N = ClassDetailNames;
namespace Words = ClassDetailTexts;
namespace Names = shell::ScreenNames;

namespace {

// Accepts null, so that the result of TextAt can be passed straight in and a label the layout
// lacks is skipped.
void SetText(engine::Text* text, const std::string& content) {
    if (text) text->SetContent(content);
}

engine::Text* TextAt(engine::Node* block, const char* path) {
    engine::Node* node = block ? block->Find(path) : nullptr;
    return node ? node->GetComponent<engine::Text>() : nullptr;
}

engine::Button* ButtonOf(engine::Node* node) { return node ? node->GetComponent<engine::Button>() : nullptr; }

}  // namespace

void ClassDetailController::Awake() {
    // The page keeps its own hold on the video, so a later change of the Store's selection does
    // not change what is shown here.
    video = service::Store::SelecetedVideo;
    _comments = CommentList(CommentsContainer.Get(), CommentTemplate.Get(), CommentsCountText.Get());
    // Each handler is added once, here.
    if (engine::Button* creator = ButtonOf(UserInfo.Get()))
        creator->OnClick.AddListener(engine::Bind(this, &ClassDetailController::OpenCreator));
    // The subscribe button sits inside the creator block, which is a button itself; each has its
    // own handler.
    if (engine::Button* subscribe = ButtonOf(UserInfo.Get() ? UserInfo.Get()->Find(N::SubscribeButton) : nullptr))
        subscribe->OnClick.AddListener(engine::Bind(this, &ClassDetailController::ToggleSubscription));
    if (engine::Button* like = ButtonOf(Like.Get()))
        like->OnClick.AddListener(engine::Bind(this, &ClassDetailController::ToggleLike));
    if (engine::Button* collect = ButtonOf(Collect.Get()))
        collect->OnClick.AddListener(engine::Bind(this, &ClassDetailController::ToggleFavorite));
    if (engine::Button* submit = ButtonOf(SubmitMessage.Get()))
        submit->OnClick.AddListener(engine::Bind(this, &ClassDetailController::PostComment));
    // The screens opened from here (sign-in, the creator page) may change who is signed in and
    // whom they follow: when one closes, the page shows the user as of then.
    if (engine::App* app = GetApp())
        _unloadListener = app->Scenes().SceneUnloading.AddListener(engine::Bind(this, &ClassDetailController::ScreenClosed));
    // The handlers above stay in place without a video; those that need one check for it before
    // they do anything.
    if (!video) {
        engine::Log::Warning("ClassDetails: opened without a selected video; the page stays empty");
        return;
    }
    ShowVideo();
}

// The height of a 16:9 picture over the full width, but at most two fifths of the page, so the
// texts keep room on a wide screen. A 400 by 800 page gives 225, below the cap of 320; turned to
// 800 by 400 it would be 450, so the cap of 160 applies.
float ClassDetailController::CoverHeight(float width, float height) {
    const float across = width * 9 / 16;
    const float most = height * 2 / 5;
    return across < most ? across : most;
}

void ClassDetailController::Update() {
    engine::Node* cover = Cover.Get();
    if (!cover) return;
    const float width = GetNode().Width();
    // Runs each frame, so the layout is touched only when the width has changed, as when the
    // screen turns.
    if (width == _coverFor) return;
    _coverFor = width;
    if (auto* element = cover->GetComponent<engine::LayoutElement>()) {
        const float height = CoverHeight(width, GetNode().Height());
        // Preferred and minimum height are set alike, so the layout cannot squeeze the cover when
        // the page is short of room.
        element->SetPreferredHeight(height);
        element->SetMinHeight(height);
    }
}

void ClassDetailController::OnDestroy() {
    service::Store::RedirectFrom = service::RedirectFrom::Unknown;
    service::Store::SelecetedVideo = nullptr;
    // The event belongs to the app and outlives the page; a listener left on it would call into a
    // destroyed object. Zero means that none was added.
    if (engine::App* app = GetApp(); app && _unloadListener) app->Scenes().SceneUnloading.RemoveListener(_unloadListener);
    _unloadListener = 0;
}

void ClassDetailController::ScreenClosed(engine::Scene& scene) {
    // The event also comes for this page's own scene, whose nodes are about to go and need no
    // repainting.
    if (&scene == GetNode().GetScene()) return;
    ShowUserState();
}

// Needs a video: Awake calls this only after its null check.
void ClassDetailController::ShowVideo() {
    if (engine::Node* cover = Image.Get())
        if (auto* picture = cover->GetComponent<CoverPicture>()) picture->ShowUrl(video->ImageUrl.value_or(""));
    SetText(Name.Get(), video->Title.value_or(""));
    SetText(Description.Get(), video->ShortDescription.value_or(""));
    SetText(Details.Get(), video->Description.value_or(""));
    // An empty creator stands in for a missing one, so the lines below need no checks and the name
    // is simply blank.
    const service::UserBasicInfo creator = video->Creator.value_or(service::UserBasicInfo{});
    if (engine::Node* block = UserInfo.Get()) {
        if (engine::Node* avatar = block->Find(N::UserInfoImage)) avatar->Get<ui::UserPicture>().ShowUrl(creator.Image.value_or(""));
        SetText(TextAt(block, N::UserInfoName), creator.Name.value_or(""));
    }
    SetText(TextAt(Like.Get(), N::LikeCount), std::to_string(video->Liked));
    SetText(TextAt(Collect.Get(), N::CollectCount), std::to_string(video->Favorited));
    SetText(VideoLenthText.Get(), ui::SecondToMins::Format(video->VideoLengthInSecond));
    ShowUserState();
}

// Repaints what depends on who is signed in. With no user everything shows as off: not subscribed,
// normal icon colours, not in the list.
void ClassDetailController::ShowUserState() {
    if (!video) return;
    const std::shared_ptr<service::User> user = service::Store::GetUser();
    // Copied out because the creator may be missing; the id is then an empty optional.
    const service::Text creatorId = video->Creator ? video->Creator->Id : service::Text{};
    const bool subscribed = user && UserLists::Contains(user->MySubscriptions, creatorId);
    SetText(TextAt(UserInfo.Get(), N::SubscribeLabel), subscribed ? Words::Subscribed : Words::NotSubscribed);
    ShowRelation(Relation::Like, user);
    ShowRelation(Relation::Favorite, user);
    const bool inList = user && UserLists::Contains(user->MyWorkoutList, video->Id);
    // Two nodes stand for the two states, and they are always switched together, so exactly one of
    // them is active.
    if (engine::Node* marked = InMyList.Get()) marked->SetActive(inList);
    if (engine::Node* unmarked = NotInMyList.Get()) unmarked->SetActive(!inList);
}

// Colours one icon from the user's record. It reads the video's id without a check, so callers
// have to make sure there is a video.
void ClassDetailController::ShowRelation(Relation relation, const std::shared_ptr<service::User>& user) {
    const bool like = relation == Relation::Like;
    const bool on = user && UserLists::Contains(like ? user->Liked : user->MyFavorite, video->Id);
    engine::Node* block = (like ? Like : Collect).Get();
    engine::Node* icon = block ? block->Find(ui::IconName) : nullptr;
    if (auto* glyph = icon ? icon->GetComponentInChildren<engine::Text>() : nullptr) glyph->SetColor(on ? (like ? Liked : Collected) : Normal);
}

std::shared_ptr<service::User> ClassDetailController::RequireUser() {
    std::shared_ptr<service::User> user = service::Store::GetUser();
    // A record without an id counts as signed out, since each request has to name the user.
    if (user && user->Id && !user->Id->empty()) return user;
    shell::Toast::Message(Words::SignInFirst);
    shell::Screens::Open(Names::Login);
    // Null tells the caller to stop. The tap is not kept, so it has to be repeated after signing
    // in.
    return nullptr;
}

// Compares the objects, not the ids. The callbacks write into `user`, so it has to be the very
// record the Store hands out; a change to one that has been replaced would be lost. After a
// sign-out or a change of user the answer is dropped.
bool ClassDetailController::StillSignedIn(const std::shared_ptr<service::User>& user) {
    return user && service::Store::GetUser() == user;
}

void ClassDetailController::OpenCreator() {
    if (!video || !video->Creator || !video->Creator->Id) return;
    // A copy, set before the screen opens so that it is there to be read. A creator without an id
    // never gets this far.
    service::Store::SelectedUser = std::make_shared<service::UserBasicInfo>(*video->Creator);
    shell::Screens::Open(Names::UserPage);
}

// --- The toggles ---

void ClassDetailController::ToggleSubscription() {
    // Comes before the checks on the video, so a signed-out tap always leads to the sign-in
    // screen.
    std::shared_ptr<service::User> user = RequireUser();
    if (!user || !video || !video->Creator || !video->Creator->Id) return;
    // The record decides the direction: a creator already in it is unsubscribed, and the callback
    // is given the opposite state as `on`.
    const bool subscribed = UserLists::Contains(user->MySubscriptions, video->Creator->Id);
    const service::SubscriptionRequest body{video->Creator->Id, user->Id};
    RunTask(service::WebRequestHelper::Put<std::string>(
        subscribed ? service::Endpoints::Unsubscribe() : service::Endpoints::Subscribe(), service::ToJson(body),
        engine::Bind(this, &ClassDetailController::SubscriptionConfirmed, !subscribed, user)));
}

void ClassDetailController::SubscriptionConfirmed(bool on, std::shared_ptr<service::User> user, const std::string&) {
    if (!StillSignedIn(user)) return;
    // Dereferenced without a check because ToggleSubscription sends no request for a video that
    // has no creator.
    const service::UserBasicInfo& creator = *video->Creator;
    if (on) {
        // The list gets a new entry with just the id, name and picture of the creator.
        UserLists::Add(user->MySubscriptions, service::UserBasicInfo{creator.Id, creator.Name, creator.Image});
        shell::Toast::Message(Words::SubscribedToast);
    } else {
        UserLists::Remove(user->MySubscriptions, creator.Id);
        shell::Toast::Message(Words::UnsubscribedToast);
    }
    (void)service::Store::UpdateUser(user);
    ShowUserState();
}

void ClassDetailController::ToggleLike() { ToggleRelation(Relation::Like); }

void ClassDetailController::ToggleFavorite() { ToggleRelation(Relation::Favorite); }

void ClassDetailController::ToggleRelation(Relation relation) {
    std::shared_ptr<service::User> user = RequireUser();
    if (!user || !video || !video->Id) return;
    const bool like = relation == Relation::Like;
    // Taken from the record, not from the icon, so the request matches what the user's data says
    // even if the icon lags behind.
    const bool on = UserLists::Contains(like ? user->Liked : user->MyFavorite, video->Id);
    const std::string url = like ? (on ? service::Endpoints::Unlike() : service::Endpoints::Like())
                                 : (on ? service::Endpoints::Unfavorite() : service::Endpoints::Favorite());
    // Both ids are known to be set here: RequireUser checked the user's and the line above the
    // video's.
    const service::VideoActionRequest body{video->Id, user->Id};
    RunTask(service::WebRequestHelper::Put<std::string>(
        url, service::ToJson(body), engine::Bind(this, &ClassDetailController::RelationConfirmed, relation, !on, user)));
}

void ClassDetailController::RelationConfirmed(Relation relation, bool on, std::shared_ptr<service::User> user,
                                              const std::string&) {
    if (!StillSignedIn(user)) return;
    const bool like = relation == Relation::Like;
    std::vector<service::Video>& list = like ? user->Liked : user->MyFavorite;
    // The count moves only when the list did: a second confirmation of the same toggle (two
    // quick taps send two requests of one kind) changes neither.
    const bool changed = on ? UserLists::Add(list, *video) : UserLists::Remove(list, video->Id);
    if (changed) {
        int32_t& count = like ? video->Liked : video->Favorited;
        // Never falls below zero: 1 goes to 0, and 0 stays 0. With two quick likes at 5, the first
        // makes 6; the second finds the video in the list already, so it stays 6.
        count = on ? count + 1 : (count > 0 ? count - 1 : 0);
        (void)service::Store::UpdateUser(user);
    }
    // Painted even when nothing changed, so icon and number agree with the data after every
    // answer.
    ShowRelation(relation, user);
    SetText(TextAt((like ? Like : Collect).Get(), like ? N::LikeCount : N::CollectCount),
            std::to_string(like ? video->Liked : video->Favorited));
}

// Works both ways: a video already in the list is taken out. The new state is bound into the
// callback as `on`, so the answer does not depend on a second look at the list.
void ClassDetailController::AddToList() {
    std::shared_ptr<service::User> user = RequireUser();
    if (!user || !video || !video->Id) return;
    const bool inList = UserLists::Contains(user->MyWorkoutList, video->Id);
    const service::VideoActionRequest body{video->Id, user->Id};
    RunTask(service::WebRequestHelper::Put<std::string>(
        inList ? service::Endpoints::RemoveFromMyList() : service::Endpoints::AddToMyList(), service::ToJson(body),
        engine::Bind(this, &ClassDetailController::ListConfirmed, !inList, user)));
}

void ClassDetailController::ListConfirmed(bool on, std::shared_ptr<service::User> user, const std::string&) {
    if (!StillSignedIn(user)) return;
    // What the service confirmed decides, not what the list holds by now: after two quick taps
    // both requests added the video, and the list must say so too.
    if (on) {
        UserLists::Add(user->MyWorkoutList, *video);
        shell::Toast::Message(Words::AddedToList);
    } else {
        UserLists::Remove(user->MyWorkoutList, video->Id);
        shell::Toast::Message(Words::RemovedFromList);
    }
    (void)service::Store::UpdateUser(user);
    // Swaps the two list markers, which read the record just changed.
    ShowUserState();
    service::Store::IsNeedRefershSelectVideoPage = true;
}

// --- Comments ---

void ClassDetailController::PostComment() {
    engine::InputField* input = Message.Get();
    // An empty text is dropped before the user is asked for, so tapping submit on an empty field
    // does not open the sign-in screen.
    if (!input || input->GetText().empty() || !video || !video->Id) return;
    std::shared_ptr<service::User> user = RequireUser();
    // One post at a time: a second tap while the first is on its way would post the text twice.
    if (!user || _posting) return;
    // Set before the request starts, because both callbacks clear it. If one of them did not, no
    // further comment could be sent from this page.
    _posting = true;
    const service::CommentRequest body{user->Id, input->GetText()};
    // The endpoint table percent-encodes the video's id, so no id can steer the address.
    RunTask(service::WebRequestHelper::Post(service::Endpoints::VideoComments(*video->Id), service::ToJson(body),
                                            engine::Bind(this, &ClassDetailController::CommentPosted),
                                            engine::Bind(this, &ClassDetailController::CommentRefused)));
}

// The field is emptied only now that the service has the text. The list is then fetched again
// rather than extended here, so it shows what the service holds.
void ClassDetailController::CommentPosted(const std::string&) {
    _posting = false;
    if (engine::InputField* input = Message.Get()) input->SetText("");
    LoadComments();
}

void ClassDetailController::CommentRefused(const std::string&) {
    // The typed text stays for another try; nothing is shown.
    _posting = false;
}

void ClassDetailController::LoadComments() {
    if (!video || !video->Id) return;
    // Without an error callback: comments that cannot be fetched leave the list as it was.
    RunTask(service::WebRequestHelper::Get<std::vector<service::Comment>>(
        service::Endpoints::VideoComments(*video->Id), engine::Bind(this, &ClassDetailController::CommentsArrived),
        nullptr));
}

// The fetched list is handed over whole, not merged with the comments already there.
void ClassDetailController::CommentsArrived(std::vector<service::Comment> comments) { _comments.Show(comments); }

// --- Navigation ---

void ClassDetailController::StartWorkout() {
    shell::ClickSound::Play();
    // Selected again because a screen opened from here may have changed the Store's selection
    // since Awake.
    service::Store::SelecetedVideo = video;
    // Set before the user is checked, so that it holds on both ways out: through sign-in or
    // straight on to the camera screen.
    service::Store::RedirectFrom = service::RedirectFrom::ClassDetail;
    const std::shared_ptr<service::User> user = service::Store::GetUser();
    // The same test as in RequireUser, but without its message, as the tap leads on through
    // sign-in instead of being refused.
    if (!user || !user->Id || user->Id->empty()) {
        // The sign-in screen closes back to this page; RedirectFrom tells it practice is pending.
        shell::Screens::Open(Names::Login);
        return;
    }
    // Reached only with a signed-in user, so the sign-in screen opens without the rotation being
    // freed here.
    platform::ScreenRotation::AllowFreeRotation();
    shell::Screens::Open(Names::DelayCamera);
}

// Only closes the screen; the Store's selection and redirect are reset in OnDestroy, which also
// covers the page being closed in other ways.
void ClassDetailController::BackToIndex() {
    shell::ClickSound::Play();
    shell::Screens::Close(Names::ClassDetails);
}

}  // namespace classdetail
