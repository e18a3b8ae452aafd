/*
 * Assembles the sign-in screen's node tree and connects it to a Login component on the canvas.
 * Build lays out the page and then calls BuildLoading for the overlay; both hand the widgets that
 * change at run time to Login's weak fields and bind the button clicks to its methods. Afterwards
 * Login drives the screen through those fields, and it checks each for null, so a forgotten
 * assignment shows up as a part that silently stays still.
 */
#include "account/LoginScene.h"

#include <string>

#include "account/Login.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "shell/CloseSceneController.h"
#include "shell/ScreenNames.h"
#include "shell/Spinner.h"
#include "ui/Kit.h"

namespace account {
namespace {

using Name = std::string;

// The QR code of the sign-in address: large enough for a phone's camera held over the screen.
constexpr float kCodeSide = 128;
// The loading card is as wide as a phone's dialog.
constexpr float kCardWidth = 311;

// A caption-sized text button for a link inside a line of text.
engine::Button& LinkButton(engine::Node& row, std::string_view name, const char* caption) {
    // An alpha of 0 hides the button's background, so only the caption shows and the link reads as
    // part of the sentence.
    ui::ButtonStyle link;
    link.Background = engine::Color(0, 0, 0, 0);
    link.CaptionColor = ui::Light::PrimaryText;
    link.FontSize = ui::FontSize::Caption;
    return ui::TextButton(row, Name(name), caption, link);
}

// Wrapping needs a bounded width, hence the stretch to the parent's width. The text is returned so
// that a caller can keep it, as BuildLoading does for `LoadingText`.
engine::Text& Line(engine::Node& parent, const char* name, const char* text, float size, engine::Color color,
                   bool bold = false) {
    engine::Text& line = ui::Label(parent, name, text, {size, color, engine::TextAlignment::MiddleCenter, bold,
                                                        engine::TextOverflow::Wrap});
    ui::ExpandWidth(line.GetNode());
    return line;
}

// Fills the fields of `login` that ShowLoading and ShowSignInLink switch between the waiting state
// (spinner) and the address state (link row). The card holds both, and those two methods show one
// while hiding the other.
void BuildLoading(engine::Node& canvas, Login& login) {
    engine::Node& loading = ui::Overlay(canvas, Name(LoginScene::Loading), ui::Dark::Shade);
    ui::MakeBox(loading, true, ui::Box{0, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Large, ui::Gap::Large},
                                       engine::TextAlignment::MiddleCenter});
    engine::Node& card = ui::Card(loading, "Card", ui::Light::Surface, ui::Gap::Medium);
    ui::MakeBox(card, true, ui::Box{ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Huge, ui::Gap::Large},
                                    engine::TextAlignment::UpperCenter});
    // A flexible width of 0 keeps the card from being stretched beyond its 311 units on a wide
    // display; -1 leaves the height to the content.
    ui::Fixed(card, kCardWidth, -1).SetFlexibleWidth(0);

    engine::Node& spinner = card.AddChild("Spinner");
    ui::Fixed(spinner, 40, 40);
    ui::Icon(spinner, ui::IconName, ui::Icons::Autorenew, 40, ui::Light::PrimaryText);
    spinner.AddComponent<shell::Spinner>();
    login.Spinner = &spinner;
    // data() can serve as a C string here because the constant views a whole literal, which ends
    // in a null.
    login.LoadingText = &Line(card, LoginScene::LoadingText.data(), Login::WaitingText, ui::FontSize::Body,
                              ui::Light::PrimaryText);

    // Shown only when no browser could be opened: the code to scan beside the address to copy,
    // side by side so that the card still fits a turned display.
    engine::Node& links = ui::Row(card, Name(LoginScene::LinkPanel),
                                  ui::Box{ui::Gap::Medium, {}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(links);
    engine::Node& frame = links.AddChild("QRFrame");
    ui::Fixed(frame, kCodeSide, kCodeSide);
    frame.AddComponent<engine::Image>().SetColor(ui::Light::Background);
    // The inset of 6 on each side leaves 128 - 12 = 116 units for the code, with a margin in the
    // frame's colour around it.
    engine::Node& code = ui::FullRect(frame, Name(LoginScene::LinkCode), 6, 6, 6, 6);
    engine::Image& picture = code.AddComponent<engine::Image>();
    picture.SetPreserveAspect(true);
    login.LinkCode = &picture;
    engine::Text& address = ui::Label(links, Name(LoginScene::LinkText), "",
                                      {ui::FontSize::Caption, ui::Light::SecondaryText, engine::TextAlignment::MiddleLeft,
                                       false, engine::TextOverflow::Wrap});
    ui::ExpandWidth(address.GetNode());
    login.LinkText = &address;
    // Switching this row shows or hides the code and the address together.
    login.LinkPanel = &links;

    ui::ButtonStyle quiet;
    quiet.Background = ui::Light::Background;
    quiet.CaptionColor = ui::Light::PrimaryText;
    engine::Button& cancel = ui::TextButton(card, Name(LoginScene::Cancel), "取消", quiet);
    ui::ExpandWidth(cancel.GetNode());
    cancel.OnClick.AddListener(engine::Bind(&login, &Login::CancelSignIn));
    // Hiding this node takes the whole overlay, cancel button included, off the screen.
    login.Loading = &loading;
}

}  // namespace

void LoginScene::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene, Name(Root));
    auto& login = canvas.AddComponent<Login>();
    // The phone's back key (Escape here) closes the screen like its back button.
    canvas.AddComponent<shell::CloseSceneController>().CloseOnBackKey(Name(shell::ScreenNames::Login));

    engine::Node& page = ui::Panel(canvas, Name(Page), ui::Light::Background);
    ui::MakeBox(page, true, ui::Box{ui::Gap::Medium, {ui::Gap::Huge, ui::Gap::Huge, ui::Size::TopBar + ui::Gap::Huge, ui::Gap::Huge},
                                    engine::TextAlignment::UpperCenter});
    ui::TopBar(page, "登录", engine::Bind(&login, &Login::Back));

    ui::Spacer(page, "Above");
    engine::Node& mark = page.AddChild("Mark");
    ui::Fixed(mark, 72, 72);
    mark.AddComponent<engine::Image>().SetColor(ui::Light::Selected);
    mark.Get<engine::Image>().SetCornerRadius(ui::Size::CardRadius);
    ui::Icon(mark, ui::IconName, ui::Icons::FitnessCenter, 40, engine::Color::White());
    Line(page, "Title", "Stepback", ui::FontSize::Large, ui::Light::PrimaryText, true);
    Line(page, "Subtitle", "登录后可以保存练习视频、点赞、收藏和关注", ui::FontSize::Body, ui::Light::SecondaryText);
    ui::Spacer(page, "Below", 2);

    // Inside this member function `Toggle`, `WxLogin`, `OpenYHXY` and `OpenYSZC` mean LoginScene's
    // node-name constants; the handlers of the same names need the `Login::` prefix.
    engine::Button& signIn = ui::TextButton(page, Name(WxLogin), "微信登录");
    ui::ExpandWidth(signIn.GetNode());
    signIn.OnClick.AddListener(engine::Bind(&login, &Login::WxLogin));

    // The agreement line: the box, its sentence and the two pages it names.
    engine::Node& agreement = ui::Row(page, "Agreement", ui::Box{0, {}, engine::TextAlignment::MiddleCenter});
    ui::ExpandWidth(agreement);
    engine::Toggle& box = ui::CheckBox(agreement, Name(Toggle));
    // Login::WxLogin refuses to start while this box is unticked or unlinked, so the sign-in
    // button depends on this line.
    login.Toggle = &box;
    ui::Label(agreement, "Consent", "我已阅读并同意", {ui::FontSize::Caption, ui::Light::SecondaryText});
    LinkButton(agreement, OpenYHXY, "《用户协议》").OnClick.AddListener(engine::Bind(&login, &Login::OpenYHXY));
    ui::Label(agreement, "And", "和", {ui::FontSize::Caption, ui::Light::SecondaryText});
    LinkButton(agreement, OpenYSZC, "《隐私政策》").OnClick.AddListener(engine::Bind(&login, &Login::OpenYSZC));

    BuildLoading(canvas, login);
}

}  // namespace account
