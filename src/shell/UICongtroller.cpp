/*
 * Fills the start page from IndexPageData and reacts to its buttons. Awake binds the plan card in
 * place, while the row and level cards are cloned from the template by one BindCard overload,
 * which passes them to the other to be filled. Level cards are also recorded in _videoDic, the
 * list ShowVideos filters when LevelBtnClick picks a level. Covers arrive later through a
 * callback, so a card is usable before its picture is there.
 */
#include "shell/UICongtroller.h"

#include "engine/Assert.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "service/Store.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/WebRequestHelper.h"
#include "shell/IndexPageData.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"

namespace shell {

void UICongtroller::Awake() {
    IndexPageData data = IndexPageData::Get();
    // Each video is copied into its own shared_ptr, because the tap handlers need it long after
    // the local data is gone.
    if (engine::Node* plan = PlanCard.Get()) BindCard(*plan, std::make_shared<service::Video>(data.Plan), false);
    if (engine::Node* row = CardContainer.Get()) {
        for (const auto& video : data.Othres) BindCard(std::make_shared<service::Video>(video), *row, true);
    }
    if (engine::Node* levels = CategoryContainer.Get()) {
        for (const auto& video : data.CategoryVideos) {
            auto shared = std::make_shared<service::Video>(video);
            engine::Node& card = BindCard(shared, *levels, false);
            // Just the level cards are recorded, so switching levels leaves the plan card and the
            // row alone.
            _videoDic.emplace_back(shared, &card);
        }
    }
    // Has to follow the loop above, as it can only filter cards already in _videoDic.
    ShowVideos(service::Difficulty::Beginner);
    if (service::Store::GetAppData()->NeedShowTip) Screens::Open(ScreenNames::Alert);
}

engine::Node& UICongtroller::BindCard(engine::Node& card, std::shared_ptr<service::Video> video, bool withPlaceHolder) {
    if (auto* button = card.GetComponent<engine::Button>()) {
        button->OnClick.AddListener([video]() {
            // Set before the screen is opened, so the choice is in place by the time the detail
            // page loads. The captured shared_ptr keeps the video alive as long as the listener.
            service::Store::SelecetedVideo = video;
            Screens::Open(ScreenNames::ClassDetails);
        });
    }
    if (withPlaceHolder) {
        // Keeps one child of the row behind the new card: with four children including the card,
        // it moves to index 2 and index 3 stays last. The count comes from CardContainer, so pass
        // true only for cards in that row, which must already hold another child.
        if (engine::Node* row = CardContainer.Get()) card.SetSiblingIndex(static_cast<int>(row->ChildCount()) - 2);
    }
    if (engine::Node* title = card.Find("Title")) {
        // A missing title becomes an empty text, so the template's own wording does not stay on
        // the card.
        if (auto* text = title->GetComponent<engine::Text>()) text->SetContent(video->Title.value_or(""));
    }
    if (engine::Node* description = card.Find("Description/Text")) {
        if (auto* text = description->GetComponent<engine::Text>()) text->SetContent(video->ShortDescription.value_or(""));
    }
    // The picture cache's download runs on the app-wide runner; the card checks itself that it
    // still exists when the picture arrives. Without an HTTP client the placeholder stays.
    if (service::WebRequestHelper::GetHttp() && video->ImageUrl) {
        engine::Weak<engine::Node> weakCard(&card);
        service::AppTaskRunner::Run(service::WebRequestHelper::GetTextureFromUrl(
            *video->ImageUrl, {}, [weakCard](std::shared_ptr<engine::Texture> texture) {
                engine::Node* alive = weakCard.Get();
                if (!alive || !texture) return;
                engine::Node* picture = alive->Find("ImageContainer/VideoImage");
                if (!picture) return;
                picture->SetPivot({0, 1});
                auto& image = picture->GetComponent<engine::Image>() ? picture->Get<engine::Image>()
                                                                     : picture->AddComponent<engine::Image>();
                image.SetTexture(std::move(texture));
                image.SetUvRect({0, 0, 1, 1});
                image.SetColor(engine::Color::White());
                // The placeholder icon goes once the real cover is there.
                if (engine::Node* icon = picture->Find("Placeholder")) icon->SetActive(false);
            }));
    }
    return card;
}

engine::Node& UICongtroller::BindCard(std::shared_ptr<service::Video> video, engine::Node& container,
                                      bool withPlaceHolder) {
    engine::Node* templateNode = CardTemplate.Get();
    ENGINE_ASSERT(templateNode, "UICongtroller::BindCard: the layout must set CardTemplate");
    engine::Node& card = engine::Instantiate(*templateNode, container);
    card.SetName("Card");
    // The copy is switched on explicitly, so the template itself can stay hidden in the layout.
    card.SetActive(true);
    return BindCard(card, std::move(video), withPlaceHolder);
}

void UICongtroller::ShowVideos(service::Difficulty level) {
    for (const auto& [video, card] : _videoDic) {
        // Cards are hidden rather than destroyed, so a later level switch can show them again;
        // those already gone are skipped.
        if (engine::Node* node = card.Get()) node->SetActive(video->Difficulty == level);
    }
}

void UICongtroller::LevelBtnClick(int index) {
    for (std::size_t i = 0; i < LevelButtons.size(); ++i) {
        const bool chosen = static_cast<int>(i) == index;
        if (auto* image = LevelButtons[i].Background.Get()) image->SetAlpha(chosen ? 1.0f : 0.0f);
        if (auto* text = LevelButtons[i].Caption.Get()) text->SetColor(chosen ? engine::Color(0, 0, 0, 1) : engine::Color(1, 1, 1, 1));
    }
    // Index 0 is Beginner, 1 is Medium, and anything else falls to Advance. Index 2 therefore
    // gives the third button an opaque background and black caption, and the others a clear
    // background and white caption.
    ShowVideos(index == 0   ? service::Difficulty::Beginner
               : index == 1 ? service::Difficulty::Medium
                            : service::Difficulty::Advance);
}

void UICongtroller::GoToDetailPage() {
    // Unlike a tap on a card, this leaves SelecetedVideo as it was and closes the start page.
    Screens::OpenSingle(ScreenNames::ClassDetails);
}

engine::Task UICongtroller::NextPage() {
    // A copy: the pages stay where the layout made them while the pager waits.
    const std::vector<engine::Weak<engine::Node>> pages = OnboardingPages;
    for (const auto& page : pages) {
        // The wait comes before each hide, so three pages go at about 3, 6 and 9 seconds. A page
        // that no longer exists still costs its wait.
        co_await engine::Wait::RealSeconds(3);
        if (engine::Node* node = page.Get()) node->SetActive(false);
    }
}

}  // namespace shell
