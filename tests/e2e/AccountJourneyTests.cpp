// A new person's whole way through the account and community screens, against the real service on
// 127.0.0.1 and a real browser: signed in through the service's page in headless Chromium from the
// profile tab, greeted, a piece of feedback sent, a message written from another person's page
// that they answer through the service (with their own token), the unread marker on the messages
// tab and the answer in the thread, signed out to the guest, and the data reset back to the start
// page.

#include <string>
#include <vector>

#include "LoginBrowserSupport.h"
#include "classdetail/ClassDetailScenes.h"
#include "community/CommunityScenes.h"
#include "engine/InputField.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "service/Json.h"
#include "service/Message.h"
#include "service/RequestBodies.h"
#include "service/Reply.h"
#include "support/SignIn.h"

namespace account::testing {
namespace {

constexpr const char* Profile = "Canvas/Page/Scroll/Content";
constexpr const char* Tabs = "Canvas/TabBar/Tabs";

class AccountJourney : public LoginBrowserTest {
protected:
    void SetUp() override {
        LoginBrowserTest::SetUp();
        community::RegisterScenes(_app->Scenes());
        classdetail::RegisterScenes(_app->Scenes());
    }

    // The first node named `name` in the loaded screen `screen` (a test failure when there is none).
    engine::Node* Named(const std::string& screen, const std::string& name) {
        engine::Scene* scene = _app->Scenes().GetSceneByName(screen);
        if (!scene) {
            ADD_FAILURE() << screen << " is not open";
            return nullptr;
        }
        for (const auto& root : scene->RootNodes())
            if (engine::Node* found = root->Name() == name ? root.get() : root->FindDescendant(name)) return found;
        ADD_FAILURE() << "no " << name << " in " << screen;
        return nullptr;
    }
    // The node at `path` (from a top-level node's name) in the loaded screen `screen`, or null.
    engine::Node* At(const std::string& screen, const std::string& path) {
        engine::Scene* scene = _app->Scenes().GetSceneByName(screen);
        if (!scene) return nullptr;
        const std::string top = path.substr(0, path.find('/'));
        const std::string rest = path.find('/') == std::string::npos ? "" : path.substr(path.find('/') + 1);
        for (const auto& root : scene->RootNodes())
            if (root->Name() == top) return root->Find(rest);
        return nullptr;
    }
    void TapAt(const std::string& screen, const std::string& path) {
        engine::Node* node = At(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        TapNode(node);
    }
    void TapNode(engine::Node* node) {
        ASSERT_NE(node, nullptr);
        _app->Tap(engine::TestApp::CenterOf(*node));
        SeeToasts();
    }
    std::string TextOf(const std::string& screen, const std::string& path) {
        engine::Node* node = At(screen, path);
        return node ? node->Get<engine::Text>().Content() : "<no " + path + " in " + screen + ">";
    }

    // The thread's bubbles as (template name, text), top to bottom, with the new-replies line.
    std::vector<std::pair<std::string, std::string>> Bubbles() {
        std::vector<std::pair<std::string, std::string>> bubbles;
        engine::Node* container = At("MessageDetail", "Canvas/Page/scrollRect/Container");
        if (!container) return bubbles;
        for (std::size_t i = 0; i < container->ChildCount(); ++i) {
            engine::Node* child = container->Child(i);
            if (!child->ActiveSelf()) continue;
            engine::Node* content = child->Find("Content");
            bubbles.emplace_back(child->Name(), content ? content->Get<engine::Text>().Content() : "");
        }
        return bubbles;
    }
    bool Shows(const std::string& text) {
        for (const auto& bubble : Bubbles())
            if (bubble.second == text) return true;
        return false;
    }
    // The shown inbox row titled `title`, or null.
    engine::Node* Row(const std::string& title) {
        engine::Node* list = At("Message", "Canvas/Page/List/MessageContainer");
        if (!list) return nullptr;
        for (std::size_t i = 0; i < list->ChildCount(); ++i) {
            engine::Node* child = list->Child(i);
            engine::Node* shown = child->Find("Info/Message");
            if (child->ActiveSelf() && shown && shown->Get<engine::Text>().Content() == title) return child;
        }
        return nullptr;
    }
    bool MarkerShown() {
        engine::Node* flag = At("Layout", std::string(Tabs) + "/MessageIcon/NewMessageFlag");
        return flag && flag->ActiveSelf();
    }

    // A request of `as` to the service from outside the app (the other person's own phone).
    std::string Call(const service::User& as, platform::HttpMethod method, const std::string& path,
                     const std::string& body = {}) {
        std::vector<platform::HttpHeader> headers{{"Authorization", "Bearer " + as.AccessToken.value_or("")}};
        if (!body.empty()) headers.push_back({"Content-Type", "application/json"});
        auto request = _http->Send(method, "https://127.0.0.1:" + std::to_string(_service->ApiPort()) + "/Workout" + path,
                                   headers, body);
        EXPECT_TRUE(FramesUntil([&] { return request->IsDone(); })) << path;
        EXPECT_TRUE(request->Response().Succeeded()) << path << ": " << request->Response().Error << " " << request->Response().Body;
        return request->Response().Body;
    }
};

TEST_F(AccountJourney, ANewPersonSignsInThroughTheBrowserWritesAndReadsMessagesSignsOutAndResets) {
    if (ChromiumMissing()) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium); the browser sign-in is not tried";
    const service::User coach = test::support::SignInDirectly(_dir.Path() + "/service", "旅程教练");
    ASSERT_TRUE(coach.Id.has_value());

    // The profile tab as a guest, and the sign-in from it, through the service's page in Chromium.
    _app->LoadScene("Layout");
    FramesFor(0.3);
    TapAt("Layout", std::string(Tabs) + "/Profile");
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("Profile"); }));
    FramesFor(0.2);
    EXPECT_EQ(TextOf("Profile", std::string(Profile) + "/Header/Who/Name"), "访客(Guest)");
    OpenSignInPagesInChromium();
    TapAt("Profile", std::string(Profile) + "/Header/Who/LoginBtn");
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("Login"); }));
    FramesFor(0.2);
    TapAt("Login", "Login/Page/Agreement/Toggle");
    TapAt("Login", "Login/Page/WxLogin");
    FillInTheSignInPage("旅程新人", "journey passphrase 1");
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("Login"); }, 40)) << ::testing::PrintToString(_toasts);
    const std::string left = PageTextOnceItSays(BackToTheApp);
    EXPECT_NE(left.find(BackToTheApp), std::string::npos) << left;
    auto me = service::Store::GetUser();
    ASSERT_NE(me, nullptr);
    ASSERT_TRUE(me->Id.has_value());
    EXPECT_EQ(me->Name.value_or(""), "旅程新人");

    // A new person is greeted, and the profile shows their name once the greeting is closed.
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("NewUserAlert"); }));
    FramesFor(0.2);
    EXPECT_EQ(TextOf("NewUserAlert", "Canvas/Card/Title"), "欢迎加入");
    TapAt("NewUserAlert", "Canvas/Card/CloseBtn");
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("NewUserAlert"); }));
    EXPECT_TRUE(FramesUntil([&] { return TextOf("Profile", std::string(Profile) + "/Header/Who/Name") == "旅程新人"; }));

    // Feedback from the profile: sent, thanked for, and the form closes.
    TapAt("Profile", std::string(Profile) + "/More/GoToFeedback");
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("Feedback"); }));
    FramesFor(0.2);
    engine::Node* feedback = Named("Feedback", "FeedbackInput");
    ASSERT_NE(feedback, nullptr);
    feedback->Get<engine::InputField>().SetText("练习页的延时画面很好用，希望能加慢放。");
    TapNode(Named("Feedback", "SubmitFeedbackPanel"));
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("Feedback"); })) << ::testing::PrintToString(_toasts);
    EXPECT_TRUE(FramesUntil([&] { return Toasted("发送成功！"); }, 10)) << ::testing::PrintToString(_toasts);

    // The service answers feedback at once: its thread is in the inbox, unread, with the answer.
    TapAt("Layout", std::string(Tabs) + "/MessageIcon");
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("Message"); }));
    engine::Node* row = nullptr;
    ASSERT_TRUE(FramesUntil([&] { return (row = Row("意见反馈")) != nullptr; }));
    EXPECT_TRUE(row->Find("UserInfo/UnRead")->ActiveSelf());
    TapNode(row);
    ASSERT_TRUE(FramesUntil([&] { return Shows("练习页的延时画面很好用，希望能加慢放。") && Bubbles().size() >= 2; }));
    EXPECT_FALSE(row->Find("UserInfo/UnRead")->ActiveSelf());
    TapNode(Named("MessageDetail", "Back"));
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("MessageDetail"); }));
    // Everything seen (the welcome notes in the list, the feedback in its thread): leaving the thread
    // asks the service, and there is no news.
    FramesFor(1);
    EXPECT_FALSE(MarkerShown());

    // The new person writes to the coach from the coach's page ("私信"); the coach finds it in
    // their inbox through the service and answers it with their own token.
    service::Store::SelectedUser = std::make_shared<service::UserBasicInfo>(
        service::UserBasicInfo{coach.Id, coach.Name, coach.Image});
    _app->LoadScene("UserPage");
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("UserPage"); }));
    engine::Node* coachName = Named("UserPage", "UserName");
    ASSERT_NE(coachName, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return coachName->Get<engine::Text>().Content() == "旅程教练"; }));
    TapNode(Named("UserPage", "ShowFeedbackPanel"));
    FramesFor(0.2);
    Named("UserPage", "FeedbackInput")->Get<engine::InputField>().SetText("教练好，明天一起练吗？");
    TapNode(Named("UserPage", "SubmitFeedbackPanel"));
    EXPECT_TRUE(FramesUntil([&] { return Toasted("发送成功！") && !Named("UserPage", "FeedbackPanel")->ActiveSelf(); }, 10))
        << ::testing::PrintToString(_toasts);
    TapNode(Named("UserPage", "Back"));
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("UserPage"); }));

    const auto coachInbox = service::FromJson<std::vector<service::Message>>(
        Call(coach, platform::HttpMethod::Get, "/api/workout/users/" + *coach.Id + "/messages"));
    ASSERT_TRUE(coachInbox.Ok());
    std::string threadId;
    for (const service::Message& message : coachInbox.Value())
        if (message.Content == "教练好，明天一起练吗？" && message.Creator && message.Creator->Id == me->Id) threadId = *message.Id;
    ASSERT_FALSE(threadId.empty()) << "the coach has no thread from the new person";
    const service::ContentRequest answer{coach.Id, "好啊，早上七点，记得带水"};
    Call(coach, platform::HttpMethod::Post, "/api/workout/messages/" + threadId + "/reply", service::ToJson(answer));

    // The messages tab keeps the list it loaded: pulled again, the private messages show the
    // thread unread, and it opens with the answer after the new-replies line.
    TapAt("Layout", std::string(Tabs) + "/Profile");
    FramesFor(0.2);
    _app->UnloadScene("Message");
    TapAt("Layout", std::string(Tabs) + "/MessageIcon");
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("Message"); }));
    FramesFor(0.3);
    TapNode(Named("Message", "ShowCustom"));
    ASSERT_TRUE(FramesUntil([&] { return (row = Row("教练好，明天一起练吗？")) != nullptr; }));
    EXPECT_TRUE(row->Find("UserInfo/UnRead")->ActiveSelf());
    EXPECT_EQ(Row("意见反馈"), nullptr) << "the private-message filter shows feedback";
    TapNode(row);
    ASSERT_TRUE(FramesUntil([&] { return Shows("好啊，早上七点，记得带水"); }));
    {
        const auto bubbles = Bubbles();
        ASSERT_EQ(bubbles.size(), 3u) << ::testing::PrintToString(bubbles);
        EXPECT_EQ(bubbles[0].second, "教练好，明天一起练吗？");
        EXPECT_EQ(bubbles[1].first, "NewMessageText");
    }

    // The new person answers in the thread; the coach reads it and answers once more.
    Named("MessageDetail", "Input")->Get<engine::InputField>().SetText("好的，七点见");
    TapNode(Named("MessageDetail", "ReplyBtn"));
    ASSERT_TRUE(FramesUntil([&] { return Shows("好的，七点见"); }));
    const auto replies = service::FromJson<std::vector<service::Reply>>(
        Call(coach, platform::HttpMethod::Get, "/api/workout/messages/" + threadId));
    ASSERT_TRUE(replies.Ok());
    ASSERT_FALSE(replies.Value().empty());
    EXPECT_EQ(replies.Value().back().Content, "好的，七点见");
    EXPECT_EQ(replies.Value().back().CreatorId, me->Id);
    const service::ContentRequest again{coach.Id, "那就七点，记得带水"};
    Call(coach, platform::HttpMethod::Post, "/api/workout/messages/" + threadId + "/reply", service::ToJson(again));

    // Leaving the thread asks the service for news: the coach's answer lights the tab's marker.
    TapNode(Named("MessageDetail", "Back"));
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("MessageDetail"); }));
    EXPECT_TRUE(FramesUntil([&] { return MarkerShown(); })) << "the messages tab shows no new-message marker";

    // The thread again: the answer comes after the new-replies line; having read it, the marker goes.
    TapNode(row);
    ASSERT_TRUE(FramesUntil([&] { return Shows("那就七点，记得带水"); }));
    const auto bubbles = Bubbles();
    ASSERT_GE(bubbles.size(), 2u);
    EXPECT_EQ(bubbles.back().second, "那就七点，记得带水");
    int line = -1;
    for (std::size_t i = 0; i < bubbles.size(); ++i)
        if (bubbles[i].first == "NewMessageText") line = static_cast<int>(i);
    EXPECT_GE(line, 1) << ::testing::PrintToString(bubbles);
    TapNode(Named("MessageDetail", "Back"));
    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("MessageDetail"); }));
    EXPECT_TRUE(FramesUntil([&] { return !MarkerShown(); })) << "the marker stays after the answer was read";

    // Signed out: the profile shows the guest again; the reset ends on the start page alone.
    TapAt("Layout", std::string(Tabs) + "/Profile");
    FramesFor(0.3);
    TapNode(Named("Profile", "Logout"));
    ASSERT_TRUE(FramesUntil([&] { return service::Store::GetUser() == nullptr; }));
    EXPECT_TRUE(FramesUntil([&] { return TextOf("Profile", std::string(Profile) + "/Header/Who/Name") == "访客(Guest)"; }));
    TapNode(Named("Profile", "Clean"));
    ASSERT_TRUE(FramesUntil([&] { return IsOpen("Index") && !IsOpen("Layout") && !IsOpen("Profile"); }));
    EXPECT_FALSE(IsOpen("Message"));
}

}  // namespace
}  // namespace account::testing
