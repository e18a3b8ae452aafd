// The feedback form against the real service on 127.0.0.1: an empty text is refused with a toast
// and sends nothing, a text of several lines is sent once however often the button is tapped and
// the form closes, and a refusal shows the service's own words and keeps the form with its text.

#include <string>
#include <vector>

#include "ProfileTestSupport.h"
#include "account/FeedbackController.h"
#include "account/FeedbackTexts.h"
#include "engine/InputField.h"
#include "server/Inbox.h"

namespace account::testing {
namespace {

namespace Names = FeedbackNames;
namespace Words = FeedbackTexts;

class FeedbackTest : public AccountTest {
protected:
    void OpenForm() { App().LoadScene("Feedback"); }
    engine::InputField& Input() { return In("Feedback", "Canvas/Page/FeedbackInput")->Get<engine::InputField>(); }
    void Type(const std::string& text) {
        engine::InputField& input = Input();
        input.Focus();
        input.InsertText(text);
    }
    void Send() { Click("Feedback", "Canvas/Page/SubmitFeedbackPanel"); }
    FeedbackController& Controller() { return In("Feedback", "Canvas")->Get<FeedbackController>(); }

    // The feedback texts the service holds from `userId`, oldest first.
    static std::vector<std::string> FeedbackAtTheService(const std::string& userId) {
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        EXPECT_TRUE(db) << db.Error();
        std::vector<std::string> texts;
        if (!db) return texts;
        server::Catalogue addresses(*db.Value(), Origin());
        for (const service::Message& thread : server::Inbox(*db.Value()).Threads(userId, addresses)) {
            if (thread.Type == service::MessageType::Feedback && thread.Content) texts.push_back(*thread.Content);
        }
        return texts;
    }
};

TEST_F(FeedbackTest, AnEmptyTextIsRefusedWithAToastAndSendsNothing) {
    auto user = SignIn("空反馈");
    ASSERT_TRUE(user);
    OpenForm();
    for (const std::string text : {"", "   ", "\n\n", " \t\n "}) {
        ClearToasts();
        Input().SetText(text);
        Send();
        FramesFor(0.2);
        EXPECT_EQ(_toasts, std::vector<std::string>{Words::Empty}) << '"' << text << '"';
        EXPECT_FALSE(Controller().IsSending());
        EXPECT_TRUE(IsLoaded("Feedback"));
    }
    EXPECT_TRUE(FeedbackAtTheService(*user->Id).empty());
}

TEST_F(FeedbackTest, ATextOfSeveralLinesIsSentOnceAndTheFormCloses) {
    auto user = SignIn("多行反馈");
    ASSERT_TRUE(user);
    App().LoadScene("Profile");
    OpenForm();
    // Enter starts a new line in the form; it does not send.
    Type("第一行");
    Input().Enter();
    Type("second line");
    EXPECT_EQ(Input().GetText(), "第一行\nsecond line");
    EXPECT_TRUE(IsLoaded("Feedback"));

    ClearToasts();
    Send();
    Send();
    EXPECT_TRUE(Controller().IsSending());
    ASSERT_TRUE(FramesUntil([&] { return !IsLoaded("Feedback"); }));
    FramesFor(0.3);
    EXPECT_EQ(_toasts, std::vector<std::string>{Words::Sent});
    EXPECT_EQ(FeedbackAtTheService(*user->Id), std::vector<std::string>{"第一行\nsecond line"});
    EXPECT_TRUE(IsLoaded("Profile"));
}

TEST_F(FeedbackTest, ARefusalShowsTheServicesWordsAndKeepsTheFormWithItsText) {
    auto user = SignIn("被拒反馈");
    ASSERT_TRUE(user);
    auto stale = std::make_shared<service::User>(*user);
    stale->AccessToken = "no-longer-good";
    ASSERT_TRUE(service::Store::UpdateUser(stale));
    OpenForm();
    Type("网络不好的时候");
    ClearToasts();
    Send();
    ASSERT_TRUE(FramesUntil([&] { return !Controller().IsSending(); }));
    FramesFor(0.2);
    EXPECT_EQ(_toasts, std::vector<std::string>{"Authorization: the access token is not valid"});
    EXPECT_TRUE(IsLoaded("Feedback"));
    EXPECT_EQ(Input().GetText(), "网络不好的时候");
    EXPECT_TRUE(FeedbackAtTheService(*user->Id).empty());

    // With a good token again the same text goes through from the same form.
    ASSERT_TRUE(service::Store::UpdateUser(user));
    Send();
    ASSERT_TRUE(FramesUntil([&] { return !IsLoaded("Feedback"); }));
    EXPECT_EQ(FeedbackAtTheService(*user->Id), std::vector<std::string>{"网络不好的时候"});
}

TEST(FeedbackFailureText, OnlyTheServicesOwnWordsAreShown) {
    struct Case {
        std::string Body;
        std::string Shown;
    };
    const Case cases[] = {
        {R"({"error":"Content: too long","status":400})", "Content: too long"},
        {R"("写入太频繁，请稍后再试")", "写入太频繁，请稍后再试"},
        {R"({"error":"","status":500})", Words::Failed},
        {R"({"status":503})", Words::Failed},
        {"", Words::Failed},
        {"<html><body>Bad Gateway</body></html>", Words::Failed},
    };
    for (const Case& c : cases) EXPECT_EQ(FeedbackController::FailureText(c.Body), c.Shown) << c.Body;
}

}  // namespace
}  // namespace account::testing
