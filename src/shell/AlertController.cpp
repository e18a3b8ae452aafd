#include "shell/AlertController.h"

#include "platform/bridges/ScreenRotation.h"
#include "service/Store.h"
#include "shell/ClickSound.h"
#include "shell/Screens.h"

namespace shell {

void AlertController::StartTip() {
    Screens::Open("DelayCamera");
    Screens::Close("Alert");
}

void AlertController::CloseStartTip() {
    std::shared_ptr<service::AppData> appData = service::Store::GetAppData();
    appData->NeedShowTip = false;
    (void)service::Store::UpdateAppData(appData);
    Screens::Close("Alert");
}

void AlertController::NewUserAlertStartClicked() {
    ClickSound::Play();
    Screens::Close("NewUserAlert");
    if (service::Store::RedirectFrom != service::RedirectFrom::ClassDetail) return;
    platform::ScreenRotation::AllowFreeRotation();
    Screens::Open(service::Store::SelecetedVideo ? "DelayCamera" : "DelayCameraAudio");
}

void AlertController::CloseNewUserStart() {
    ClickSound::Play();
    Screens::Close("NewUserAlert");
}

}  // namespace shell
