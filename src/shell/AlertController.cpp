/*
 * Handles the buttons of both alert screens by opening and closing screens by name, with Store's
 * shared state deciding where the greeting's start button leads.
 */
#include "shell/AlertController.h"

#include "platform/bridges/ScreenRotation.h"
#include "service/Store.h"
#include "shell/ClickSound.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"

namespace shell {

void AlertController::StartTip() {
    Screens::Open(ScreenNames::DelayCamera);
    Screens::Close(ScreenNames::Alert);
}

void AlertController::CloseStartTip() {
    std::shared_ptr<service::AppData> appData = service::Store::GetAppData();
    // The result of the update is ignored, so the alert closes whatever it reports.
    appData->NeedShowTip = false;
    (void)service::Store::UpdateAppData(appData);
    Screens::Close(ScreenNames::Alert);
}

void AlertController::NewUserAlertStartClicked() {
    ClickSound::Play();
    Screens::Close(ScreenNames::NewUserAlert);
    // Any other origin ends here, with the greeting closed and rotation untouched.
    if (service::Store::RedirectFrom != service::RedirectFrom::ClassDetail) return;
    platform::ScreenRotation::AllowFreeRotation();
    Screens::Open(service::Store::SelecetedVideo ? ScreenNames::DelayCamera : ScreenNames::DelayCameraAudio);
}

void AlertController::CloseNewUserStart() {
    ClickSound::Play();
    Screens::Close(ScreenNames::NewUserAlert);
}

}  // namespace shell
