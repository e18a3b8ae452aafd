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
#include "shell/ToastOverlay.h"

namespace shell {

const std::vector<std::string>& ScreenRegistry::ScreenNames() {
    static const std::vector<std::string> names = {
        "Layout",       "Home",        "Search",   "Message",    "Profile",      "SelectVideo", "ClassDetails",
        "DelayCamera",  "DelayCameraAudio",        "Login",      "NewUserAlert", "Alert",       "UserPage",
        "MessageDetail", "MyVideos",   "Feedback", "DownloadPage", "SelectAudio", "yhxy",        "yszc",
        "Index",
    };
    return names;
}

std::string ScreenRegistry::RegisterScreens(engine::SceneManager& scenes) {
    using Kind = PlaceholderScreen::Kind;
    scenes.Register("Layout", &LayoutScreen::Build);
    scenes.Register("Alert", &AlertScreens::BuildAlert);
    scenes.Register("NewUserAlert", &AlertScreens::BuildNewUserAlert);
    scenes.Register("yhxy", &LegalScreens::BuildUserAgreement);
    scenes.Register("yszc", &LegalScreens::BuildPrivacyPolicy);
    scenes.Register("Index", &IndexScreen::Build);

    struct Placeholder {
        const char* name;
        const char* title;
        Kind kind;
        const char* root;
    };
    const Placeholder placeholders[] = {
        {"Home", "首页", Kind::Tab, "Canvas"},
        {"Search", "分类", Kind::Tab, "Canvas"},
        {"Message", "消息", Kind::Tab, "Canvas"},
        {"Profile", "我的", Kind::Tab, "Canvas"},
        {"SelectVideo", "练习", Kind::Tab, "Canvas"},
        {"ClassDetails", "课程详情", Kind::Overlay, "Canvas"},
        {"DelayCamera", "延时练习", Kind::Overlay, "Canvas"},
        {"DelayCameraAudio", "音乐练习", Kind::Overlay, "Canvas"},
        {"Login", "登录", Kind::Overlay, "Login"},
        {"UserPage", "个人主页", Kind::Overlay, "Canvas"},
        {"MessageDetail", "消息详情", Kind::Overlay, "Canvas"},
        {"MyVideos", "我的视频", Kind::Overlay, "Canvas"},
        {"Feedback", "意见反馈", Kind::Overlay, "Canvas"},
        {"DownloadPage", "导入视频", Kind::Overlay, "Canvas"},
        {"SelectAudio", "选择音乐", Kind::Overlay, "Canvas"},
    };
    for (const Placeholder& p : placeholders) {
        // A screen its own folder already registered keeps that builder.
        if (scenes.IsRegistered(p.name)) continue;
        scenes.Register(p.name, PlaceholderScreen::Builder(p.name, p.title, p.kind, p.root));
    }
    return StartScreen;
}

void ScreenRegistry::InstallAppObjects(engine::App& app, const std::string& clickWavPath) {
    ClickSound::Install(app, clickWavPath);
    ToastOverlay::Install(app);
    if (!FrameTaskManager::Existing()) FrameTaskManager::Instance();
}

}  // namespace shell
