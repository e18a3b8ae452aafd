#pragma once
// The profile tab "Profile": shows the signed-in user (name and round picture) or the guest
// state with the sign-in button, and offers sign-in, sign-out, the three personal lists, the
// feedback form, the two legal pages, account deletion (after a confirmation) and the data reset
// that leaves the start page alone. The tab screen stays loaded; BindUserInfo shows the user
// again when it is created, after a sign-in, sign-out or deletion, and when its tab is chosen
// again.
//
// The deletion request goes to the service through the request helper on this screen's node, so
// leaving the screen in between drops the answer; the picture comes through the picture cache.

#include <string>

#include "account/UserInfoBinder.h"
#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/Text.h"
#include "service/Enums.h"
#include "ui/UserPicture.h"

namespace engine {
class Node;
}

namespace account {

class ProfileController : public engine::Behaviour, public UserInfoBinder {
public:
    // Set by the layout.
    engine::Weak<engine::Text> Name;
    engine::Weak<ui::UserPicture> UserImage;
    engine::Weak<engine::Node> LoginBtn;
    engine::Weak<engine::Node> DefaultUserImage;
    // The confirmation shown before an account is deleted.
    engine::Weak<engine::Node> DeleteConfirm;
    // The app's version at the foot of the page.
    engine::Weak<engine::Text> Version;

    void Start() override;

    void BindUserInfo() override;
    void GoToLogin();
    void Logout();
    void GoToMyLiked();
    void GoToCollected();
    void GoToSubscription();
    void GoToFeedback();
    void GoToYHXY();
    void GoToYSZC();
    // Asks for a confirmation first (signed-in users only); ConfirmDeleteAccount sends the request.
    void DeleteAccount();
    void ConfirmDeleteAccount();
    void CancelDeleteAccount();
    void Clean();
    // The long press on the version: the light puzzle, for those who know.
    void OpenPuzzle();
    void PlayClickSound();

    // Whether a deletion request is on its way.
    bool IsDeleting() const { return _deleting; }

    // "版本 " and the app's version.
    static std::string VersionText();

    std::string TypeName() const override { return "ProfileController"; }

private:
    void OpenMyVideos(service::MyVideoSelectTab tab);
    void AccountDeleted(const std::string& id, std::string answer);
    void DeleteFailed(const std::string& error);
    bool _deleting = false;
};

}  // namespace account
