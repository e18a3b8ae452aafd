#pragma once
// The start page "Index": the featured plan card, a row of further cards, and cards grouped by
// level with a level switch, all from the built-in samples; a tap on a card opens its detail page.
// While the first-run tip is pending it opens "Alert" over itself. It also holds three onboarding
// pages and the routine that pages through them, which nothing starts.
//
// Covers come from the app's picture cache (the request helper on the app-wide task runner, both
// from the installed service::AppServices); without an HTTP client the cards keep their
// placeholder picture.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Image.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Text.h"
#include "engine/Texture.h"
#include "service/Video.h"

namespace engine {
class Node;
}

namespace shell {

class UICongtroller : public engine::Behaviour {
public:
    // Set by the layout.
    engine::Weak<engine::Node> CardTemplate;
    engine::Weak<engine::Node> PlanCard;
    engine::Weak<engine::Node> CardContainer;
    engine::Weak<engine::Node> CategoryContainer;
    // The level switch's buttons in level order: the background that shows the chosen one, and
    // its caption.
    struct LevelButton {
        engine::Weak<engine::Image> Background;
        engine::Weak<engine::Text> Caption;
    };
    std::vector<LevelButton> LevelButtons;
    // The onboarding pages in the order the pager hides them.
    std::vector<engine::Weak<engine::Node>> OnboardingPages;

    void Awake() override;

    engine::Node& BindCard(engine::Node& card, std::shared_ptr<service::Video> video, bool withPlaceHolder);
    engine::Node& BindCard(std::shared_ptr<service::Video> video, engine::Node& container, bool withPlaceHolder);
    // Shows exactly the level cards whose video has that difficulty.
    void ShowVideos(service::Difficulty level);
    void LevelBtnClick(int index);
    // Loads "ClassDetails" as the only screen.
    void GoToDetailPage();
    // The onboarding pager: hides "Splash", "Onboarding1" and "Onboarding2" 3 s apart.
    engine::Task NextPage();

    // The level cards with their videos, in the order they were made.
    const std::vector<std::pair<std::shared_ptr<service::Video>, engine::Weak<engine::Node>>>& VideoCards() const {
        return _videoDic;
    }

    std::string TypeName() const override { return "UICongtroller"; }

private:
    std::vector<std::pair<std::shared_ptr<service::Video>, engine::Weak<engine::Node>>> _videoDic;
};

}  // namespace shell
