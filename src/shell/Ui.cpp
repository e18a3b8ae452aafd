/*
 * Small builders for screen layouts: each one that creates a node attaches its components and
 * returns it, so the caller can go on adjusting it. Fill underlies Panel and Label, Icon is a
 * Label in the icon font, and TextButton and TopBar combine these pieces. Nodes belong to the
 * parent or scene they are added to; callers just get a reference.
 */
#include "shell/Ui.h"

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace shell {

engine::Node& Ui::ScreenCanvas(engine::Scene& scene, std::string name) {
    engine::Node& root = scene.CreateRoot(std::move(name));
    root.AddComponent<engine::Canvas>();
    // Sizes and positions in the layouts are meant for a screen of 375 by 812 units, which the
    // scaler fits to the real window.
    root.AddComponent<engine::CanvasScaler>().SetReferenceResolution({375, 812});
    return root;
}

engine::Node& Ui::Fill(engine::Node& parent, std::string name) {
    engine::Node& node = parent.AddChild(std::move(name));
    node.StretchToParent();
    return node;
}

engine::Node& Ui::Panel(engine::Node& parent, std::string name, engine::Color color) {
    engine::Node& node = Fill(parent, std::move(name));
    node.AddComponent<engine::Image>().SetColor(color);
    return node;
}

engine::Node& Ui::Label(engine::Node& parent, std::string name, std::string text, float size, engine::Color color,
                        engine::TextAlignment alignment) {
    // The text node covers its whole parent, so the alignment alone decides where the words
    // appear.
    engine::Node& node = Fill(parent, std::move(name));
    auto& label = node.AddComponent<engine::Text>(std::move(text), size);
    label.SetColor(color);
    label.SetAlignment(alignment);
    return node;
}

engine::Node& Ui::Icon(engine::Node& parent, std::string name, const char* icon, float size, engine::Color color) {
    engine::Node& node = Label(parent, std::move(name), icon, size, color, engine::TextAlignment::MiddleCenter);
    node.Get<engine::Text>().SetIconFont(true);
    return node;
}

engine::Node& Ui::TextButton(engine::Node& parent, std::string name, std::string label, engine::Color background,
                             engine::Color textColor) {
    // No size or position is set here, so the caller has to place the button, for example with
    // Place; the label then follows its size.
    engine::Node& node = parent.AddChild(std::move(name));
    auto& image = node.AddComponent<engine::Image>();
    image.SetColor(background);
    image.SetCornerRadius(8);
    node.AddComponent<engine::Button>();
    Label(node, "Text", std::move(label), 16, textColor, engine::TextAlignment::MiddleCenter);
    return node;
}

engine::Node& Ui::TopBar(engine::Node& parent, std::string title, std::function<void()> onBack) {
    engine::Node& bar = parent.AddChild("Top");
    // Anchored to both ends of the parent's top edge, so the width of 0 below means no difference
    // from the parent's width, not an empty bar.
    bar.SetAnchors({0, 0}, {1, 0});
    bar.SetPivot({0.5f, 0});
    bar.SetSize({0, Style::TopBarHeight});
    bar.AddComponent<engine::Image>().SetColor(Style::Surface);
    engine::Node& titleNode = Label(bar, "Title", std::move(title), 18, Style::PrimaryText,
                                    engine::TextAlignment::MiddleCenter);
    titleNode.Get<engine::Text>().SetBold(true);
    titleNode.Get<engine::Text>().SetOverflow(engine::TextOverflow::Ellipsis);
    // Replaces the full stretch from Label. The back button ends at 4 + 44 = 48, so 56 leaves a
    // gap of 8; the same inset at the right keeps the title centred.
    titleNode.StretchToParent(56, 0, 56, 0);
    // An empty function means a bar without a back button; the title keeps its insets either way.
    if (onBack) {
        engine::Node& back = bar.AddChild("Back");
        back.SetAnchors({0, 0.5f}, {0, 0.5f});
        back.SetPivot({0, 0.5f});
        back.SetPosition({4, 0});
        back.SetSize({44, 44});
        // The clear image gives the button its 44 by 44 tap area without showing a background.
        back.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
        back.AddComponent<engine::Button>().OnClick.AddListener(std::move(onBack));
        Icon(back, "Icon", Icons::ArrowBack, 24, Style::PrimaryText);
    }
    engine::Node& line = bar.AddChild("Divider");
    line.SetAnchors({0, 1}, {1, 1});
    // With the pivot on the lower edge, the line lies inside the bar and adds nothing to its
    // height.
    line.SetPivot({0.5f, 1});
    line.SetSize({0, 1});
    line.AddComponent<engine::Image>().SetColor(Style::Divider);
    return bar;
}

void Ui::Place(engine::Node& node, float x, float y, float width, float height) {
    // Anchors and pivot both go to the top left corner, so x and y are plain offsets from the
    // parent's corner. Place(node, 16, 20, 100, 40) covers 16 to 116 across and 20 to 60 down.
    node.SetAnchors({0, 0}, {0, 0});
    node.SetPivot({0, 0});
    node.SetPosition({x, y});
    node.SetSize({width, height});
}

}  // namespace shell
