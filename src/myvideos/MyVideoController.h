#pragma once
// The screen "MyVideos": three of the signed-in user's lists under three tabs (the videos they
// like, their favourites, the creators they subscribe to), one at a time, read from the local User
// record each time a tab is shown (the service is not asked). A video row opens the detail page,
// a creator row the creator's page, and a creator can be unsubscribed in place: once the service
// confirms, the row goes and the record is saved. Opened on the tab in Store::MyVideoSelectTab.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Task.h"
#include "engine/Weak.h"
#include "service/User.h"
#include "service/UserBasicInfo.h"
#include "service/Video.h"

namespace engine {
class Node;
}

namespace myvideos {

class MyVideoController : public engine::Behaviour {
public:
    // Set where the layout makes them. VideoList and UserList are the two lists' scroll areas,
    // shown one at a time.
    engine::Weak<engine::Node> VideoTemplate;
    engine::Weak<engine::Node> VideoContainer;
    engine::Weak<engine::Node> VideoList;
    engine::Weak<engine::Node> UserTemplate;
    engine::Weak<engine::Node> UserContainer;
    engine::Weak<engine::Node> UserList;
    engine::Weak<engine::Node> Tabs;
    engine::Weak<engine::Node> Loading;
    engine::Weak<engine::Node> EmptyImage;
    engine::Weak<engine::Node> EmptySubscription;

    void Awake() override;

    // The three tabs (also bound to the tab buttons).
    void ShowLikedVideo();
    void ShowCollectedVideo();
    void ShowMySubscriptions();
    // Fills the video list with `videos`, in order.
    void RenderVideos(const std::vector<service::Video>& videos);
    // Marks the tab at `index` (0 liked, 1 favourites, 2 subscriptions) as the chosen one.
    void ShowActive(int index);
    void Back();
    void PlayClickSound();

    // The tab shown now (0, 1 or 2), and whether an unsubscribe of `creatorId` waits for the service.
    int ActiveTab() const { return _activeTab; }
    bool IsUnsubscribing(const std::string& creatorId) const { return _unsubscribing.count(creatorId) != 0; }

    std::string TypeName() const override { return "MyVideoController"; }

private:
    void OpenVideo(service::Video video);
    void OpenCreator(service::UserBasicInfo creator);
    void Unsubscribe(service::UserBasicInfo creator, engine::Weak<engine::Node> row);
    engine::Task SendUnsubscribe(std::string creatorId, std::string userId, engine::Weak<engine::Node> row);
    void Unsubscribed(const std::string& creatorId, const std::string& userId, engine::Node* row);
    // The signed-in user's record, or an empty one while nobody is signed in.
    static std::shared_ptr<service::User> CurrentUser();

    int _activeTab = 0;
    std::set<std::string> _unsubscribing;
};

}  // namespace myvideos
