// The sign-in screen with a real browser: headless Chromium is handed the address the sign-in
// activity opens, the service's own sign-in page is filled in and submitted inside it (through
// the browser's DevTools protocol), and the browser's return to the loopback listener signs the
// user in; the page the browser is left on tells the person to go back to the app.

#include "LoginBrowserSupport.h"

namespace account::testing {
namespace {

TEST_F(LoginBrowserTest, TheServicesSignInPageInChromiumSignsTheUserInAndSendsThePersonBack) {
    if (ChromiumMissing()) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium); the browser sign-in is not tried";
    OpenSignInPagesInChromium();
    OpenLogin();
    Tap("Login/Page/Agreement/Toggle");
    Tap("Login/Page/WxLogin");
    ASSERT_FALSE(_opened.empty());
    ASSERT_TRUE(LoadingShown());

    // The service's page as a person sees it: fill in a name and a pass phrase, press the button.
    FillInTheSignInPage("浏览器用户", "correct horse battery");

    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("Login"); }, 40)) << ::testing::PrintToString(_toasts);
    auto user = service::Store::GetUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Name.value_or(""), "浏览器用户");
    EXPECT_TRUE(Toasted(std::string("浏览器用户") + account::Login::SignedInSuffix));
    EXPECT_TRUE(IsOpen("NewUserAlert"));

    const std::string left = PageTextOnceItSays(BackToTheApp);
    EXPECT_NE(left.find(BackToTheApp), std::string::npos) << left;
}

}  // namespace
}  // namespace account::testing
