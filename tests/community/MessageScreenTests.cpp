// The messages tab and the thread screen against the real service on 127.0.0.1: the inbox and its
// filters, which rows open a thread, the thread's bubbles on their two sides with the one marker
// before the new replies, sending a reply, and the tab bar's markers refreshed when the screens
// close. People write and answer through the service with their own tokens.

#include <regex>

#include "MessageTestSupport.h"
#include "community/MessageController.h"
#include "community/MessageDetailController.h"
#include "engine/InputField.h"
#include "engine/ScrollView.h"
#include "service/web/ServiceEndpoints.h"
#include "ui/DateText.h"

namespace community::testing {
namespace {

namespace N = MessageNames;
constexpr const char* ListPath = "Canvas/Page/List/MessageContainer";
constexpr const char* ThreadPath = "Canvas/Page/scrollRect/Container";

// One entry of a thread as the screen shows it: the kind of node ("MyReply", "UserReply",
// "NewMessageText") and, for bubbles, its text.
struct Entry {
    std::string Kind;
    std::string Text;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Entry& e) { return out << e.Kind << "(" << e.Text << ")"; }

class MessageScreens : public MessageTest {
protected:
    std::vector<engine::Node*> Rows() {
        std::vector<engine::Node*> rows;
        if (engine::Node* list = In("Message", ListPath))
            for (std::size_t i = 0; i < list->ChildCount(); ++i)
                if (list->Child(i)->ActiveSelf()) rows.push_back(list->Child(i));
        return rows;
    }
    static std::string TextAt(engine::Node& row, const char* path) {
        engine::Node* node = row.Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node ? node->Get<engine::Text>().Content() : "";
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (engine::Node* row : Rows()) titles.push_back(TextAt(*row, N::RowMessage));
        return titles;
    }
    engine::Node* RowTitled(const std::string& title) {
        for (engine::Node* row : Rows())
            if (TextAt(*row, N::RowMessage) == title) return row;
        return nullptr;
    }
    bool EmptyShown() {
        engine::Node* empty = In("Message", "Canvas/Page/List/EmptyImage");
        return empty && empty->ActiveSelf();
    }
    // Opens the messages tab and waits for its list (`rows` of them).
    void OpenInbox(std::size_t rows) {
        _app->LoadScene("Message");
        ASSERT_TRUE(FramesUntil([&] { return Rows().size() == rows; })) << Rows().size() << " rows";
        _app->Frames(2);
    }
    // Opens the thread screen on `thread` and waits until its first entry is there.
    void OpenThread(const service::Message& thread, std::size_t entries) {
        service::Store::SelectedMessage = std::make_shared<service::Message>(thread);
        _app->LoadScene("MessageDetail");
        ASSERT_TRUE(FramesUntil([&] { return Entries().size() >= entries; })) << Entries().size() << " entries";
        _app->Frames(2);
    }
    std::vector<Entry> Entries() {
        std::vector<Entry> entries;
        if (engine::Node* thread = In("MessageDetail", ThreadPath))
            for (std::size_t i = 0; i < thread->ChildCount(); ++i) {
                engine::Node* child = thread->Child(i);
                engine::Node* content = child->Find(N::BubbleContent);
                entries.push_back({child->Name(), content ? content->Get<engine::Text>().Content() : ""});
            }
        return entries;
    }
};

TEST_F(MessageScreens, SignedOutTheListAsksNothingAndOffersTheSignInThatThenShowsTheMessages) {
    _app->LoadScene("Message");
    FramesFor(0.3);
    EXPECT_TRUE(Rows().empty());
    ASSERT_TRUE(EmptyShown());
    EXPECT_EQ(In("Message", "Canvas/Page/List/EmptyImage/Text")->Get<engine::Text>().Content(), "登录后查看消息");
    EXPECT_FALSE(In("Message", "Canvas/Page/List/Loading")->ActiveSelf());
    EXPECT_TRUE(_toasts.empty());
    // The way in is right there.
    engine::Node* signIn = In("Message", "Canvas/Page/List/EmptyImage/SignInBtn");
    ASSERT_NE(signIn, nullptr);
    EXPECT_TRUE(signIn->ActiveInHierarchy());
    Click(signIn);
    EXPECT_TRUE(FramesUntil([&] { return IsLoaded("Login"); }));
    // Signed in there, the inbox behind shows the person's messages without being chosen again.
    SignInOnTheApp(Person("signed-in-from-the-inbox"));
    ASSERT_TRUE(FramesUntil([&] { return Rows().size() == 2; })) << Rows().size() << " rows";
    EXPECT_FALSE(signIn->ActiveSelf());
}

TEST_F(MessageScreens, AGuestWhoSignsInSeesTheirMessagesWhenTheTabIsChosenAgain) {
    _app->LoadScene("Message");
    FramesFor(0.3);
    ASSERT_TRUE(EmptyShown());
    auto& inbox = In("Message", "Canvas")->Get<community::MessageController>();
    // Chosen again still as a guest: nothing is asked for.
    inbox.RefreshForUser();
    FramesFor(0.3);
    EXPECT_TRUE(Rows().empty());
    SignInOnTheApp(Person("guest-then-me"));
    inbox.RefreshForUser();
    // The two welcome messages of a new account.
    ASSERT_TRUE(FramesUntil([&] { return Rows().size() == 2; })) << Rows().size() << " rows";
    EXPECT_FALSE(EmptyShown());
    EXPECT_FALSE(In("Message", "Canvas/Page/List/EmptyImage/SignInBtn")->ActiveSelf()) << "signed in, no sign-in button";
    EXPECT_TRUE(_toasts.empty());
}

TEST_F(MessageScreens, FiltersShowTheirKindsAndAnEmptyFilterShowsTheEmptyStateUntilShowAll) {
    const service::User me = Person("filters-me");
    const service::User friendly = Person("filters-friend");
    const std::string thread = Write(friendly, me, "周末一起练瑜伽吗");
    SignInOnTheApp(me);
    // The two welcome messages of a new account (a System one, then a Task) and the new thread.
    OpenInbox(3);
    EXPECT_FALSE(EmptyShown());
    EXPECT_FALSE(In("Message", "Canvas/Page/List/Loading")->ActiveSelf());

    // The newest change first; the other person of a thread written to me is its writer.
    engine::Node* custom = RowTitled("周末一起练瑜伽吗");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(Rows().front(), custom);
    EXPECT_EQ(TextAt(*custom, N::RowUserName), "filters-friend");
    EXPECT_TRUE(custom->Find(N::RowUnRead)->ActiveSelf());
    // The time of the last change, month-day and 24-hour time; written just now.
    const std::string time = TextAt(*custom, N::RowTime);
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d-\d\d \d\d:\d\d)"))) << time;
    EXPECT_EQ(time, ui::MonthDayTime(Thread(me, thread).LastUpdated));
    EXPECT_NE(custom->Find(N::RowUserImageImage), nullptr);

    struct Case {
        const char* Button;
        int Index;
        std::vector<std::string> Titles;
    } cases[] = {
        {N::ShowAward, 1, {"新手任务：完成第一次跟练"}},
        {N::ShowCustom, 3, {"周末一起练瑜伽吗"}},
        {N::ShowUnRead, 2, {"周末一起练瑜伽吗", "新手任务：完成第一次跟练", "欢迎来到 Stepback"}},
        {N::ShowAll, 0, {"周末一起练瑜伽吗", "新手任务：完成第一次跟练", "欢迎来到 Stepback"}},
    };
    const char* buttons[] = {N::ShowAll, N::ShowAward, N::ShowUnRead, N::ShowCustom};
    for (const Case& c : cases) {
        Click("Message", std::string("Canvas/Page/Filters/") + c.Button);
        _app->Frame();
        EXPECT_EQ(Titles(), c.Titles) << c.Button;
        EXPECT_FALSE(EmptyShown()) << c.Button;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(In("Message", std::string("Canvas/Page/Filters/") + buttons[i] + "/Active")->ActiveSelf(), i == c.Index)
                << c.Button << " / " << buttons[i];
    }

    // A person with no custom thread: that filter shows the empty state, and ShowAll hides it.
    _app->UnloadScene("Message");
    _app->Frame();
    service::CacheStore::ClearMemory();
    SignInOnTheApp(Person("filters-alone"));
    OpenInbox(2);
    Click("Message", "Canvas/Page/Filters/ShowCustom");
    _app->Frame();
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(EmptyShown());
    EXPECT_EQ(In("Message", "Canvas/Page/List/EmptyImage/Text")->Get<engine::Text>().Content(), "暂无消息");
    Click("Message", "Canvas/Page/Filters/ShowAll");
    _app->Frame();
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_FALSE(EmptyShown());
}

TEST_F(MessageScreens, SystemAndTaskRowsOpenNothingAndAThreadRowOpensAndLosesItsMarker) {
    const service::User me = Person("open-me");
    Write(Person("open-friend"), me, "你的动作很标准");
    SignInOnTheApp(me);
    OpenInbox(3);
    for (const char* title : {"欢迎来到 Stepback", "新手任务：完成第一次跟练"}) {
        engine::Node* row = RowTitled(title);
        ASSERT_NE(row, nullptr) << title;
        row->Get<engine::Button>().Click();
        FramesFor(0.2);
        EXPECT_EQ(SceneOf("MessageDetail"), nullptr) << title;
        EXPECT_TRUE(row->Find(N::RowUnRead)->ActiveSelf()) << title;
    }
    EXPECT_EQ(service::Store::SelectedMessage, nullptr);

    engine::Node* row = RowTitled("你的动作很标准");
    ASSERT_NE(row, nullptr);
    row->Get<engine::Button>().Click();
    EXPECT_FALSE(row->Find(N::RowUnRead)->ActiveSelf());
    ASSERT_TRUE(service::Store::SelectedMessage);
    EXPECT_EQ(service::Store::SelectedMessage->Title, "你的动作很标准");
    ASSERT_TRUE(FramesUntil([&] { return Entries().size() == 1; }));
    // Once its replies are shown the thread is read here, and the unread filter leaves it out.
    EXPECT_TRUE(service::Store::SelectedMessage->IsRead);
    Click("Message", "Canvas/Page/Filters/ShowUnRead");
    _app->Frame();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"新手任务：完成第一次跟练", "欢迎来到 Stepback"}));
}

TEST_F(MessageScreens, AnAnswerFromTheOtherPersonShowsUnreadAndAfterTheOneMarker) {
    const service::User writer = Person("flow-writer");
    const service::User answerer = Person("flow-answerer");
    const std::string thread = Write(writer, answerer, "请问这个动作膝盖要弯多少");
    Answer(answerer, thread, "大约九十度");
    Answer(answerer, thread, "注意膝盖不要超过脚尖");

    SignInOnTheApp(writer);
    OpenInbox(3);
    engine::Node* row = RowTitled("请问这个动作膝盖要弯多少");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->Find(N::RowUnRead)->ActiveSelf());
    EXPECT_EQ(TextAt(*row, N::RowUserName), "flow-answerer");
    row->Get<engine::Button>().Click();
    ASSERT_TRUE(FramesUntil([&] { return Entries().size() == 4; }));
    const std::vector<Entry> expected{{"MyReply", "请问这个动作膝盖要弯多少"},
                                      {"NewMessageText", ""},
                                      {"UserReply", "大约九十度"},
                                      {"UserReply", "注意膝盖不要超过脚尖"}};
    EXPECT_EQ(Entries(), expected);
}

TEST_F(MessageScreens, RepliesAllReadBeforeShowNoMarker) {
    const service::User writer = Person("read-writer");
    const service::User answerer = Person("read-answerer");
    const std::string thread = Write(writer, answerer, "谢谢教练");
    Answer(answerer, thread, "不客气");
    // The writer reads the thread elsewhere first, so the list's reading time is after the answer.
    Replies(writer, thread);
    SignInOnTheApp(writer);
    OpenThread(Thread(writer, thread), 2);
    FramesFor(0.2);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"MyReply", "谢谢教练"}, {"UserReply", "不客气"}}));
}

TEST_F(MessageScreens, InAThreadStartedByAnotherPersonTheirRepliesAreOnTheCreatorsSide) {
    const service::User me = Person("side-me");
    const service::User other = Person("side-other");
    const std::string thread = Write(other, me, "明天几点练");
    Answer(me, thread, "早上七点");
    Answer(other, thread, "好的");
    SignInOnTheApp(me);
    OpenThread(Thread(me, thread), 3);
    auto* controller = In("MessageDetail", "Canvas")->GetComponent<MessageDetailController>();
    ASSERT_NE(controller, nullptr);
    // My own earlier reply was read when written; only the other person's answer after it is new.
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"MyReply", "明天几点练"},
                                             {"UserReply", "早上七点"},
                                             {"NewMessageText", ""},
                                             {"MyReply", "好的"}}));
    // A reply sent now shows on the signed-in side.
    In("MessageDetail", "Canvas/Page/InputBar/Input")->Get<engine::InputField>().SetText("不见不散");
    Click("MessageDetail", "Canvas/Page/InputBar/ReplyBtn");
    ASSERT_TRUE(FramesUntil([&] { return Entries().size() == 5; }));
    EXPECT_EQ(Entries().back(), (Entry{"MyReply", "不见不散"}));
}

TEST_F(MessageScreens, ACommentStartsWithItsTitleAndFeedbackWithItsContent) {
    const service::User me = Person("first-me");
    // A comment on someone else's video opens a Comment thread to its creator.
    auto videos = service::FromJson<std::vector<service::Video>>(
        Call(me, platform::HttpMethod::Get, "/api/workout/users/test/videos?type=Index"));
    ASSERT_TRUE(videos.Ok()) << videos.Error();
    ASSERT_FALSE(videos.Value().empty());
    const service::CommentRequest comment{me.Id, "跟着练了三天，很有效"};
    Call(me, platform::HttpMethod::Post, "/api/workout/videos/" + *videos.Value().front().Id + "/comments",
         service::ToJson(comment));
    // Feedback opens a Feedback thread that the service answers at once.
    const service::ContentRequest feedback{me.Id, "希望增加夜间模式"};
    Call(me, platform::HttpMethod::Post, "/api/workout/users/feedback", service::ToJson(feedback));

    std::optional<service::Message> commentThread, feedbackThread;
    for (const service::Message& message : Inbox(me)) {
        if (message.Type == service::MessageType::Comment) commentThread = message;
        if (message.Type == service::MessageType::Feedback) feedbackThread = message;
    }
    ASSERT_TRUE(commentThread && feedbackThread);
    SignInOnTheApp(me);

    // The first entry reads the Title of a comment: a record whose two texts differ tells them apart.
    service::Message titled = *commentThread;
    titled.Title = "标题";
    titled.Content = "正文";
    OpenThread(titled, 1);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"MyReply", "标题"}}));
    _app->UnloadScene("MessageDetail");
    _app->Frame();

    service::Message content = *feedbackThread;
    content.Title = "标题";
    OpenThread(content, 3);
    const std::vector<Entry> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (Entry{"MyReply", "希望增加夜间模式"}));
    EXPECT_EQ(entries[1].Kind, "NewMessageText");
    EXPECT_EQ(entries[2].Kind, "UserReply");
    EXPECT_FALSE(entries[2].Text.empty());
}

TEST_F(MessageScreens, SendingAReplyShowsItAndEmptiesTheBoxWhileAnEmptyOrRefusedOneChangesNothing) {
    const service::User me = Person("send-me");
    const service::User other = Person("send-other");
    const std::string thread = Write(me, other, "教练好");
    SignInOnTheApp(me);
    OpenThread(Thread(me, thread), 1);
    FramesFor(0.3);
    auto& input = In("MessageDetail", "Canvas/Page/InputBar/Input")->Get<engine::InputField>();

    // An empty box sends nothing.
    Click("MessageDetail", "Canvas/Page/InputBar/ReplyBtn");
    FramesFor(0.5);
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(Replies(me, thread).empty());

    input.SetText("今天练完了");
    Click("MessageDetail", "Canvas/Page/InputBar/ReplyBtn");
    ASSERT_TRUE(FramesUntil([&] { return Entries().size() == 2; }));
    EXPECT_EQ(Entries().back(), (Entry{"MyReply", "今天练完了"}));
    EXPECT_EQ(input.GetText(), "");
    const auto replies = Replies(me, thread);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Content, "今天练完了");
    EXPECT_EQ(replies[0].CreatorId, me.Id);

    // A thread that is not mine: the service refuses, nothing is shown and the text stays.
    _app->UnloadScene("MessageDetail");
    _app->Frame();
    const service::User stranger = Person("send-stranger");
    const std::string foreign = Write(stranger, other, "别人的对话");
    service::Message notMine = Thread(other, foreign);
    OpenThread(notMine, 0);
    FramesFor(0.5);
    auto& box = In("MessageDetail", "Canvas/Page/InputBar/Input")->Get<engine::InputField>();
    box.SetText("插一句");
    Click("MessageDetail", "Canvas/Page/InputBar/ReplyBtn");
    FramesFor(1.0);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(box.GetText(), "插一句");
    EXPECT_TRUE(Replies(other, foreign).empty());
}

TEST_F(MessageScreens, TheThreadScrollsToTheNewestBubble) {
    const service::User me = Person("scroll-me");
    const service::User other = Person("scroll-other");
    const std::string thread = Write(other, me, "第一条");
    for (int i = 0; i < 24; ++i) Answer(i % 2 ? me : other, thread, "第 " + std::to_string(i + 2) + " 条：动作要点");
    SignInOnTheApp(me);
    // The first entry and 24 replies; my own reply is the last change, so none is new.
    OpenThread(Thread(me, thread), 25);
    FramesFor(0.4);
    auto& scroll = In("MessageDetail", "Canvas/Page/scrollRect")->Get<engine::ScrollView>();
    ASSERT_GT(scroll.Content()->RectSize().y, scroll.Viewport()->RectSize().y + 100) << "the thread must be longer than its view";
    EXPECT_NEAR(scroll.VerticalNormalizedPosition(), 0, 0.01);
}

TEST_F(MessageScreens, ClosingEitherScreenRefreshesTheTabBarsMarkers) {
    const service::User me = Person("flags-me");
    SignInOnTheApp(me);
    _app->LoadScene("Layout");
    FramesFor(0.3);
    engine::Node* flag = In("Layout", "Canvas/TabBar/Tabs/MessageIcon/NewMessageFlag");
    ASSERT_NE(flag, nullptr);
    EXPECT_FALSE(flag->ActiveSelf());
    // Someone wrote and it is unread: closing the thread screen (on another thread) shows the marker.
    const service::User other = Person("flags-other");
    Write(other, me, "有空一起练吗");
    service::Message welcome = Inbox(me).back();
    ASSERT_NE(welcome.Type, service::MessageType::Custom);
    OpenThread(welcome, 0);
    _app->UnloadScene("MessageDetail");
    ASSERT_TRUE(FramesUntil([&] { return flag->ActiveSelf(); }));

    // Once every thread has been read, closing the messages tab hides it again.
    for (const service::Message& message : Inbox(me)) Replies(me, *message.Id);
    _app->LoadScene("Message");
    FramesFor(0.3);
    _app->UnloadScene("Message");
    ASSERT_TRUE(FramesUntil([&] { return !flag->ActiveSelf(); }));

    // Both screens still open when the app ends: their goodbye to the tab bar does no harm.
    _app->LoadScene("Message");
    OpenThread(welcome, 0);
    FramesFor(0.2);
    _app.reset();
}

}  // namespace
}  // namespace community::testing
