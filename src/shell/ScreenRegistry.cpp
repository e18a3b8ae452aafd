/*
 * Connects screen names to the functions that build them, and sets up the objects that serve the
 * whole app. Registration builds nothing itself: a builder runs when its screen is loaded, so
 * names must be registered before the first load. The shell's own six screens are registered
 * outright, and the other fifteen get a placeholder only where no builder is present, which
 * together makes the 21 names of the table.
 */
#include "shell/ScreenRegistry.h"

#include "engine/App.h"
#include "engine/SceneManager.h"
#include "shell/AlertScreens.h"
#include "shell/ClickSound.h"
#include "shell/FrameTaskManager.h"
#include "shell/IndexScreen.h"
#include "shell/LayoutScreen.h"
#include "shell/LegalScreens.h"
#include "shell/PlaceholderScreen.h"
#include "shell/ScreenNames.h"
#include "shell/ToastOverlay.h"

namespace shell {

const std::vector<std::string>& ScreenRegistry::ScreenNames() {
    // Built on the first call and kept for the rest of the run, so callers may hold on to the
    // returned reference.
    static const std::vector<std::string> names(shell::ScreenNames::All.begin(), shell::ScreenNames::All.end());
    return names;
}

std::string ScreenRegistry::RegisterScreens(engine::SceneManager& scenes) {
    using Kind = PlaceholderScreen::Kind;
    namespace Name = shell::ScreenNames;
    scenes.Register(std::string(Name::Layout), &LayoutScreen::Build);
    scenes.Register(std::string(Name::Alert), &AlertScreens::BuildAlert);
    scenes.Register(std::string(Name::NewUserAlert), &AlertScreens::BuildNewUserAlert);
    scenes.Register(std::string(Name::UserAgreement), &LegalScreens::BuildUserAgreement);
    scenes.Register(std::string(Name::PrivacyPolicy), &LegalScreens::BuildPrivacyPolicy);
    scenes.Register(std::string(Name::Index), &IndexScreen::Build);

    struct Placeholder {
        std::string_view name;
        const char* title;
        Kind kind;
        const char* root;
    };
    // The five Tab rows are the screens LayoutController::ScreenOfTab can return, and they need a
    // root called "Canvas" because MySceneManager::CanvasOf looks for that name. "Login" has a
    // root of its own name, so such a lookup does not find it.
    const Placeholder placeholders[] = {
        {Name::Home, "首页", Kind::Tab, "Canvas"},
        {Name::Search, "分类", Kind::Tab, "Canvas"},
        {Name::Message, "消息", Kind::Tab, "Canvas"},
        {Name::Profile, "我的", Kind::Tab, "Canvas"},
        {Name::SelectVideo, "练习", Kind::Tab, "Canvas"},
        {Name::ClassDetails, "课程详情", Kind::Overlay, "Canvas"},
        {Name::DelayCamera, "延时练习", Kind::Overlay, "Canvas"},
        {Name::DelayCameraAudio, "音乐练习", Kind::Overlay, "Canvas"},
        {Name::Login, "登录", Kind::Overlay, "Login"},
        {Name::UserPage, "个人主页", Kind::Overlay, "Canvas"},
        {Name::MessageDetail, "消息详情", Kind::Overlay, "Canvas"},
        {Name::MyVideos, "我的视频", Kind::Overlay, "Canvas"},
        {Name::Feedback, "意见反馈", Kind::Overlay, "Canvas"},
        {Name::DownloadPage, "导入视频", Kind::Overlay, "Canvas"},
        {Name::SelectAudio, "选择音乐", Kind::Overlay, "Canvas"},
    };
    for (const Placeholder& p : placeholders) {
        // A screen its own folder already registered keeps that builder.
        if (scenes.IsRegistered(p.name)) continue;
        // The builder receives its own copies of the strings, so it does not depend on this local
        // table after the function returns.
        scenes.Register(std::string(p.name), PlaceholderScreen::Builder(std::string(p.name), p.title, p.kind, p.root));
    }
    return StartScreen;
}

void ScreenRegistry::InstallAppObjects(engine::App& app, const std::string& clickWavPath) {
    ClickSound::Install(app, clickWavPath);
    ToastOverlay::Install(app);
    // The task runner is requested only if none exists yet, whereas the two installs above are
    // called each time.
    if (!FrameTaskManager::Existing()) FrameTaskManager::Instance();
}

}  // namespace shell
