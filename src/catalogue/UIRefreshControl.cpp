#include "catalogue/UIRefreshControl.h"

#include "catalogue/CatalogueIcons.h"

#include <algorithm>

#include "engine/CloneMap.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "media/MyScrollView.h"
#include "shell/Spinner.h"
#include "ui/Theme.h"

namespace catalogue {

void UIRefreshControl::Init(media::MyScrollView& list, engine::Node& content, engine::Node& indicator, engine::Node& icon,
                            engine::Text& text) {
    _list = &list;
    _content = &content;
    _indicator = &indicator;
    _icon = &icon;
    _text = &text;
    Show(State::Idle);
}

float UIRefreshControl::PullDistance() const {
    const engine::Node* content = _content.Get();
    // The content is pinned at the top of the list: pulled past its top, it sits lower.
    return content ? std::max(0.0f, content->Position().y) : 0.0f;
}

void UIRefreshControl::Update() {
    media::MyScrollView* list = _list.Get();
    if (!list || _state == State::Refreshing) return;
    const float pulled = PullDistance();
    if (list->Dragging()) {
        if (pulled <= 0) Show(State::Idle);
        else Show(pulled >= Threshold ? State::ReadyToRelease : State::Pulling);
        return;
    }
    if (_state == State::ReadyToRelease) {
        // Let go far enough down.
        BeginRefreshing();
        return;
    }
    if (_state != State::Idle) Show(State::Idle);
}

void UIRefreshControl::BeginRefreshing() {
    if (_state == State::Refreshing) return;
    Show(State::Refreshing);
    OnRefresh.Invoke();
}

void UIRefreshControl::EndRefreshing() {
    if (_state != State::Refreshing) return;
    Show(State::Idle);
}

void UIRefreshControl::Show(State state) {
    _state = state;
    engine::Node* indicator = _indicator.Get();
    if (indicator) indicator->SetActive(state != State::Idle);
    if (engine::Text* text = _text.Get()) {
        text->SetContent(state == State::Refreshing      ? RefreshingText
                         : state == State::ReadyToRelease ? ReleaseText
                                                          : PullText);
    }
    if (engine::Node* icon = _icon.Get()) {
        // The arrow points down while pulling, up once letting go would refresh; while
        // refreshing it is the spinning icon.
        auto* spinner = icon->GetComponent<shell::Spinner>();
        if (spinner) spinner->SetEnabled(state == State::Refreshing);
        if (auto* glyph = icon->GetComponent<engine::Text>())
            glyph->SetContent(state == State::Refreshing ? ui::Icons::Autorenew : CatalogueIcons::ArrowDownward);
        icon->SetRotation(state == State::ReadyToRelease ? 180 : 0);
    }
    SetOpen(state == State::Refreshing);
}

void UIRefreshControl::SetOpen(bool open) {
    if (open == _open) return;
    engine::Node* content = _content.Get();
    auto* box = content ? content->GetComponent<engine::HVLayoutGroup>() : nullptr;
    if (!box) return;
    // While refreshing the first row stays below the open indicator: the content keeps room at
    // its top, so the list's spring settles with the indicator in view.
    engine::Padding padding = box->GetPadding();
    padding.top += open ? OpenHeight : -OpenHeight;
    box->SetPadding(padding);
    _open = open;
}

void UIRefreshControl::RemapReferences(const engine::CloneMap& map) {
    map.Remap(_list);
    map.Remap(_content);
    map.Remap(_indicator);
    map.Remap(_icon);
    map.Remap(_text);
}

}  // namespace catalogue
