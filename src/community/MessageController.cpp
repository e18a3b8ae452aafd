/*
 * Fills the inbox of the signed-in user and keeps it matched to whoever is signed in. Load notes
 * the user's id in _loadedFor and asks for the messages; Received puts them in _message, the full
 * list, and RenderMessage builds the rows from it or from the part that Filter picks.
 * RefreshForUser compares _loadedFor with the current user and starts over when they differ. A tap
 * on a row passes its message to the thread screen through Store::SelectedMessage.
 */
#include "community/MessageController.h"

#include <utility>

#include "community/MessageFlags.h"
#include "community/MessageNames.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "service/Store.h"
#include "service/web/CacheStore.h"
#include "service/web/CacheType.h"
#include "service/web/ServiceEndpoints.h"
#include "shell/Screens.h"
#include "shell/ScreenNames.h"
#include "ui/DateText.h"
#include "ui/ListFromTemplate.h"
#include "ui/UserPicture.h"

namespace community {

void MessageController::Awake() {
    // The position is the filter's number: 0 all, 1 tasks, 2 unread, 3 custom. ShowActiveFlag and
    // Filter count the same way, so the order here must match theirs.
    _buttons = {ShowAll, ShowAward, ShowUnRead, ShowCustom};
    Load();
}

void MessageController::RefreshForUser() {
    const std::shared_ptr<service::User> user = service::Store::GetUser();
    const std::string now = user && user->Id ? *user->Id : std::string();
    if (now == _loadedFor) return;
    // Another person (or nobody) is signed in since the list was asked for: the old list is not
    // theirs, so it goes before the new one is asked for.
    _message.clear();
    // The whole list is drawn next, so the mark goes back to the first button to agree with it.
    ShowActiveFlag(0);
    // Has to come before Load: drawing the empty list sets the "no messages" text, which Load
    // replaces with the signed-out text when nobody is signed in.
    RenderMessage(_message);
    Load();
}

void MessageController::Load() {
    std::shared_ptr<service::User> user = service::Store::GetUser();
    // A user without an id is treated like no user; the empty string stands for both.
    _loadedFor = user && user->Id ? *user->Id : std::string();
    if (engine::Node* signIn = SignInBtn.Get()) signIn->SetActive(_loadedFor.empty());
    if (_loadedFor.empty()) {
        // Nothing is asked for; the empty state says why the list is empty and offers the way in.
        if (engine::Node* loading = Loading.Get()) loading->SetActive(false);
        if (engine::Text* text = EmptyText.Get()) text->SetContent(SignedOutText);
        if (engine::Node* empty = EmptyImage.Get()) empty->SetActive(true);
        return;
    }
    if (engine::Node* loading = Loading.Get()) loading->SetActive(true);
    // The ids in the addresses are percent-encoded by the endpoint table, so no id can steer the path.
    const std::string url = service::Endpoints::UserMessages(_loadedFor);
    RunTask(service::CacheStore::Get<std::vector<service::Message>>(
        service::CacheKey(service::CacheType::Message), url, engine::Bind(this, &MessageController::Received),
        service::RefreshType::OnlyRefresh));
}

// While nobody is signed in, each frame looks for a user. Once one has an id, Load fills
// _loadedFor and the first line ends the search; an id that is present but empty equals
// _loadedFor, so RefreshForUser returns at once.
void MessageController::Update() {
    if (!_loadedFor.empty()) return;
    if (std::shared_ptr<service::User> user = service::Store::GetUser(); user && user->Id) RefreshForUser();
}

void MessageController::SignInClick() { shell::Screens::Open(shell::ScreenNames::Login); }

void MessageController::OnDestroy() { RefreshMessageFlags(GetApp()); }

void MessageController::Received(std::shared_ptr<std::vector<service::Message>> messages) {
    _message.clear();
    // Each pointer refers to one element but shares ownership of the whole vector, so a single
    // kept message keeps the full list alive. The vector must not grow or shrink afterwards, or
    // these pointers would dangle. A null answer is drawn as an empty list.
    if (messages) {
        // Each record shares the cache's list, so a thread marked read here reads as read there too.
        for (service::Message& message : *messages) _message.emplace_back(messages, &message);
    }
    RenderMessage(_message);
}

void MessageController::ShowActiveFlag(int index) {
    for (int i = 0; i < static_cast<int>(_buttons.size()); ++i) {
        engine::Node* button = _buttons[static_cast<std::size_t>(i)].Get();
        if (!button) continue;
        if (engine::Node* active = button->Find(MessageNames::Active)) active->SetActive(i == index);
    }
}

std::vector<std::shared_ptr<service::Message>> MessageController::Filter(
    const std::vector<std::shared_ptr<service::Message>>& all, int index) {
    std::vector<std::shared_ptr<service::Message>> shown;
    for (const auto& message : all) {
        // RenderMessage dereferences its entries without a test, so nulls are dropped here.
        if (!message) continue;
        // Index 0 and any number other than 1 to 3 keep everything. With a read task and an unread
        // comment, 1 gives the task, 2 the comment and 3 neither.
        const bool keep = index == 1   ? message->Type == service::MessageType::Task
                          : index == 2 ? !message->IsRead
                          : index == 3 ? message->Type == service::MessageType::Custom
                                       : true;
        if (keep) shown.push_back(message);
    }
    return shown;
}

// Filters from the full list and not from the rows on show, so changing from one filter to another
// loses nothing, and IsRead is looked at afresh on each tap.
void MessageController::ApplyFilter(int index) {
    ShowActiveFlag(index);
    RenderMessage(Filter(_message, index));
}

void MessageController::ShowAllClick() { ApplyFilter(0); }
void MessageController::ShowAwardClick() { ApplyFilter(1); }
void MessageController::ShowUnReadClick() { ApplyFilter(2); }
void MessageController::ShowCustomClick() { ApplyFilter(3); }

// For user "7", a message from "3" to "7" shows its creator "3", and one from "7" to "3" shows its
// receiver, again "3". Without a creator the receiver is used, and without either a blank record.
service::UserBasicInfo MessageController::OtherPerson(const service::Message& message, const std::string& userId) {
    if (message.Creator && message.Creator->Id.value_or("") != userId) return *message.Creator;
    return message.Receiver.value_or(service::UserBasicInfo{});
}

bool MessageController::OpensThread(service::MessageType type) {
    return type == service::MessageType::Custom || type == service::MessageType::Comment ||
           type == service::MessageType::Feedback;
}

void MessageController::RenderMessage(const std::vector<std::shared_ptr<service::Message>>& messages) {
    if (engine::Node* loading = Loading.Get()) loading->SetActive(true);
    if (engine::Node* empty = EmptyImage.Get()) {
        // Load may have left the signed-out text here, so it is set again on every drawing.
        if (engine::Text* text = EmptyText.Get()) text->SetContent(NoMessagesText);
        empty->SetActive(messages.empty());
    }
    engine::Node* container = MessageContainer.Get();
    engine::Node* rowTemplate = MessageTemplate.Get();
    if (container && rowTemplate) {
        std::shared_ptr<service::User> user = service::Store::GetUser();
        const std::string userId = user ? user->Id.value_or("") : "";
        ui::ListFromTemplate list(*container, *rowTemplate);
        // The lambda borrows the local userId and must not outlive this call. The click listener
        // does, so it carries the shared message and a weak reference to its row instead.
        list.Fill<std::shared_ptr<service::Message>>(
            messages, [this, &userId](engine::Node& row, const std::shared_ptr<service::Message>& message, std::size_t) {
                const service::UserBasicInfo person = OtherPerson(*message, userId);
                row.Get<engine::Button>().OnClick.AddListener(
                    engine::Bind(this, &MessageController::OpenThread, message, engine::Weak<engine::Node>(&row)));
                if (engine::Node* picture = row.Find(MessageNames::RowUserImage))
                    picture->Get<ui::UserPicture>().ShowUrl(person.Image.value_or(""));
                if (engine::Node* unread = row.Find(MessageNames::RowUnRead)) unread->SetActive(!message->IsRead);
                if (engine::Node* name = row.Find(MessageNames::RowUserName))
                    name->Get<engine::Text>().SetContent(person.Name.value_or(""));
                if (engine::Node* time = row.Find(MessageNames::RowTime))
                    time->Get<engine::Text>().SetContent(ui::MonthDayTime(message->LastUpdated));
                if (engine::Node* title = row.Find(MessageNames::RowMessage))
                    title->Get<engine::Text>().SetContent(message->Title.value_or(""));
            });
    }
    if (engine::Node* loading = Loading.Get()) loading->SetActive(false);
}

void MessageController::OpenThread(std::shared_ptr<service::Message> message, engine::Weak<engine::Node> row) {
    // Messages of other types have no thread: a tap on them opens nothing and leaves the unread
    // mark alone.
    if (!message || !OpensThread(message->Type)) return;
    // Stored before the screen is asked for; `message` is empty from here on, so its type had to
    // be tested above.
    service::Store::SelectedMessage = std::move(message);
    shell::Screens::OpenAsync(shell::ScreenNames::MessageDetail);
    // Hides the mark on this row at once without a redraw. IsRead is not changed here, so a redraw
    // goes by the record again.
    if (engine::Node* node = row.Get())
        if (engine::Node* unread = node->Find(MessageNames::RowUnRead)) unread->SetActive(false);
}

}  // namespace community
