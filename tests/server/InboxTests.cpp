// Messages over HTTPS on loopback: per-person read state, thread read marking, replies, direct
// messages, feedback and the new-message flag.

#include <gtest/gtest.h>

#include "server/ServiceHarness.h"
#include "service/Json.h"

namespace server::test {
namespace {

// Each test gets a fixture of its own and so a fresh service, which is why names such as "una" and
// "vic" can be used again.
class Inbox : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.Started()) << service.StartError(); }

    // Listing is not a neutral act: it marks System and Task notices as seen, though the list it
    // returns still shows them as they were before. Tests also call it for that effect alone.
    std::vector<service::Message> Threads(const service::User& user) {
        auto answer = service.Call("GET", "/api/workout/users/" + *user.Id + "/messages", "", *user.AccessToken);
        EXPECT_EQ(answer.Status, 200) << answer.Body;
        auto threads = service::FromJson<std::vector<service::Message>>(answer.Body);
        EXPECT_TRUE(threads.Ok()) << answer.Body;
        return threads.Ok() ? threads.Value() : std::vector<service::Message>{};
    }

    bool HasNew(const service::User& user) {
        auto answer = service.Call("GET", "/api/workout/users/" + *user.Id + "/has-new-message", "", *user.AccessToken);
        EXPECT_EQ(answer.Status, 200);
        auto value = service::FromJson<bool>(answer.Body);
        EXPECT_TRUE(value.Ok()) << answer.Body;
        return value.Ok() && value.Value();
    }

    // Fetching a thread's replies is what marks it read for the reader, so many calls ignore the
    // result. With a status other than 200 the caller expects a refusal; a body that does not
    // parse as a list gives an empty one without failing.
    std::vector<service::Reply> Replies(const std::string& id, const service::User& reader, int status = 200) {
        auto answer = service.Call("GET", "/api/workout/messages/" + id, "", *reader.AccessToken);
        EXPECT_EQ(answer.Status, status) << answer.Body;
        auto replies = service::FromJson<std::vector<service::Reply>>(answer.Body);
        return replies.Ok() ? replies.Value() : std::vector<service::Reply>{};
    }

    ServiceHarness service;
};

TEST_F(Inbox, ReadingAThreadMarksItReadForTheReaderOnly) {
    const auto mia = service.SignIn("mia");
    EXPECT_TRUE(HasNew(mia));
    for (const auto& thread : Threads(mia)) Replies(*thread.Id, mia);
    EXPECT_FALSE(HasNew(mia));
    for (const auto& thread : Threads(mia)) {
        EXPECT_TRUE(thread.IsRead);
        // Equality is allowed, since a thread can be read in the very millisecond it was updated.
        EXPECT_GE(thread.LastTimeRead.ToUnixMilliseconds(), thread.LastUpdated.ToUnixMilliseconds());
    }

    // A direct message to another person: a Custom thread, unread for the receiver only.
    const auto ned = service.SignIn("ned");
    // Reads Ned's welcome threads first, so that a raised flag can come only from Mia's message.
    for (const auto& thread : Threads(ned)) Replies(*thread.Id, ned);
    auto sent = service.Call("POST", "/api/workout/users/messages",
                             R"({"CreatorId":")" + *mia.Id + R"(","ReceiverId":")" + *ned.Id +
                                 R"(","Content":"一起练舞吗？"})",
                             *mia.AccessToken);
    ASSERT_EQ(sent.Status, 200) << sent.Body;
    auto id = service::FromJson<std::string>(sent.Body);
    ASSERT_TRUE(id.Ok());
    EXPECT_TRUE(HasNew(ned));
    EXPECT_FALSE(HasNew(mia));
    const auto nedThreads = Threads(ned);
    ASSERT_FALSE(nedThreads.empty());
    // The thread that changed last is expected at the front; the tests below find their thread the
    // same way.
    const auto& custom = nedThreads.front();
    EXPECT_EQ(custom.Id, id.Value());
    EXPECT_EQ(custom.Type, service::MessageType::Custom);
    EXPECT_EQ(custom.Content, "一起练舞吗？");
    EXPECT_EQ(custom.Creator->Id, mia.Id);
    EXPECT_EQ(custom.Receiver->Id, ned.Id);
    EXPECT_FALSE(custom.IsRead);

    // Ned answers; the thread moves and is new for Mia, not for Ned.
    service.Advance(1000);
    // The clock was moved on first, so the reply is later than Mia's last reading and the strict
    // comparison further down can hold.
    auto reply = service.Call("POST", "/api/workout/messages/" + id.Value() + "/reply",
                              R"({"CreatorId":")" + *ned.Id + R"(","Content":"好呀"})", *ned.AccessToken);
    ASSERT_EQ(reply.Status, 200) << reply.Body;
    EXPECT_TRUE(service::FromJson<std::string>(reply.Body).Ok());
    EXPECT_TRUE(HasNew(mia));
    EXPECT_FALSE(HasNew(ned));
    // A copy taken before Mia opens the thread. Its LastTimeRead stays at the earlier reading,
    // even though the Replies call below moves the stored one.
    const auto miaThread = Threads(mia).front();
    EXPECT_EQ(miaThread.Id, id.Value());
    EXPECT_FALSE(miaThread.IsRead);
    const auto replies = Replies(id.Value(), mia);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Content, "好呀");
    EXPECT_EQ(replies[0].CreatorId, ned.Id);
    EXPECT_GT(replies[0].CreatedOn.ToUnixMilliseconds(), miaThread.LastTimeRead.ToUnixMilliseconds())
        << "the reply is after Mia's last reading, so it shows as new";
    EXPECT_FALSE(HasNew(mia));
}

// Two ways of becoming read: notices by being listed, conversations by being opened. The flag has
// to follow both, or it would stay lit for notices that nobody can open.
TEST_F(Inbox, NoticesThatOpenNoThreadCountAsSeenOnceListedWhileConversationsWaitToBeRead) {
    // A new person's welcome notes (a System and a Task thread) are new until the inbox shows them.
    const auto una = service.SignIn("una");
    EXPECT_TRUE(HasNew(una));
    auto first = Threads(una);
    ASSERT_FALSE(first.empty());
    for (const auto& thread : first) {
        ASSERT_TRUE(thread.Type == service::MessageType::System || thread.Type == service::MessageType::Task);
        EXPECT_FALSE(thread.IsRead) << "this listing is the one that shows them as new";
    }
    EXPECT_FALSE(HasNew(una)) << "notices that cannot be opened keep the marker lit for good";
    // The second listing shows the mark that the first one left.
    for (const auto& thread : Threads(una)) EXPECT_TRUE(thread.IsRead);

    // A conversation is read only by reading it, not by being listed.
    const auto vic = service.SignIn("vic");
    auto sent = service.Call("POST", "/api/workout/users/messages",
                             R"({"CreatorId":")" + *vic.Id + R"(","ReceiverId":")" + *una.Id + R"(","Content":"你好"})",
                             *vic.AccessToken);
    ASSERT_EQ(sent.Status, 200) << sent.Body;
    // Una has now seen the new thread in her list but has not opened it, so the flag must stay up.
    Threads(una);
    EXPECT_TRUE(HasNew(una));
    Replies(service::FromJson<std::string>(sent.Body).Value(), una);
    EXPECT_FALSE(HasNew(una));
    // The writer's own listing marks nothing of the receiver's.
    Threads(vic);
    EXPECT_FALSE(HasNew(una));
}

TEST_F(Inbox, ReadingInTheSameMillisecondStillCountsAsRead) {
    // With the clock stopped, creation, update and reading share one timestamp. A thread whose
    // reading time equals its update time must count as read, or the flag could never go out here.
    service.Freeze();
    const auto vic = service.SignIn("vic");
    for (const auto& thread : Threads(vic)) Replies(*thread.Id, vic);
    EXPECT_FALSE(HasNew(vic)) << "welcome threads read at the moment they were made";
    ASSERT_EQ(service.Call("POST", "/api/workout/users/feedback",
                           R"({"CreatorId":")" + *vic.Id + R"(","Content":"好用"})", *vic.AccessToken)
                  .Status,
              200);
    // The feedback carries the same timestamp as the readings before it, yet it must show as new
    // because this thread has not been read.
    EXPECT_TRUE(HasNew(vic)) << "the service's answer is new";
    const auto feedback = Threads(vic).front();
    EXPECT_EQ(Replies(*feedback.Id, vic).size(), 1u);
    EXPECT_FALSE(HasNew(vic)) << "reading the answer at once marks it read";
    EXPECT_TRUE(Threads(vic).front().IsRead);
}

TEST_F(Inbox, ThreadsArePrivateToTheirTwoPeople) {
    const auto oli = service.SignIn("oli");
    const auto pam = service.SignIn("pam");
    // Any thread of Oli's would do; the welcome one exists without sending anything.
    const std::string welcome = *Threads(oli).front().Id;
    Replies(welcome, pam, 403);
    // Pam writes under her own id and token, so the 403 can only be about the thread not being
    // hers.
    EXPECT_EQ(service.Call("POST", "/api/workout/messages/" + welcome + "/reply",
                           R"({"CreatorId":")" + *pam.Id + R"(","Content":"x"})", *pam.AccessToken)
                  .Status,
              403);
    EXPECT_EQ(service.Call("GET", "/api/workout/users/" + *oli.Id + "/messages", "", *pam.AccessToken).Status, 403);
    // A thread that does not exist answers 404, where one belonging to somebody else answered 403.
    Replies("no-such-thread", oli, 404);
    EXPECT_EQ(service.Call("POST", "/api/workout/users/messages",
                           R"({"CreatorId":")" + *oli.Id + R"(","ReceiverId":"ghost","Content":"x"})",
                           *oli.AccessToken)
                  .Status,
              404);
}

TEST_F(Inbox, FeedbackOpensAThreadThatTheServiceAnswers) {
    const auto quinn = service.SignIn("quinn");
    // Puts the flag out first, so that the check after the feedback tests the service's answer and
    // not the welcome notes.
    for (const auto& thread : Threads(quinn)) Replies(*thread.Id, quinn);
    auto answer = service.Call("POST", "/api/workout/users/feedback",
                               R"({"CreatorId":")" + *quinn.Id + R"(","Content":"希望增加更多舞蹈课程"})",
                               *quinn.AccessToken);
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    // The call returns the text of the thanks, not a thread id as a direct message does, so the
    // thread has to be found in the listing.
    auto thanks = service::FromJson<std::string>(answer.Body);
    ASSERT_TRUE(thanks.Ok()) << answer.Body;
    EXPECT_FALSE(thanks.Value().empty());
    EXPECT_TRUE(HasNew(quinn));
    const auto feedback = Threads(quinn).front();
    EXPECT_EQ(feedback.Type, service::MessageType::Feedback);
    EXPECT_EQ(feedback.Content, "希望增加更多舞蹈课程");
    EXPECT_EQ(feedback.Creator->Id, quinn.Id);
    const auto replies = Replies(*feedback.Id, quinn);
    ASSERT_EQ(replies.size(), 1u);
    // The text returned at once and the reply kept in the thread must be the same, so the person
    // finds in the inbox what they were told.
    EXPECT_EQ(replies[0].Content, thanks.Value());
    // The thread's receiver is the service's side of the talk, and the answer must come from it.
    EXPECT_EQ(replies[0].CreatorId, feedback.Receiver->Id);
}

}  // namespace
}  // namespace server::test
