#include "account/ProfileController.h"

#include <memory>

#include "account/ProfileTexts.h"
#include "engine/Bind.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "service/Store.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "shell/Toast.h"

#ifndef STEPBACK_VERSION
#error "the build defines STEPBACK_VERSION from the project's version (src/account/CMakeLists.txt)"
#endif

namespace account {

std::string ProfileController::VersionText() {
    return std::string(ProfileTexts::VersionPrefix) + STEPBACK_VERSION;
}

void ProfileController::Start() {
    BindUserInfo();
}

void ProfileController::BindUserInfo() {
    std::shared_ptr<service::User> user = service::Store::GetUser();
    engine::Text* name = Name.Get();
    ui::UserPicture* picture = UserImage.Get();
    engine::Node* login = LoginBtn.Get();
    if (!user) {
        if (name) name->SetContent(ProfileTexts::Guest);
        if (picture) picture->ShowPlaceholder();
        if (login) login->SetActive(true);
        return;
    }
    if (login) login->SetActive(false);
    if (name) name->SetContent(user->Name.value_or(""));
    // Without a picture address the disc keeps what it shows (the placeholder after a guest).
    if (picture && user->Image && !user->Image->empty()) picture->ShowUrl(*user->Image);
}

void ProfileController::GoToLogin() {
    PlayClickSound();
    shell::Screens::Open(shell::ScreenNames::Login);
}

void ProfileController::Logout() {
    PlayClickSound();
    service::Store::DeleteUser();
    shell::Toast::Message(ProfileTexts::LoggedOut);
    BindUserInfo();
}

void ProfileController::OpenMyVideos(service::MyVideoSelectTab tab) {
    PlayClickSound();
    if (!service::Store::GetUser()) {
        shell::Toast::Message(ProfileTexts::SignInFirst);
        return;
    }
    // The list screen reads which of its three lists to show from here when it opens.
    service::Store::MyVideoSelectTab = tab;
    shell::Screens::Open(shell::ScreenNames::MyVideos);
}

void ProfileController::GoToMyLiked() { OpenMyVideos(service::MyVideoSelectTab::MyLiked); }
void ProfileController::GoToCollected() { OpenMyVideos(service::MyVideoSelectTab::MyCollected); }
void ProfileController::GoToSubscription() { OpenMyVideos(service::MyVideoSelectTab::MySubscription); }

void ProfileController::GoToFeedback() {
    PlayClickSound();
    if (!service::Store::GetUser()) {
        shell::Toast::Message(ProfileTexts::SignInFirst);
        return;
    }
    shell::Screens::Open(shell::ScreenNames::Feedback);
}

void ProfileController::OpenPuzzle() { shell::Screens::Open(shell::ScreenNames::Puzzle); }

void ProfileController::GoToYHXY() {
    PlayClickSound();
    shell::Screens::Open(shell::ScreenNames::UserAgreement);
}

void ProfileController::GoToYSZC() {
    PlayClickSound();
    shell::Screens::Open(shell::ScreenNames::PrivacyPolicy);
}

void ProfileController::DeleteAccount() {
    PlayClickSound();
    if (!service::Store::GetUser()) {
        shell::Toast::Message(ProfileTexts::NotSignedIn);
        return;
    }
    if (engine::Node* confirm = DeleteConfirm.Get()) confirm->SetActive(true);
}

void ProfileController::CancelDeleteAccount() {
    PlayClickSound();
    if (engine::Node* confirm = DeleteConfirm.Get()) confirm->SetActive(false);
}

void ProfileController::ConfirmDeleteAccount() {
    PlayClickSound();
    if (engine::Node* confirm = DeleteConfirm.Get()) confirm->SetActive(false);
    std::shared_ptr<service::User> user = service::Store::GetUser();
    if (!user) {
        shell::Toast::Message(ProfileTexts::NotSignedIn);
        return;
    }
    // One request at a time: a second confirmation while the first is on its way adds nothing.
    if (_deleting) return;
    if (!service::WebRequestHelper::GetHttp()) {
        engine::Log::Warning("Account deletion: no HTTP client is installed; nothing was sent");
        return;
    }
    _deleting = true;
    // The id and the token go into the address percent-encoded (a value cannot reach another
    // endpoint or parameter); the request helper also sends the token as the bearer header and
    // keeps it out of every log line. A failure shows nothing: the account and the local data
    // stay as they are.
    const std::string id = user->Id.value_or("");
    RunTask(service::WebRequestHelper::Get<std::string>(
        service::Endpoints::DeleteAccount(id, user->AccessToken.value_or("")),
        engine::Bind(this, &ProfileController::AccountDeleted, id),
        engine::Bind(this, &ProfileController::DeleteFailed)));
}

void ProfileController::AccountDeleted(const std::string& id, std::string) {
    _deleting = false;
    // Someone else may have signed in while the answer was on its way: only the deleted account
    // is signed out.
    std::shared_ptr<service::User> user = service::Store::GetUser();
    if (!user || user->Id.value_or("") != id) return;
    service::Store::DeleteUser();
    service::Store::DeleteAppData();
    shell::Toast::Message(ProfileTexts::Deleted);
    BindUserInfo();
}

void ProfileController::DeleteFailed(const std::string&) {
    _deleting = false;
}

void ProfileController::Clean() {
    service::Store::DeleteUser();
    service::Store::DeleteAppData();
    // Every screen closes, the tab bar's included; only the start page is left.
    shell::Screens::OpenSingle(shell::ScreenNames::Index);
}

void ProfileController::PlayClickSound() {
    shell::ClickSound::Play();
}

}  // namespace account
