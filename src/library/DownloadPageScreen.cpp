/*
 * Builds the page's node tree and hands the nodes that change later to the DownloadManager as
 * handles. The manager and the PhoneVideoAdder sit on the canvas, while the page holds a top bar
 * and a scrolling column of two cards, one for links and one for phone videos. The handles have to
 * be set before the manager's Start runs, because it reads them. After that the manager alone
 * shows, hides and fills these nodes.
 */
#include "library/DownloadPageScreen.h"

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "library/DownloadManager.h"
#include "library/LibraryNames.h"
#include "library/LibraryTexts.h"
#include "library/PhoneVideoAdder.h"
#include "shell/Spinner.h"
#include "ui/Kit.h"
#include "ui/TextArea.h"

namespace library {
namespace {

namespace N = DownloadPageNames;
namespace Words = LibraryTexts;

engine::Text& Heading(engine::Node& card, const char* text) {
    engine::Text& heading = ui::Label(card, "Heading", text, {ui::FontSize::ListTitle, ui::Light::PrimaryText,
                                                               engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(heading.GetNode());
    return heading;
}

// The line starts empty but has a fixed height of 20 units, so the card keeps its layout when the
// first progress text arrives.
engine::Text& ProgressLine(engine::Node& card, const char* name) {
    engine::Text& progress = ui::Label(card, name, "", {ui::FontSize::Body, ui::Light::SecondaryText});
    ui::ExpandWidth(progress.GetNode());
    ui::Fixed(progress.GetNode(), -1, 20);
    return progress;
}

}  // namespace

void DownloadPageScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& manager = canvas.AddComponent<DownloadManager>();
    // The manager finds the add flow through this handle; without it PickVideo would do no more
    // than play the click sound.
    manager.Adder = &canvas.AddComponent<PhoneVideoAdder>();
    // Makes a click handler from a manager method without arguments. The lambda refers to a local
    // reference, so it is for use within Build; the handlers it returns are bound to the manager
    // itself.
    auto bind = [&manager](void (DownloadManager::*method)()) { return engine::Bind(&manager, method); };

    engine::Node& page = ui::Panel(canvas, N::Page, ui::Light::Background);
    // The top bar lies over the page's first 48 units, outside its column.
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    ui::TopBar(page, Words::DownloadTitle, bind(&DownloadManager::Close));
    ui::ScrollList scroll = ui::ScrollList::Make(page, "Scroll", "Content", ui::ScrollList::Vertical,
                                                 ui::Box{ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Large, ui::Gap::Large}});
    ui::ExpandBoth(scroll.Viewport);
    engine::Node& content = scroll.Content;

    // The share text, the download button and the download's progress.
    engine::Node& import = ui::Card(content, N::Import, ui::Light::Surface, ui::Gap::Medium);
    ui::ExpandWidth(import);
    Heading(import, Words::ImportHeading);
    engine::InputField& inputField = ui::TextField(import, N::InputField, Words::ImportHint, 2000);
    manager.inputField = &inputField;
    // Gets no listener here, unlike the other buttons: DownloadManager::Start adds it after
    // looking at the clipboard.
    engine::Button& download = ui::TextButton(import, N::DownloadBtn, Words::Download);
    ui::ExpandWidth(download.GetNode());
    manager.DownloadBtn = &download.GetNode();
    manager.downloadProgress = &ProgressLine(import, N::DownloadProgress);

    // A video of this computer: added to my list, or sent to the service.
    engine::Node& phone = ui::Card(content, N::Phone, ui::Light::Surface, ui::Gap::Medium);
    ui::ExpandWidth(phone);
    Heading(phone, Words::PhoneHeading);
    engine::Node& coverRow = ui::Row(phone, "CoverRow", ui::Box{0, {}, engine::TextAlignment::MiddleCenter});
    ui::ExpandWidth(coverRow);
    engine::Node& picked = coverRow.AddChild(N::PickedCoverImage);
    // The full box is only the starting size; OnCoverReady replaces it with the size fitted to the
    // cover's aspect.
    ui::Fixed(picked, DownloadManager::CoverBoxWidth, DownloadManager::CoverBoxHeight);
    auto& pickedImage = picked.AddComponent<engine::Image>();
    pickedImage.SetCornerRadius(ui::Size::CornerRadius);
    // Stays hidden until a cover has been made, so no empty picture shows in the card.
    picked.SetActive(false);
    manager.PickedCoverImage = &pickedImage;
    engine::Node& buttons = ui::Row(phone, "Buttons", ui::Box{ui::Gap::Small});
    ui::ExpandWidth(buttons);
    engine::Button& add = ui::TextButton(buttons, N::PickVideoBtn, Words::PickVideo);
    ui::ExpandWidth(add.GetNode());
    add.OnClick.AddListener(bind(&DownloadManager::PickVideo));
    // A plainer style for the upload, which sets it apart from the button beside it that adds a
    // video to the list.
    ui::ButtonStyle quiet;
    quiet.Background = ui::Light::Divider;
    quiet.CaptionColor = ui::Light::PrimaryText;
    engine::Button& upload = ui::TextButton(buttons, N::UploadVideoBtn, Words::UploadVideo, quiet);
    ui::ExpandWidth(upload.GetNode());
    upload.OnClick.AddListener(bind(&DownloadManager::UploadVideo));
    manager.UploadProgress = &ProgressLine(phone, N::UploadProgress);

    // A child of the canvas and not of the scrolling column, so it is laid out apart from the
    // cards and does not scroll with them.
    engine::Node& loading = ui::Overlay(canvas, N::LoadingPanel, ui::Dark::Shade);
    ui::MakeBox(loading, true, ui::Box{ui::Gap::Small, {}, engine::TextAlignment::MiddleCenter});
    engine::Text& spinner = ui::Label(loading, "Spinner", ui::Icons::Autorenew,
                                      {36, engine::Color::White(), engine::TextAlignment::MiddleCenter, false,
                                       engine::TextOverflow::Overflow});
    // The label's text is an icon's character and not a word, so it needs the icon font to show.
    spinner.SetIconFont(true);
    ui::Fixed(spinner.GetNode(), 48, 48);
    spinner.GetNode().AddComponent<shell::Spinner>();
    ui::Label(loading, ui::CaptionName, Words::MakingCover, {ui::FontSize::Body, engine::Color::White(), engine::TextAlignment::MiddleCenter});
    // Hidden at first: OnCoverStarted shows it, and OnAdded or OnAddFailed hides it again.
    loading.SetActive(false);
    manager.LoadingPanel = &loading;
}

}  // namespace library
