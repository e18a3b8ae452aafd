#pragma once
// The creator page "UserPage", opened with the creator in Store::SelectedUser: the creator's
// picture and name, four counts (likes over all their videos, fans, subscriptions, videos), their
// videos as cards that open the detail page, a subscribe button, and a panel that sends the
// creator a private message. The page is fetched from the service at every opening, under a
// loading overlay that leaves the back button usable.
//
// Signed out, the subscribe and message buttons say "请先登录" and open the sign-in screen; the
// button's label is shown again when a screen opened from here closes.

#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Weak.h"
#include "service/User.h"
#include "service/UserDetail.h"

namespace engine {
class InputField;
class Node;
class Scene;
class Text;
}  // namespace engine

namespace ui {
class UserPicture;
}

namespace classdetail {

class UserPageController : public engine::Behaviour {
public:
    // Set where the layout makes them.
    engine::Weak<engine::Node> VideoTemplate;
    engine::Weak<engine::Node> VideoContainer;
    engine::Weak<engine::Node> LoadingPanel;
    engine::Weak<ui::UserPicture> UserImage;
    engine::Weak<engine::Text> UserName;
    engine::Weak<engine::Text> LikedCount;
    engine::Weak<engine::Text> FansCount;
    engine::Weak<engine::Text> SubscriptionCount;
    engine::Weak<engine::Text> VideoCount;
    engine::Weak<engine::Node> SubscribeBtn;
    engine::Weak<engine::Node> FeedbackPanel;
    engine::Weak<engine::InputField> FeedbackInput;
    // How many cards stand side by side.
    int CardsPerRow = 2;

    void Awake() override;
    void OnDestroy() override;

    // For the layout's buttons.
    void Back();
    void ShowFeedbackPanel();
    void CloseFeedbackPanel();
    void SubmitFeedbackPanel();
    void ToggleSubscription();

    // Fills the page from `detail` (the answer of the profile request).
    void PageArrived(service::UserDetail detail);
    // Whether the page has arrived, and the record it showed.
    bool HasPage() const { return _hasPage; }
    const service::UserDetail& Page() const { return _detail; }
    // Sets the subscribe button's label for the user signed in now.
    void ShowSubscription();

    std::string TypeName() const override { return "UserPageController"; }

private:
    void SubscriptionConfirmed(bool wasSubscribed, std::shared_ptr<service::User> user, const std::string&);
    void MessageSent(const std::string&);
    void MessageRefused(const std::string&);
    void OpenVideo(service::Video video);
    void ScreenClosed(engine::Scene& scene);
    bool Subscribed(const std::shared_ptr<service::User>& user) const;
    // The signed-in user, or null after the toast and the sign-in screen.
    static std::shared_ptr<service::User> RequireUser();

    service::UserDetail _detail;
    bool _hasPage = false;
    bool _sending = false;
    engine::ListenerId _unloadListener = 0;
};

}  // namespace classdetail
