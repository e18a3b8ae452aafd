/*
 * Loads one creator's profile and runs the actions on it. Awake asks for the profile of
 * Store::SelectedUser, and PageArrived keeps the answer in _detail, sets _hasPage, fills the nodes
 * and lifts the loading overlay. ToggleSubscription needs that record; its answer changes the
 * signed-in user's own list, from which the button's label is then worked out again. A private
 * message goes from the panel to the service under the _sending flag, which both of its answers
 * clear. The layout parts are weak references, so each is tested before use.
 */
#include "classdetail/UserPageController.h"

#include <utility>
#include <vector>

#include "classdetail/ClassDetailNames.h"
#include "classdetail/CoverPicture.h"
#include "classdetail/UserLists.h"
#include "engine/App.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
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
#include "ui/Containers.h"
#include "ui/Controls.h"
#include "ui/UserPicture.h"

namespace classdetail {

namespace N = ClassDetailNames;
namespace Words = ClassDetailTexts;
namespace Names = shell::ScreenNames;

namespace {

void SetCount(const engine::Weak<engine::Text>& text, long long value) {
    if (engine::Text* t = text.Get()) t->SetContent(std::to_string(value));
}

}  // namespace

void UserPageController::Awake() {
    if (engine::Node* loading = LoadingPanel.Get()) loading->SetActive(true);
    if (engine::Node* panel = FeedbackPanel.Get()) panel->SetActive(false);
    if (engine::App* app = GetApp())
        _unloadListener = app->Scenes().SceneUnloading.AddListener(engine::Bind(this, &UserPageController::ScreenClosed));
    const std::shared_ptr<service::UserBasicInfo> creator = service::Store::SelectedUser;
    if (!creator || !creator->Id || creator->Id->empty()) {
        engine::Log::Warning("UserPage: opened without a selected creator; the page stays loading");
        return;
    }
    // Without an error callback: a page that cannot be fetched keeps the loading overlay. The
    // endpoint table percent-encodes the id, so no id can steer the address.
    RunTask(service::WebRequestHelper::Get<service::UserDetail>(
        service::Endpoints::UserProfile(*creator->Id), engine::Bind(this, &UserPageController::PageArrived), nullptr));
}

void UserPageController::OnDestroy() {
    // Zero means that no listener was added, so a page whose Awake found no app has nothing to
    // take back.
    if (engine::App* app = GetApp(); app && _unloadListener) app->Scenes().SceneUnloading.RemoveListener(_unloadListener);
    _unloadListener = 0;
}

void UserPageController::ScreenClosed(engine::Scene& scene) {
    // The event names the scene that is going away. This page's own unloading needs no new label,
    // and before the page has arrived _detail holds no id to look up.
    if (&scene != GetNode().GetScene() && _hasPage) ShowSubscription();
}

// Expects an empty container: rows are appended and never cleared, so a second call would show the
// videos twice.
void UserPageController::PageArrived(service::UserDetail detail) {
    _detail = std::move(detail);
    _hasPage = true;
    if (ui::UserPicture* picture = UserImage.Get()) picture->ShowUrl(_detail.Image.value_or(""));
    if (engine::Text* name = UserName.Get()) name->SetContent(_detail.Name.value_or(""));
    SetCount(LikedCount, _detail.LikeCount());
    // The lists of fans and subscriptions are optional in the record; an absent one counts as 0.
    SetCount(FansCount, _detail.Fans ? static_cast<long long>(_detail.Fans->size()) : 0);
    SetCount(SubscriptionCount, _detail.MySubscriptions ? static_cast<long long>(_detail.MySubscriptions->size()) : 0);
    SetCount(VideoCount, static_cast<long long>(_detail.Videos.size()));

    engine::Node* container = VideoContainer.Get();
    engine::Node* card = VideoTemplate.Get();
    if (container && card) {
        // The cards stand in rows of CardsPerRow; a last row that is not full keeps its cards at
        // the same width as the others.
        const int perRow = CardsPerRow > 0 ? CardsPerRow : 1;
        // perRow is at least 1 here, so the remainders below never divide by zero. The row stays
        // null until the first card, and with no videos none is made.
        engine::Node* row = nullptr;
        for (std::size_t i = 0; i < _detail.Videos.size(); ++i) {
            const service::Video& video = _detail.Videos[i];
            // A new row starts at each multiple of perRow: with five videos and two to a row, at i
            // = 0, 2 and 4.
            if (i % static_cast<std::size_t>(perRow) == 0) {
                row = &ui::Row(*container, N::VideoRow, {ui::Gap::Medium});
                ui::ExpandWidth(*row);
            }
            engine::Node& copy = engine::Instantiate(*card, row);
            // The layout leaves the template switched off, so each copy is switched on here.
            copy.SetActive(true);
            if (engine::Node* image = copy.Find(N::CardImage)) {
                if (auto* button = image->GetComponent<engine::Button>())
                    button->OnClick.AddListener(engine::Bind(this, &UserPageController::OpenVideo, video));
                if (auto* cover = image->GetComponent<CoverPicture>()) cover->ShowUrl(video.ImageUrl.value_or(""));
            }
            if (engine::Node* liked = copy.Find(N::CardLikedCount)) liked->Get<engine::Text>().SetContent(std::to_string(video.Liked));
            if (engine::Node* title = copy.Find(N::CardTitle)) title->Get<engine::Text>().SetContent(video.Title.value_or(""));
        }
        // Five videos at two to a row leave rest = 1, so the loop adds one spacer beside the last
        // card; four leave 0 and the last row is already full.
        const std::size_t rest = _detail.Videos.size() % static_cast<std::size_t>(perRow);
        if (row && rest != 0) {
            for (std::size_t i = rest; i < static_cast<std::size_t>(perRow); ++i) ui::Spacer(*row, "Filler");
        }
    }
    // Comes after _detail is stored, whose id it looks up, and before the overlay goes, so the
    // page appears with the right label.
    ShowSubscription();
    if (engine::Node* loading = LoadingPanel.Get()) loading->SetActive(false);
}

// Reads the local list of the user passed in, not the creator's fans; with nobody signed in the
// answer is false.
bool UserPageController::Subscribed(const std::shared_ptr<service::User>& user) const {
    return user && UserLists::Contains(user->MySubscriptions, _detail.Id);
}

void UserPageController::ShowSubscription() {
    engine::Node* button = SubscribeBtn.Get();
    engine::Node* label = button ? button->Find(ui::CaptionName) : nullptr;
    if (auto* text = label ? label->GetComponent<engine::Text>() : nullptr)
        text->SetContent(Subscribed(service::Store::GetUser()) ? Words::Subscribed : Words::NotSubscribed);
}

// A user record without an id counts as signed out, since the requests carry that id. Callers stop
// at null, and the tap is not repeated after the sign-in: the user has to tap again.
std::shared_ptr<service::User> UserPageController::RequireUser() {
    std::shared_ptr<service::User> user = service::Store::GetUser();
    if (user && user->Id && !user->Id->empty()) return user;
    shell::Toast::Message(Words::SignInFirst);
    shell::Screens::Open(Names::Login);
    return nullptr;
}

void UserPageController::ToggleSubscription() {
    if (!_hasPage || !_detail.Id) return;
    std::shared_ptr<service::User> user = RequireUser();
    if (!user) return;
    // Kept for the answer as well: the list may have changed by the time it comes, and the answer
    // must be applied as the request that was sent.
    const bool subscribed = Subscribed(user);
    const service::SubscriptionRequest body{_detail.Id, user->Id};
    // Each tap sends its own request, decided from the list as it is at the tap.
    RunTask(service::WebRequestHelper::Put<std::string>(
        subscribed ? service::Endpoints::Unsubscribe() : service::Endpoints::Subscribe(), service::ToJson(body),
        engine::Bind(this, &UserPageController::SubscriptionConfirmed, subscribed, user)));
}

// Runs when the service has confirmed the toggle; until then list and label stay as they were. The
// user is compared by pointer, not by id, so an answer is also dropped when the store holds a new
// record object for the same person.
void UserPageController::SubscriptionConfirmed(bool wasSubscribed, std::shared_ptr<service::User> user,
                                               const std::string&) {
    // Someone else signed in meanwhile: their file is not this user's to write.
    if (!user || service::Store::GetUser() != user) return;
    if (wasSubscribed) {
        UserLists::Remove(user->MySubscriptions, _detail.Id);
        shell::Toast::Message(Words::UnsubscribedToast);
    } else {
        // A second confirmation of the same tap kind finds the creator there already.
        UserLists::Add(user->MySubscriptions, service::UserBasicInfo{_detail.Id, _detail.Name, _detail.Image});
        shell::Toast::Message(Words::SubscribedToast);
    }
    (void)service::Store::UpdateUser(user);
    // The label is read back from the list, so this has to follow the change above.
    ShowSubscription();
}

void UserPageController::ShowFeedbackPanel() {
    if (!RequireUser()) return;
    if (engine::Node* panel = FeedbackPanel.Get()) panel->SetActive(true);
}

// Only hides the panel. A message already on its way goes on, and its answer still clears
// _sending.
void UserPageController::CloseFeedbackPanel() {
    if (engine::Node* panel = FeedbackPanel.Get()) panel->SetActive(false);
}

void UserPageController::SubmitFeedbackPanel() {
    engine::InputField* input = FeedbackInput.Get();
    if (!input || input->GetText().empty()) return;
    const std::shared_ptr<service::User> user = service::Store::GetUser();
    const std::shared_ptr<service::UserBasicInfo> receiver = service::Store::SelectedUser;
    if (!user || !user->Id || !receiver || !receiver->Id) return;
    // One message at a time: a second tap while the first is on its way would send it twice.
    if (_sending) return;
    // Set before the task starts, so that an answer finds it set however soon it comes.
    // MessageSent and MessageRefused both clear it; any further way for the request to end must do
    // so too, or the send button would do nothing until the page is opened again.
    _sending = true;
    const service::DirectMessageRequest body{user->Id, receiver->Id, input->GetText()};
    RunTask(service::WebRequestHelper::Post(service::Endpoints::DirectMessage(), service::ToJson(body),
                                            engine::Bind(this, &UserPageController::MessageSent),
                                            engine::Bind(this, &UserPageController::MessageRefused)));
}

void UserPageController::MessageSent(const std::string&) {
    _sending = false;
    shell::Toast::Message(Words::Sent);
    // The input keeps its text: the panel opened again shows what was sent.
    CloseFeedbackPanel();
}

void UserPageController::MessageRefused(const std::string&) {
    // Nothing is shown; the panel stays open with the text for another try.
    _sending = false;
}

void UserPageController::OpenVideo(service::Video video) {
    shell::ClickSound::Play();
    // The choice travels through the store, so it is put there before the screen is opened. The
    // store gets a record of its own, apart from the one in _detail.
    service::Store::SelecetedVideo = std::make_shared<service::Video>(std::move(video));
    shell::Screens::Open(Names::ClassDetails);
}

void UserPageController::Back() {
    shell::ClickSound::Play();
    shell::Screens::Close(Names::UserPage);
}

}  // namespace classdetail
