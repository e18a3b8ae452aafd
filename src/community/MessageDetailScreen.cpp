#include "community/MessageDetailScreen.h"

#include "community/MessageDetailController.h"
#include "community/MessageNames.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "shell/CloseSceneController.h"
#include "shell/ScreenNames.h"
#include "ui/Kit.h"
#include "ui/TextArea.h"
#include "ui/UserPicture.h"

namespace community {

namespace {

using C = MessageDetailController;
namespace N = MessageNames;

constexpr float AvatarSize = 36;
constexpr float BubbleRadius = 12;
// The width a bubble's text keeps free on the far side, so the two sides stay apart.
constexpr float FarSideRoom = 56;

// One bubble: the author's picture at the outer edge and the text on a rounded surface beside
// it. The signed-in side sits on the right in the selected colour with white text; the other side
// on the left in white with dark text, as chat apps show them.
engine::Node& Bubble(engine::Node& parent, const char* name, bool mine) {
    const engine::Padding room = mine ? engine::Padding{FarSideRoom, 0, 0, 0} : engine::Padding{0, FarSideRoom, 0, 0};
    engine::Node& row = ui::Row(parent, name,
                                {ui::Gap::Small, room, mine ? engine::TextAlignment::UpperRight : engine::TextAlignment::UpperLeft});
    ui::ExpandWidth(row);
    if (!mine) ui::RoundUserPicture(row, N::BubbleImage, AvatarSize);
    // The bubble's surface and its text on one node: the surface is added first, so it is drawn
    // under the text.
    engine::Node& content = row.AddChild(N::BubbleContent);
    auto& surface = content.AddComponent<engine::Image>();
    surface.SetColor(mine ? ui::Light::Selected : ui::Light::Surface);
    surface.SetCornerRadius(BubbleRadius);
    surface.SetRaycastTarget(false);
    auto& text = content.AddComponent<engine::Text>("", ui::FontSize::Body);
    text.SetColor(mine ? engine::Color::White() : ui::Light::PrimaryText);
    text.SetAlignment(engine::TextAlignment::MiddleLeft);
    text.SetOverflow(engine::TextOverflow::Wrap);
    // The words keep clear of the bubble's rounded edge, as chat apps show them.
    text.SetMargins(ui::Gap::Medium, ui::Gap::Small);
    text.SetRaycastTarget(false);
    auto& element = content.AddComponent<engine::LayoutElement>();
    element.SetMinWidth(ui::Size::TouchTarget);
    element.SetMinHeight(AvatarSize);
    if (mine) ui::RoundUserPicture(row, N::BubbleImage, AvatarSize);
    return row;
}

}  // namespace

void MessageDetailScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<MessageDetailController>();
    auto& closer = canvas.AddComponent<shell::CloseSceneController>();
    closer.CloseOnBackKey(std::string(shell::ScreenNames::MessageDetail));

    engine::Node& page = ui::FullRect(canvas, "Page");
    page.AddComponent<engine::Image>().SetColor(ui::Light::Background);
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    ui::TopBar(page, "消息详情", engine::Bind(&controller, &C::Back));

    ui::ScrollList thread = ui::ScrollList::Make(
        page, N::ScrollRect, N::Container, ui::ScrollList::Vertical,
        ui::Box{ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Large, ui::Gap::Large}});
    ui::ExpandBoth(thread.Viewport);
    controller.Container = &thread.Content;
    controller.scrollRect = &thread.Scroll;

    engine::Node& bar = ui::Row(page, "InputBar",
                                {ui::Gap::Small, {ui::Gap::Medium, ui::Gap::Medium, ui::Gap::Small, ui::Gap::Small},
                                 engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(bar);
    bar.AddComponent<engine::Image>().SetColor(ui::Light::Surface);
    engine::InputField& inputField = ui::TextField(bar, N::Input, "回复…", 500);
    controller.Input = &inputField;
    ui::ButtonStyle send;
    send.FontSize = ui::FontSize::Body;
    controller.ReplyBtn = &ui::TextButton(bar, N::ReplyBtn, "发送", send).GetNode();

    // The templates, hidden outside the thread.
    engine::Node& templates = ui::FullRect(canvas, "Templates");
    ui::MakeBox(templates, true);
    engine::Node& mine = Bubble(templates, N::MyReply, true);
    engine::Node& theirs = Bubble(templates, N::UserReply, false);
    engine::Text& marker = ui::Label(templates, N::NewMessageText, "以下为新消息",
                                     {ui::FontSize::Caption, ui::Light::SecondaryText, engine::TextAlignment::MiddleCenter});
    ui::ExpandWidth(marker.GetNode());
    mine.SetActive(false);
    theirs.SetActive(false);
    marker.GetNode().SetActive(false);
    controller.MyReply = &mine;
    controller.UserReply = &theirs;
    controller.NewMessageText = &marker.GetNode();
    templates.SetActive(false);
}

}  // namespace community
