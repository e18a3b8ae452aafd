#pragma once
// Pull to refresh around a scroll list: pulling the list down past its top shows the indicator
// above the first row ("下拉刷新", then "释放立即刷新" once far enough), and letting go there raises
// OnRefresh and keeps it open, spinning, with "正在刷新…", until the screen calls EndRefreshing.
// It reads the list's drag flag (MyScrollView::Dragging), so drags a nested strip hands on count.
//
//   auto& refresh = viewport.AddComponent<UIRefreshControl>();
//   refresh.Init(list, content, indicator, icon, text);
//   refresh.OnRefresh.AddListener(engine::Bind(this, &Controller::Refresh));

#include <string>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace engine {
class Node;
class Text;
}  // namespace engine

namespace media {
class MyScrollView;
}

namespace catalogue {

class UIRefreshControl : public engine::Behaviour {
public:
    enum class State { Idle, Pulling, ReadyToRelease, Refreshing };

    static constexpr const char* PullText = "下拉刷新";
    static constexpr const char* ReleaseText = "释放立即刷新";
    static constexpr const char* RefreshingText = "正在刷新…";
    // How far (units) the list must be pulled before letting go refreshes, and how much room the
    // open indicator keeps above the first row while refreshing.
    static constexpr float Threshold = 64;
    static constexpr float OpenHeight = 56;

    engine::Event<> OnRefresh;

    // The list, its content column, the indicator (above the content, hidden while idle), its
    // icon (turned to show the state) and its text.
    void Init(media::MyScrollView& list, engine::Node& content, engine::Node& indicator, engine::Node& icon,
              engine::Text& text);

    // The screen has its fresh list (or gave up): the indicator closes.
    void EndRefreshing();
    // Starts refreshing as a pull would (tests, and a retry button).
    void BeginRefreshing();

    State CurrentState() const { return _state; }
    bool IsRefreshing() const { return _state == State::Refreshing; }
    // How far the list is pulled past its top now, in units.
    float PullDistance() const;

    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override;
    std::string TypeName() const override { return "UIRefreshControl"; }

private:
    void Show(State state);
    void SetOpen(bool open);

    engine::Weak<media::MyScrollView> _list;
    engine::Weak<engine::Node> _content;
    engine::Weak<engine::Node> _indicator;
    engine::Weak<engine::Node> _icon;
    engine::Weak<engine::Text> _text;
    State _state = State::Idle;
    bool _open = false;
};

}  // namespace catalogue
