#include "community/MessageDetailController.h"

#include <utility>

#include "community/MessageFlags.h"
#include "community/MessageNames.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/LayoutPass.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "service/Json.h"
#include "service/RequestBodies.h"
#include "service/Store.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"
#include "shell/FrameTaskManager.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "ui/UserPicture.h"

namespace community {

namespace {

// How long after the bubbles are placed the thread scrolls to the newest, in real seconds: the
// frame's layout has placed them by then.
constexpr float ScrollDelaySeconds = 0.1f;

bool IsLater(const service::DateTime& a, const service::DateTime& b) {
    return a.ToUnixMilliseconds() > b.ToUnixMilliseconds();
}

}  // namespace

void MessageDetailController::Awake() {
    _thread = service::Store::SelectedMessage;
    if (engine::Node* button = ReplyBtn.Get())
        button->Get<engine::Button>().OnClick.AddListener(engine::Bind(this, &MessageDetailController::SendReply));
    if (!_thread || !_thread->Id) return;
    // Without an error callback: a thread whose replies cannot be fetched shows nothing. The
    // endpoint table percent-encodes the thread's id, so no id can steer the address.
    RunTask(service::WebRequestHelper::Get<std::vector<service::Reply>>(
        service::Endpoints::MessageReplies(*_thread->Id),
        engine::Bind(this, &MessageDetailController::RepliesArrived), nullptr));
}

void MessageDetailController::OnDestroy() { RefreshMessageFlags(GetApp()); }

engine::Node* MessageDetailController::CreateReply(engine::Node* bubbleTemplate, const std::string& text,
                                                   const std::string& avatarUrl) {
    engine::Node* bubble = AddBubble(bubbleTemplate, text, avatarUrl);
    if (engine::Node* container = Container.Get()) engine::LayoutPass::RebuildSubtree(*container);
    return bubble;
}

engine::Node* MessageDetailController::AddBubble(engine::Node* bubbleTemplate, const std::string& text,
                                                 const std::string& avatarUrl) {
    engine::Node* container = Container.Get();
    if (!container || !bubbleTemplate) return nullptr;
    engine::Node& bubble = engine::Instantiate(*bubbleTemplate, container);
    bubble.SetActive(true);
    if (engine::Node* content = bubble.Find(MessageNames::BubbleContent)) content->Get<engine::Text>().SetContent(text);
    if (engine::Node* picture = bubble.Find(MessageNames::BubbleImage)) picture->Get<ui::UserPicture>().ShowUrl(avatarUrl);
    return &bubble;
}

void MessageDetailController::RepliesArrived(std::vector<service::Reply> replies) {
    if (!_thread) return;
    const service::UserBasicInfo creator = _thread->Creator.value_or(service::UserBasicInfo{});
    const service::UserBasicInfo receiver = _thread->Receiver.value_or(service::UserBasicInfo{});
    if (_thread->Type == service::MessageType::Comment)
        AddBubble(MyReply.Get(), _thread->Title.value_or(""), creator.Image.value_or(""));
    else if (_thread->Type == service::MessageType::Custom || _thread->Type == service::MessageType::Feedback)
        AddBubble(MyReply.Get(), _thread->Content.value_or(""), creator.Image.value_or(""));
    for (const service::Reply& reply : replies) {
        const bool creatorSide = reply.CreatorId.value_or("") == creator.Id.value_or("");
        const service::UserBasicInfo& author = creatorSide ? creator : receiver;
        if (!newMessageSplit && IsLater(reply.CreatedOn, _thread->LastTimeRead)) {
            newMessageSplit = true;
            if (engine::Node* container = Container.Get(); container && NewMessageText.Get()) {
                engine::Instantiate(*NewMessageText.Get(), container).SetActive(true);
            }
        }
        AddBubble(creatorSide ? MyReply.Get() : UserReply.Get(), reply.Content.value_or(""), author.Image.value_or(""));
    }
    // One layout for the whole thread: laying it out after each bubble would cost the length of
    // the thread for every bubble added.
    if (engine::Node* container = Container.Get()) engine::LayoutPass::RebuildSubtree(*container);
    ScrollToBottomSoon();
    // Read on this device only; the row's marker was hidden when the thread was opened.
    _thread->IsRead = true;
}

void MessageDetailController::ScrollToBottom() {
    if (engine::ScrollView* scroll = scrollRect.Get()) scroll->SetVerticalNormalizedPosition(0);
}

void MessageDetailController::ScrollToBottomSoon() {
    shell::FrameTaskManager::Instance().DelayExectutor(ScrollDelaySeconds,
                                                       engine::Bind(this, &MessageDetailController::ScrollToBottom));
}

void MessageDetailController::SendReply() {
    engine::InputField* input = Input.Get();
    if (!input || input->GetText().empty() || !_thread || !_thread->Id) return;
    std::shared_ptr<service::User> user = service::Store::GetUser();
    if (!user) return;
    const std::string text = input->GetText();
    const service::ContentRequest body{user->Id, text};
    // Without an error callback: a reply the service did not take shows nothing, and the box keeps
    // its text.
    RunTask(service::WebRequestHelper::Post(service::Endpoints::MessageReply(*_thread->Id), service::ToJson(body),
                                            engine::Bind(this, &MessageDetailController::ReplySent, text), nullptr));
}

void MessageDetailController::ReplySent(std::string text, const std::string&) {
    std::shared_ptr<service::User> user = service::Store::GetUser();
    CreateReply(MyReply.Get(), text, user ? user->Image.value_or("") : "");
    ScrollToBottomSoon();
    if (engine::InputField* input = Input.Get()) input->SetText("");
}

void MessageDetailController::Back() { shell::Screens::Close(shell::ScreenNames::MessageDetail); }

}  // namespace community
