/*
 * Puts a replay panel over the delayed camera picture and turns its taps into moves of a
 * ReplayPlayback. Build makes the elements and binds them; after that the handlers mostly change
 * the playback and the remembered state, while Update, run per frame, carries the result out: it
 * draws the arrived picture, moves the timeline, and reports finished saves. Pause starts a replay
 * and End closes it, whether the user went back or the buffer was replaced. The clock values given
 * to the playback come from Now, so playing and updating share one time base.
 */
#include "practice/replay/ReplayControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "engine/ToggleGroup.h"
#include "platform/MediaGallery.h"
#include "platform/VideoPlayer.h"
#include "practice/DelayBuffer.h"
#include "shell/AndroidPlugin.h"
#include "shell/Toast.h"
#include "ui/Kit.h"
#include "ui/TimelineSlider.h"

namespace practice {

namespace {

using engine::TextAlignment;

constexpr float PanelHeight = 148;
constexpr double MessageSeconds = 3;
// While following, the reference player is sought at most this often during slow motion (a seek
// per frame would keep it decoding), and at once when the replay is paused or dragged.
constexpr double FollowSeekInterval = 0.25;

const ui::TextStyle CaptionOnDark{ui::FontSize::Caption, ui::Dark::Text, TextAlignment::MiddleCenter};

// Passes over an element whose weak handle has gone empty, so callers need no check of their own.
void SetShown(engine::Weak<engine::Node>& node, bool shown) {
    if (auto* n = node.Get()) n->SetActive(shown);
}

// Gives null when the button has no child named "Label"; the callers keep the result in a weak
// handle and test it before each use.
engine::Text* CaptionOf(engine::Button& button) {
    auto* label = button.GetNode().Find("Label");
    return label ? label->GetComponent<engine::Text>() : nullptr;
}

// Rounds to one decimal: 2.96 reads "3.0s".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fs", seconds);
    return text;
}

}  // namespace

ReplayControl::~ReplayControl() = default;

// Fills the weak handles that the other methods test before use. It adds nodes and listeners
// without removing earlier ones, so a second call would build a second set. Bar, message, save
// choices and panel start hidden; Update and Pause show them when there is cause.
void ReplayControl::Build(engine::Node& slot, engine::Node& screen, const std::string& followCaption) {
    ui::ButtonStyle small = ui::DarkButton(-1);
    small.FontSize = ui::FontSize::Caption;

    // The bar at the top of the slot: the button that pauses, and the control's short messages.
    engine::Node& bar = ui::EdgeBar(slot, ReplayBarName, ui::Size::TouchTarget + 8, engine::Color::Clear());
    // Only the button takes taps: the rest of the strip leaves them to the picture beneath.
    if (auto* image = bar.GetComponent<engine::Image>()) image->SetRaycastTarget(false);
    ui::MakeBox(bar, false, {ui::Gap::Tiny, {8, 8, 4, 4}, TextAlignment::MiddleRight});
    Message = &ui::Label(bar, MessageName, "", {ui::FontSize::Caption, ui::Dark::Text, TextAlignment::MiddleRight});
    ui::ExpandWidth(Message->GetNode());
    Message->GetNode().SetActive(false);
    // Solid, so that it reads over any picture.
    ui::ButtonStyle pause = small;
    pause.Background = engine::Color::Rgb(28, 28, 30, 0.9f);
    ReplayBtn = &ui::TextButton(bar, ReplayBtnName, "暂停回看", pause);
    ReplayBtn->OnClick.AddListener(engine::Bind(this, &ReplayControl::Pause));
    ReplayBar = &bar;
    bar.SetActive(false);

    // The panel at the bottom: the timeline, the playback row and the actions.
    // Nearly opaque: the bottom bar beneath it must not show through.
    engine::Node& panel = ui::EdgeBar(screen, PanelName, PanelHeight, engine::Color::Rgb(28, 28, 30, 0.96f), true);
    // Taps on the panel's background stay on it.
    if (auto* image = panel.GetComponent<engine::Image>()) image->SetRaycastTarget(true);
    ui::MakeBox(panel, true, {ui::Gap::Tiny, {8, 8, 6, 6}, TextAlignment::LowerLeft});
    Panel = &panel;

    engine::Node& timelineRow = ui::Row(panel, "TimelineRow", {ui::Gap::Small, {}, TextAlignment::MiddleLeft});
    ui::Fixed(timelineRow, 200, 28);
    ui::ExpandWidth(timelineRow);
    engine::Node& timeline = timelineRow.AddChild(TimelineName);
    ui::Fixed(timeline, 120, 12);
    ui::ExpandWidth(timeline);
    Timeline = &ui::TimelineSlider(timeline, 12, ui::Dark::Text);
    // Hears the user's drags only, because Update moves the slider without notifying.
    Timeline->OnValueChanged.AddListener(engine::Bind(this, &ReplayControl::TimelineMoved));
    TimeText = &ui::Label(timelineRow, TimeTextName, "", CaptionOnDark);
    ui::Fixed(TimeText->GetNode(), 56, 28);

    engine::Node& playRow = ui::Row(panel, "PlayRow", {ui::Gap::Tiny, {}, TextAlignment::MiddleLeft});
    ui::Fixed(playRow, 200, ui::Size::TouchTarget);
    ui::ExpandWidth(playRow);
    ui::TextButton(playRow, StepBackBtnName, "上一帧", small).OnClick.AddListener(engine::Bind(this, &ReplayControl::StepBack));
    engine::Button& play = ui::TextButton(playRow, PlayBtnName, "播放", small);
    play.OnClick.AddListener(engine::Bind(this, &ReplayControl::PlayOrPause));
    // Kept because Refresh swaps this caption between play and pause.
    PlayText = CaptionOf(play);
    ui::TextButton(playRow, StepForwardBtnName, "下一帧", small).OnClick.AddListener(engine::Bind(this, &ReplayControl::StepForward));
    ui::Label(playRow, "SlowText", "慢放", CaptionOnDark);
    std::vector<ui::Segment> rates;
    const char* captions[] = {"0.25×", "0.5×", "1×"};
    // The index ties name, caption and speed together: segment i plays at
    // ReplayPlayback::Rates[i], so the three lists must keep the same order and length.
    for (int i = 0; i < 3; ++i) rates.push_back({RateNames[i], captions[i]});
    engine::ToggleGroup& rateGroup = ui::SegmentedControl(playRow, RatesName, rates, ui::DarkToggle(44));
    ui::ExpandWidth(rateGroup.GetNode());
    for (int i = 0; i < 3; ++i) {
        auto* toggle = rateGroup.GetNode().Find(RateNames[i])->GetComponent<engine::Toggle>();
        toggle->SetIsOnWithoutNotify(i == _rateIndex);
        // The bound i arrives as RateChosen's first argument, the toggle's new state as its
        // second.
        toggle->OnValueChanged.AddListener(engine::Bind(this, &ReplayControl::RateChosen, i));
        RateToggles.emplace_back(toggle);
    }

    engine::Node& actions = ui::Row(panel, "ActionRow", {ui::Gap::Tiny, {}, TextAlignment::MiddleLeft});
    ui::Fixed(actions, 200, ui::Size::TouchTarget);
    ui::ExpandWidth(actions);
    ActionRow = &actions;
    engine::Button& mark = ui::TextButton(actions, MarkBtnName, "标记起点", small);
    mark.OnClick.AddListener(engine::Bind(this, &ReplayControl::Mark));
    MarkText = CaptionOf(mark);
    ui::TextButton(actions, SaveBtnName, "保存片段", small).OnClick.AddListener(engine::Bind(this, &ReplayControl::OpenSaveChoices));
    engine::Toggle& follow = ui::ToggleButton(actions, FollowName, followCaption, ui::DarkToggle(-1));
    follow.SetIsOnWithoutNotify(_follow);
    follow.OnValueChanged.AddListener(engine::Bind(this, &ReplayControl::FollowChanged));
    Follow = &follow;
    ui::Spacer(actions);
    ui::TextButton(actions, LiveBtnName, "回到实时", small).OnClick.AddListener(engine::Bind(this, &ReplayControl::BackToLive));

    // The save choices take the action row's place while they are open.
    engine::Node& choices = ui::Row(panel, SaveChoicesName, {ui::Gap::Tiny, {}, TextAlignment::MiddleLeft});
    ui::Fixed(choices, 200, ui::Size::TouchTarget);
    ui::ExpandWidth(choices);
    const char* choiceCaptions[] = {"最近10s", "最近30s", "最近60s", "标记段", "取消"};
    for (int i = 0; i < 5; ++i) {
        engine::Button& button = ui::TextButton(choices, SaveChoiceNames[i], choiceCaptions[i], small);
        // Indexes 0 to 2 pick an entry of SaveChoiceSeconds, 3 the marked stretch and 4 cancels;
        // SaveChoice relies on exactly this order.
        button.OnClick.AddListener(engine::Bind(this, &ReplayControl::SaveChoice, i));
        if (i == 3) SaveMarkedBtn = &button;
    }
    SaveChoices = &choices;
    choices.SetActive(false);
    panel.SetActive(false);
}

double ReplayControl::Now() const { return Time().RealTime(); }

// An empty text hides the label at once. The bar around the label is switched on by Update, so a
// message sent while the bar is hidden appears with the next Update.
void ReplayControl::ShowMessage(const std::string& text) {
    if (auto* message = Message.Get()) {
        message->SetContent(text);
        message->GetNode().SetActive(!text.empty());
    }
    _messageUntil = Now() + MessageSeconds;
}

// Refuses with a message, and changes nothing else, when the slot shows the remote picture or
// there is no picture to start from. A call during a replay is ignored, so the start points below
// are not overwritten.
void ReplayControl::Pause() {
    if (_playback.Active()) return;
    if (_links.RemotePicture && _links.RemotePicture()) {
        ShowMessage("远程画面暂不支持回看");
        return;
    }
    DelayBuffer* buffer = _links.Buffer ? _links.Buffer() : nullptr;
    // The tests run in this order so that Start is reached only with a buffer and a shown picture.
    // Starting at that picture's capture time opens the replay on what is already on screen.
    if (!buffer || !buffer->Shown() || !_playback.Start(*buffer, buffer->Shown()->CaptureTime)) {
        ShowMessage("还没有可回看的画面");
        return;
    }
    // Told only after Start has succeeded; a refused replay would otherwise leave the live delayed
    // picture stopped.
    if (_links.SetReplaying) _links.SetReplaying(true);
    // Marks are capture times from an earlier replay and may lie outside what the buffer holds
    // now.
    _markA.reset();
    _markB.reset();
    if (auto* text = MarkText.Get()) text->SetContent("标记起点");
    SetShown(Panel, true);
    SetShown(ActionRow, true);
    SetShown(SaveChoices, false);
    if (auto* button = ReplayBtn.Get()) button->GetNode().SetActive(false);
    // The reference media pauses with the picture and, while following, moves with it.
    _positionStart = _playback.Position();
    // A negative value means the reference has not been sought during this replay; FollowReference
    // and BackToLive both test for it.
    _referenceSought = -1;
    if (auto* player = _links.ReferencePlayer ? _links.ReferencePlayer() : nullptr) {
        // Noted even when following is off, since it can be switched on during the replay.
        _referenceWasPlaying = player->IsPlaying();
        _referenceStart = player->CurrentTime();
        if (_follow && _referenceWasPlaying) player->Pause();
    }
    engine::Log::Info("Replay: paused at " + std::to_string(_playback.Position()));
    Refresh();
}

// Shared by BackToLive and by Update when the buffer is replaced. The playback stops before the
// live picture is let back into the slot. The marks stay readable until the next Pause clears
// them.
void ReplayControl::End() {
    _playback.Stop();
    SetShown(Panel, false);
    if (auto* button = ReplayBtn.Get()) button->GetNode().SetActive(true);
    if (_links.SetReplaying) _links.SetReplaying(false);
}

void ReplayControl::BackToLive() {
    if (!_playback.Active()) return;
    End();
    // The reference media goes back to where it was and on, as the live picture does.
    if (auto* player = _links.ReferencePlayer ? _links.ReferencePlayer() : nullptr; player && _follow) {
        // Seeks only if following has moved the reference: paused at 12.0 and last sought to 9.5,
        // it returns to 12.0 before playing on. With no seek made it already stands there.
        if (_referenceSought >= 0) player->Seek(_referenceStart);
        if (_referenceWasPlaying) player->Play();
    }
    engine::Log::Info("Replay: back to the live delay");
}

// Playing resumes from the current position at the chosen speed, not from where it last started.
void ReplayControl::PlayOrPause() {
    if (!_playback.Active()) return;
    if (_playback.Playing()) _playback.Pause();
    else _playback.Play(ReplayPlayback::Rates[_rateIndex], Now());
    Refresh();
}

// Stepping also pauses, so the play caption has to be refreshed. Without a replay Step does
// nothing.
void ReplayControl::StepBack() {
    _playback.Step(-1);
    Refresh();
}

void ReplayControl::StepForward() {
    _playback.Step(1);
    Refresh();
}

void ReplayControl::RateChosen(int index, bool on) {
    // The segment being switched off reports too; only the one switched on carries the choice.
    if (!on) return;
    _rateIndex = index;
    // Choosing a speed plays at it.
    if (_playback.Active()) _playback.Play(ReplayPlayback::Rates[_rateIndex], Now());
    Refresh();
}

// Moves the position only; the picture for it is asked for and drawn by the following Updates. A
// playing replay keeps playing from the new place.
void ReplayControl::TimelineMoved(float value) {
    if (!_playback.Active()) return;
    _playback.SeekFraction(value, Now());
}

// Cycles through start, end and start again: the first tap sets A, the second B, and a third drops
// both for a new A. The end may lie before the start: marks at 12.4 and 9.4 read "3.0s", and
// SaveStretch puts them in order.
void ReplayControl::Mark() {
    if (!_playback.Active()) return;
    const double at = _playback.Position();
    if (!_markA || _markB) {
        _markA = at;
        _markB.reset();
    } else {
        _markB = at;
    }
    if (auto* text = MarkText.Get()) text->SetContent(_markB ? "重新标记" : "标记终点");
    ShowMessage(_markB ? "已标记 " + Seconds(std::fabs(*_markB - *_markA)) : "已标记起点");
}

void ReplayControl::OpenSaveChoices() {
    if (!_playback.Active()) return;
    SetShown(ActionRow, false);
    SetShown(SaveChoices, true);
    if (auto* button = SaveMarkedBtn.Get()) button->SetInteractable(_markA && _markB);
}

// The stamp takes 19 characters and its terminator, well within the 32. Local time is used, and
// the name is fixed to the second.
std::string ReplayControl::ClipPath() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return _services.RecordingsFolder + "/Stepback_" + stamp + ".mp4";
}

// The rows are swapped back first, so the choices close whatever the outcome, cancelling included.
void ReplayControl::SaveChoice(int index) {
    SetShown(SaveChoices, false);
    SetShown(ActionRow, true);
    if (index == 4 || !_playback.Active()) return;
    if (_services.RecordingsFolder.empty()) {
        shell::Toast::Message("无法保存片段：没有录像文件夹");
        return;
    }
    if (index == 3) {
        // Checked here as well as on the button, because the operation can be called directly and
        // the marks are dereferenced below.
        if (!_markA || !_markB) {
            ShowMessage("请先标记起点和终点");
            return;
        }
        SaveClip(_playback.SaveStretch(*_markA, *_markB, ClipPath()));
        return;
    }
    // Only 0 to 2 get this far, which keeps the index inside SaveChoiceSeconds.
    SaveClip(_playback.SaveLast(SaveChoiceSeconds[index], ClipPath()));
}

// Holds the handle until Update sees it done. A null handle means no save began, so neither the
// list nor the message changes.
void ReplayControl::SaveClip(std::shared_ptr<platform::ClipSave> save) {
    if (!save) return;
    _saves.push_back(std::move(save));
    ShowMessage("正在保存片段…");
}

// Switching on during a replay takes new start points, so the reference follows from where both
// stand now instead of jumping by the distance already replayed. Switching off leaves the player
// as it is, and BackToLive then does not touch it. Outside a replay only the choice is stored, for
// the next Pause.
void ReplayControl::FollowChanged(bool on) {
    _follow = on;
    auto* player = _links.ReferencePlayer ? _links.ReferencePlayer() : nullptr;
    if (!player || !_playback.Active()) return;
    if (on) {
        _positionStart = _playback.Position();
        _referenceStart = player->CurrentTime();
        _referenceSought = -1;
        player->Pause();
    }
}

// With the replay paused at 100 and the reference at 40, dragging to 97.5 gives a target of 37.5;
// dragging to 50 would give -10 and is held at 0.
void ReplayControl::FollowReference() {
    auto* player = _links.ReferencePlayer ? _links.ReferencePlayer() : nullptr;
    if (!_follow || !player) return;
    // The reference goes back (or on) by as much as the replay moved from where it was paused.
    const double target = std::max(0.0, _referenceStart + (_playback.Position() - _positionStart));
    // Measured from the last target sought, or from the start point if there was none. A skipped
    // call leaves that base alone, so small moves add up until they pass 0.04 s.
    if (std::fabs(target - (_referenceSought >= 0 ? _referenceSought : _referenceStart)) < 0.04) return;
    const double now = Now();
    // At 0.5× the position moves 0.125 s in one interval, enough to pass the test above.
    if (_playback.Playing() && now - _lastFollowSeek < FollowSeekInterval) return;
    player->Seek(target);
    _referenceSought = target;
    _lastFollowSeek = now;
}

// Sets the toggles without notifying: a notification would reach RateChosen, which starts playing.
void ReplayControl::Refresh() {
    if (auto* text = PlayText.Get()) text->SetContent(_playback.Playing() ? "暂停" : "播放");
    for (int i = 0; i < static_cast<int>(RateToggles.size()); ++i)
        if (auto* toggle = RateToggles[i].Get()) toggle->SetIsOnWithoutNotify(i == _rateIndex);
}

// Runs the message, button and saves whether or not a replay is active; the part after the early
// return belongs to a replay alone.
void ReplayControl::Update() {
    // The button shows over the delayed picture once it runs (and over the remote picture, to
    // say that replay does not cover it).
    const bool slotLive = (_links.DelayShown && _links.DelayShown()) || (_links.RemotePicture && _links.RemotePicture());
    // Comes before the bar is decided, so a bar kept up only by its message goes in the same
    // frame.
    if (auto* message = Message.Get(); message && message->GetNode().ActiveSelf() && Now() > _messageUntil)
        message->GetNode().SetActive(false);
    const bool messageShown = Message.Get() && Message->GetNode().ActiveSelf();
    if (auto* button = ReplayBtn.Get()) button->GetNode().SetActive(slotLive && !_playback.Active());
    SetShown(ReplayBar, (slotLive && !_playback.Active()) || messageShown);

    // Polled before the early return, so a clip that finishes after the replay has ended is still
    // reported.
    for (auto it = _saves.begin(); it != _saves.end();) {
        if (!(*it)->Done()) {
            ++it;
            continue;
        }
        const auto outcome = (*it)->Outcome();
        if (outcome) {
            shell::AndroidPlugin::ShowToast("视频存储成功！");
            if (_services.Gallery) _services.Gallery->FileChanged(*outcome);
            // Clears the "saving" message instead of letting it run out its time.
            ShowMessage("");
        } else {
            shell::Toast::Message(outcome.Error());
        }
        it = _saves.erase(it);
    }

    if (!_playback.Active()) return;
    DelayBuffer* buffer = _links.Buffer ? _links.Buffer() : nullptr;
    // A new delay or camera started the buffer afresh: what was replayed is gone.
    if (!buffer || _playback.OutOfDate(*buffer) || (_links.RemotePicture && _links.RemotePicture())) {
        End();
        ShowMessage("回看已结束");
        return;
    }
    // Taken before the update because the playback stops itself at the newest picture, and the
    // play caption must then change.
    const bool wasPlaying = _playback.Playing();
    // Waits for the picture asked for in an earlier frame; the Update below takes it and may ask
    // for the next.
    if (_services.WaitForDelayCoding) _playback.WaitForPicture(2.0);
    if (auto picture = _playback.Update(Now()); picture && _links.ShowPicture) _links.ShowPicture(*picture);
    if (wasPlaying != _playback.Playing()) Refresh();
    // A pressed slider is left to the finger. Notifying here would come back through TimelineMoved
    // as a seek.
    if (auto* slider = Timeline.Get(); slider && !slider->IsPressed()) slider->SetValueWithoutNotify(_playback.Fraction());
    // Shows how far the position lies behind the newest picture: newest 125.0 and position 121.5
    // read "-3.5s". The number grows during a pause, as the buffer goes on filling.
    if (auto span = _playback.Span(); span)
        if (auto* text = TimeText.Get()) text->SetContent("-" + Seconds(std::max(0.0, span->Newest - _playback.Position())));
    FollowReference();
}

// Stops the playback directly instead of through End, so no link is called and no element touched
// while the control is being destroyed.
void ReplayControl::OnDestroy() {
    // Clips being written finish (each handle waits for its file); the replay's decoder goes.
    _playback.Stop();
    _saves.clear();
}

}  // namespace practice
