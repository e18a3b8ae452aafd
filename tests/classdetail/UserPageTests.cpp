// The creator page against the real service on 127.0.0.1 with its seed catalogue: the counts and
// the cards, a creator without videos, a card opening the detail page, subscribing and
// unsubscribing (also with the creator twice in the stored list, and two quick taps), the private
// message panel, the signed-out buttons, and a page that cannot be fetched.

#include "ClassDetailTestSupport.h"
#include "classdetail/ClassDetailController.h"
#include "classdetail/ClassDetailNames.h"
#include "classdetail/UserPageController.h"
#include "service/Message.h"

namespace classdetail::testing {
namespace {

namespace N = ClassDetailNames;
constexpr const char* Page = "UserPage";
// Prefix for nodes inside the scrolled content. The top bar, the loading panel and the message
// panel lie outside it, so the tests give their full paths.
constexpr const char* Content = "Canvas/Page/Scroll/Content/";

std::string At(const std::string& path) { return std::string(Content) + path; }

class UserPages : public ClassDetailTest {
protected:
    // The creator goes into the store before the scene loads, because the page is told whom to
    // show only through SelectedUser. The wait ends once the controller has its page data, so
    // callers can read texts straight away. A creator that cannot be fetched would fail here.
    void OpenPage(const std::string& id, const std::string& name) {
        service::Store::SelectedUser = std::make_shared<service::UserBasicInfo>(service::UserBasicInfo{id, name, {}});
        _app->LoadScene(Page);
        ASSERT_TRUE(FramesUntil([&] { return Controller().HasPage(); }));
        _app->Frame();
    }
    UserPageController& Controller() { return In(Page, "Canvas")->Get<UserPageController>(); }
    // Walks two levels, because the container holds rows and the rows hold the cards. Only nodes
    // with the card's name count, so anything else in a row is passed over. A missing container
    // also gives an empty list.
    std::vector<engine::Node*> Cards() {
        std::vector<engine::Node*> cards;
        if (engine::Node* list = In(Page, At(N::VideoContainer)))
            for (std::size_t r = 0; r < list->ChildCount(); ++r)
                for (std::size_t i = 0; i < list->Child(r)->ChildCount(); ++i)
                    if (list->Child(r)->Child(i)->Name() == N::VideoTemplate) cards.push_back(list->Child(r)->Child(i));
        return cards;
    }
    std::string Label() { return TextAt(Page, At("Header/Buttons/SubscribeBtn/Text")); }
    bool PanelShown() { return In(Page, "Canvas/FeedbackPanel")->ActiveSelf(); }
};

TEST_F(UserPages, TheCountsAndCardsAreTheCreatorsAndACardOpensTheDetailPage) {
    const service::UserDetail expected = Profile("coach-lin");
    // Three is the least that makes the checks below meaningful: it fills more than one row, (3 +
    // 1) / 2 = 2, and gives a second card to click.
    ASSERT_GE(expected.Videos.size(), 3u);
    OpenPage("coach-lin", "林教练");
    EXPECT_FALSE(In(Page, "Canvas/Page/Scroll/LoadingPanel")->ActiveSelf());
    EXPECT_EQ(TextAt(Page, At("Header/UserName")), "林教练");
    EXPECT_EQ(TextAt(Page, At("Header/Counts/LikedCountCell/LikedCount")), std::to_string(expected.LikeCount()));
    // Guards the comparison above: with a creator nobody liked, a page stuck at "0" would pass it.
    EXPECT_GT(expected.LikeCount(), 0);
    EXPECT_EQ(TextAt(Page, At("Header/Counts/FansCountCell/FansCount")), std::to_string(expected.Fans->size()));
    EXPECT_EQ(TextAt(Page, At("Header/Counts/SubscriptionCountCell/SubscriptionCount")), "2");
    EXPECT_EQ(TextAt(Page, At("Header/Counts/VideoCountCell/VideoCount")), std::to_string(expected.Videos.size()));
    EXPECT_EQ(Label(), "关注");
    auto cards = Cards();
    ASSERT_EQ(cards.size(), expected.Videos.size());
    // Compared index by index, so the cards must also keep the order of the service's list. A
    // video without a title is expected to show an empty text.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i]->Find(N::CardTitle)->Get<engine::Text>().Content(), expected.Videos[i].Title.value_or(""));
        EXPECT_EQ(cards[i]->Find(N::CardLikedCount)->Get<engine::Text>().Content(), std::to_string(expected.Videos[i].Liked));
    }
    // Two to a row.
    EXPECT_EQ(In(Page, At(N::VideoContainer))->ChildCount(), (cards.size() + 1) / 2);

    // The second card, not the first, so a page that handed over the first video whatever was
    // clicked would fail.
    cards[1]->Find(N::CardImage)->Get<engine::Button>().Click();
    Frames(2);
    ASSERT_TRUE(IsLoaded("ClassDetails"));
    ASSERT_TRUE(service::Store::SelecetedVideo);
    EXPECT_EQ(service::Store::SelecetedVideo->Id, expected.Videos[1].Id);
    EXPECT_EQ(In("ClassDetails", "Canvas")->Get<ClassDetailController>().ShownVideo()->Id, expected.Videos[1].Id);
    // The detail page opens on top; the creator page stays loaded beneath it.
    EXPECT_TRUE(IsLoaded(Page));
}

TEST_F(UserPages, ACreatorWithoutVideosShowsZeroLikesAndVideosAndNoCards) {
    OpenPage("stepback", "Stepback 小助手");
    EXPECT_EQ(TextAt(Page, At("Header/Counts/LikedCountCell/LikedCount")), "0");
    EXPECT_EQ(TextAt(Page, At("Header/Counts/VideoCountCell/VideoCount")), "0");
    EXPECT_TRUE(Cards().empty());
    // Cards() skips nodes that are not cards, so the container is counted directly to show that no
    // empty row is left: (0 + 1) / 2 = 0.
    EXPECT_EQ(In(Page, At(N::VideoContainer))->ChildCount(), 0u);
}

TEST_F(UserPages, SubscribingAndUnsubscribingChangeTheLabelTheStoredUserAndTheService) {
    auto user = SignIn("page-subscriber");
    OpenPage("laozhou", "老周练功房");
    const std::string fansBefore = TextAt(Page, At("Header/Counts/FansCountCell/FansCount"));
    Click(Page, At("Header/Buttons/SubscribeBtn"));
    // The toast marks the confirmed request; the label, the stored user and the service are read
    // only after it.
    ASSERT_TRUE(FramesUntil([&] { return Toasted("关注成功"); }));
    EXPECT_EQ(Label(), "已关注");
    ASSERT_EQ(service::Store::GetUser()->MySubscriptions.size(), 1u);
    EXPECT_EQ(service::Store::GetUser()->MySubscriptions[0].Id, "laozhou");
    EXPECT_EQ(service::Store::GetUser()->MySubscriptions[0].Name, "老周练功房");
    // The page's counts are not changed by a toggle; the service knows the new fan.
    EXPECT_EQ(TextAt(Page, At("Header/Counts/FansCountCell/FansCount")), fansBefore);
    // An absent fan list is read as an empty one, so the search below works either way.
    auto fans = Profile("laozhou").Fans.value_or(std::vector<std::string>{});
    EXPECT_NE(std::find(fans.begin(), fans.end(), *user->Id), fans.end());

    // A stored list that holds the creator twice loses both entries.
    service::Store::GetUser()->MySubscriptions.push_back(service::Store::GetUser()->MySubscriptions[0]);
    // The same button now unsubscribes, since the creator is in the stored list. The list must go
    // from two entries to none.
    Click(Page, At("Header/Buttons/SubscribeBtn"));
    ASSERT_TRUE(FramesUntil([&] { return Toasted("取关成功"); }));
    EXPECT_EQ(Label(), "关注");
    EXPECT_TRUE(service::Store::GetUser()->MySubscriptions.empty());
    fans = Profile("laozhou").Fans.value_or(std::vector<std::string>{});
    EXPECT_EQ(std::find(fans.begin(), fans.end(), *user->Id), fans.end());

    // Two quick taps: two subscribe requests, each confirmed, and the creator once in the list.
    ClearToasts();
    // No frame runs between the taps, so the second comes before the first is confirmed and still
    // counts as a subscribe. The toasts were cleared first, or the earlier confirmation would
    // count as one of the two.
    Click(Page, At("Header/Buttons/SubscribeBtn"));
    Click(Page, At("Header/Buttons/SubscribeBtn"));
    ASSERT_TRUE(FramesUntil([&] { return ToastsOf("关注成功") == 2; }));
    // The second confirmation must not add the creator again.
    EXPECT_EQ(service::Store::GetUser()->MySubscriptions.size(), 1u);
    EXPECT_EQ(Label(), "已关注");
    DrainToasts();
    // Neither tap may have turned into an unsubscribe.
    EXPECT_FALSE(Toasted("取关成功"));
}

TEST_F(UserPages, TheMessagePanelSendsOnlyText) {
    auto user = SignIn("page-writer");
    OpenPage("yoga-an", "安然瑜伽");
    EXPECT_FALSE(PanelShown());
    Click(Page, At("Header/Buttons/ShowFeedbackPanel"));
    EXPECT_TRUE(PanelShown());
    // Nothing typed: nothing is sent and the panel stays.
    Click(Page, "Canvas/FeedbackPanel/Dialog/Buttons/SubmitFeedbackPanel");
    // There is no event to wait for when nothing should happen, so a fixed time gives a wrongly
    // sent message the chance to show its toast.
    FramesFor(0.5);
    EXPECT_TRUE(_toasts.empty());
    EXPECT_TRUE(PanelShown());
    Click(Page, "Canvas/FeedbackPanel/Dialog/Buttons/CloseFeedbackPanel");
    EXPECT_FALSE(PanelShown());

    Click(Page, At("Header/Buttons/ShowFeedbackPanel"));
    Type(Page, "Canvas/FeedbackPanel/Dialog/FeedbackInput", "想请教呼吸的节奏");
    // Submitted twice without a frame between; the single toast and the single inbox entry below
    // show that only one message went out.
    Click(Page, "Canvas/FeedbackPanel/Dialog/Buttons/SubmitFeedbackPanel");
    Click(Page, "Canvas/FeedbackPanel/Dialog/Buttons/SubmitFeedbackPanel");
    ASSERT_TRUE(FramesUntil([&] { return Toasted("发送成功！"); }));
    // Leaves time for a second toast, which the comparison of the whole list would then catch.
    FramesFor(0.3);
    EXPECT_EQ(_toasts, std::vector<std::string>{"发送成功！"});
    EXPECT_FALSE(PanelShown());
    // The text stays in the field after a successful send, although the panel closes.
    EXPECT_EQ(TextAt(Page, "Canvas/FeedbackPanel/Dialog/FeedbackInput"), "想请教呼吸的节奏");
    // The writer's inbox holds the one thread to the creator.
    auto inbox = service::FromJson<std::vector<service::Message>>(
        Call("/api/workout/users/" + *user->Id + "/messages", user.get()));
    ASSERT_TRUE(inbox.Ok()) << inbox.Error();
    // Counted by content, so other messages in the inbox do not matter. A message without a
    // receiver compares as an empty Id and fails the check.
    int sent = 0;
    for (const auto& message : inbox.Value())
        if (message.Content == "想请教呼吸的节奏") {
            ++sent;
            EXPECT_EQ(message.Receiver.value_or(service::UserBasicInfo{}).Id, "yoga-an");
        }
    EXPECT_EQ(sent, 1);
}

TEST_F(UserPages, SignedOutTheButtonsAskToSignInAndTheLabelFollowsTheSignIn) {
    OpenPage("ajie", "阿杰健身");
    EXPECT_EQ(Label(), "关注");
    for (const char* button : {"Header/Buttons/SubscribeBtn", "Header/Buttons/ShowFeedbackPanel"}) {
        ClearToasts();
        Click(Page, At(button));
        Frames(2);
        EXPECT_EQ(_toasts, std::vector<std::string>{"请先登录"}) << button;
        EXPECT_TRUE(IsLoaded("Login")) << button;
        EXPECT_FALSE(PanelShown());
        // Closed before the next round, so that finding the sign-in screen loaded there proves the
        // second button opened it.
        _app->UnloadScene("Login");
        _app->Frame();
    }
    // Someone who follows the creator signs in while the sign-in screen is open; the page shows it
    // when that screen closes.
    Click(Page, At("Header/Buttons/SubscribeBtn"));
    Frames(2);
    auto user = SignIn("page-late");
    // The creator is put into the stored user by hand, without a tap on the page, so the label can
    // change only by being read again from the store.
    user->MySubscriptions.push_back({"ajie", "阿杰健身", {}});
    ASSERT_TRUE(service::Store::UpdateUser(user));
    _app->UnloadScene("Login");
    Frames(2);
    EXPECT_EQ(Label(), "已关注");
}

TEST_F(UserPages, APageThatCannotBeFetchedKeepsLoadingAndBackStillCloses) {
    // OpenPage is not used, because it waits for page data that must never arrive here.
    service::Store::SelectedUser = std::make_shared<service::UserBasicInfo>(service::UserBasicInfo{"nobody-here", "?", {}});
    _app->LoadScene(Page);
    FramesFor(1.0);
    EXPECT_FALSE(Controller().HasPage());
    EXPECT_TRUE(In(Page, "Canvas/Page/Scroll/LoadingPanel")->ActiveSelf());
    // Going back must work without page data; the scene is checked a frame after the click.
    Click(Page, "Canvas/Page/Top/Back");
    _app->Frame();
    EXPECT_FALSE(IsLoaded(Page));
}

}  // namespace
}  // namespace classdetail::testing
