// The practice screen's reference video: opening the media, the player's events, the timeline with
// its time text and drag-to-seek, the A-B clip loop, play/pause, mute, fill/fit, the control bars
// that hide themselves, the touch components on the video area and the settings panel's lists.
// Part of DelayCameraController (its camera and layout half is DelayCameraController.cpp).

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Button.h"
#include "engine/EventTrigger.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "media/DoubleClickable.h"
#include "media/Draggable.h"
#include "media/MoveController.h"
#include "media/ScaleByTwoFinger.h"
#include "practice/DelayCameraController.h"
#include "practice/UVRectHelper.h"
#include "practice/options/OptionProvider.h"
#include "practice/options/OptionSelectController.h"
#include "service/Store.h"
#include "shell/Toast.h"

namespace practice {

namespace {

// A handle whose node is gone is skipped, so callers can switch elements without checking that the
// layout has them.
void SetActive(const engine::Weak<engine::Node>& node, bool active) {
    if (auto* n = node.Get()) n->SetActive(active);
}

engine::Slider* SliderOf(const engine::Weak<engine::Node>& node) {
    return node.Get() ? node.Get()->GetComponent<engine::Slider>() : nullptr;
}

engine::Slider* SliderOf(engine::Node* node) { return node ? node->GetComponent<engine::Slider>() : nullptr; }

// The stored play order; the default record's when the app runs without its data (tests).
service::PlayModel StoredPlayModel() {
    return service::Store::IsConfigured() ? service::Store::GetAppData()->PlayModel : service::AppData{}.PlayModel;
}

// The finish panel carries a timeline of its own below this path. It is looked up again on each
// use, and the result is null while there is no panel.
engine::Node* FinishSlider(const engine::Weak<engine::Node>& finishPanel) {
    auto* panel = finishPanel.Get();
    return panel ? panel->Find("VideoContainer/Slider") : nullptr;
}

// Durations at or beyond this are not real lengths (live or unknown streams report huge values).
constexpr double LongestDuration = 2e10;

}  // namespace

// Takes whole hours, then whole minutes, then seconds off the total, rounding down at each step.
// 65 gives "01:05" and 3725.9 gives "1:02:05"; the hours part appears from 3600 seconds on.
std::string DelayCameraController::TimeText(double seconds) {
    const float t = static_cast<float>(seconds);
    const int hours = static_cast<int>(std::floor(t / 3600));
    const int minutes = static_cast<int>(std::floor((t - 3600.0f * hours) / 60));
    const int secs = static_cast<int>(std::floor(t - 3600.0f * hours - 60.0f * minutes));
    // Three ints of up to 11 characters, two colons and the terminator need 36 bytes, so this
    // holds whatever the numbers are.
    char text[48];
    if (hours <= 0)
        std::snprintf(text, sizeof text, "%02d:%02d", minutes, secs);
    else
        std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, secs);
    return text;
}

platform::VideoDisplay* DelayCameraController::VideoDisplay() const {
    auto* node = VideoImage.Get();
    return node ? node->GetComponent<platform::VideoDisplay>() : nullptr;
}

// --- Opening and events ---

void DelayCameraController::OpenReferenceMedia() {
    // With nothing selected the default video becomes the selection itself, so later reads of the
    // selection see it too.
    if (!service::Store::SelecetedVideo) service::Store::SelecetedVideo = service::Store::DefaultVideo;
    if (!_services.MakePlayer) {
        engine::Log::Warning("DelayCamera: no video player in this build; the reference video stays empty");
        return;
    }
    // Every opening makes a new player that takes the place of the previous one. Settings held by
    // a player, such as looping, therefore have to be applied again, which OnPlayerEvent does for
    // looping at the ready event.
    _referencePlayer = _services.MakePlayer();
    if (!_referencePlayer) return;
    if (auto* display = VideoDisplay()) display->SetSource(_referencePlayer->Texture());
    // The listener holds the controller weakly, so an event that arrives after the screen has gone
    // is dropped. It is attached before Open so that no event of the opening is missed.
    engine::Weak<DelayCameraController> self(this);
    _referencePlayer->SetListener([self](platform::VideoPlayerEvent event) {
        if (auto* c = self.Get()) c->OnPlayerEvent(event);
    });
    const auto& video = service::Store::SelecetedVideo;
    // Music takes its address from MusicUrl, a video from the selected record; a record without an
    // address yields an empty string, which is caught below before Open.
    const std::string url = _isMusic ? MusicUrl() : video && video->Url ? *video->Url : std::string();
    if (_isMusic) {
        if (auto* title = MusicTitle.Get())
            if (auto* text = title->GetComponent<engine::Text>()) text->SetContent(MusicTitleOf(url));
        engine::Log::Info(std::string(ScreenName()) + ": playing the music " + url);
    }
    if (url.empty()) {
        engine::Log::Warning("DelayCamera: the selected video has no address; nothing to play");
        return;
    }
    // A failed opening is logged and nothing is thrown. The player object stays in place, so a
    // non-null _referencePlayer does not mean that media is ready; the timeline methods ask
    // IsPrepared as well.
    if (auto opened = _referencePlayer->Open(url); !opened)
        engine::Log::Error("DelayCamera: cannot open the reference video \"" + url + "\": " + opened.Error());
}

// Returns an empty address when the store is not configured, which makes OpenReferenceMedia stop
// with a warning.
std::string DelayCameraController::MusicUrl() const {
    if (!service::Store::IsConfigured()) return {};
    const auto& settings = service::Store::AppSettings();
    // The music picker writes the picked file into the default video; left as the sample video,
    // nothing was picked and the sample music plays.
    const auto& picked = service::Store::DefaultVideo;
    if (picked && picked->Url && !picked->Url->empty() && *picked->Url != service::Store::MakeDefaultVideo(settings).Url)
        return *picked->Url;
    return settings.SampleMusicUrl();
}

// Prefers the name under which the file is listed in the local music, matched by its exact path.
// Otherwise "music/Slow Waltz.v2.mp3?x=1" becomes "Slow Waltz.v2".
std::string DelayCameraController::MusicTitleOf(const std::string& url) {
    if (service::Store::IsConfigured()) {
        for (const auto& mp3 : service::Store::GetAppData()->LocalMp3)
            if (mp3.Path && *mp3.Path == url && mp3.Name && !mp3.Name->empty()) return *mp3.Name;
    }
    // Else the file's name without its folder, query and extension.
    std::string name = url.substr(0, url.find_first_of("?#"));
    // The query has to be cut off before this step, since a slash or dot inside it would otherwise
    // be taken for the last one of the path.
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    // A dot in first position is kept, so a file called ".mp3" does not end up with an empty
    // title.
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

// Two events matter here: ready, which starts the practice or wires the finish panel's timeline,
// and finished, which ends a recording or moves on to the next video.
void DelayCameraController::OnPlayerEvent(platform::VideoPlayerEvent event) {
    if (!_referencePlayer) return;
    switch (event) {
        case platform::VideoPlayerEvent::ReadyToPlay:
            _referencePlayer->SetLooping(StoredPlayModel() == service::PlayModel::Loop);
            // While the finish panel is showing, ready media just gets that panel's slider wired.
            // The return keeps OnReferenceMediaReady from starting playback, a new recording or a
            // new layout behind the panel.
            if (auto* panel = FinishPanel.Get(); panel && panel->ActiveInHierarchy()) {
                if (auto* slider = FinishSlider(FinishPanel)) CreateTimelineDragEvents(*slider);
                return;
            }
            OnReferenceMediaReady(_referencePlayer->VideoWidth(), _referencePlayer->VideoHeight());
            break;
        case platform::VideoPlayerEvent::FinishedPlaying:
            if (auto* panel = FinishPanel.Get(); panel && panel->ActiveInHierarchy()) return;
            // The video's end ends a recording (which leads to the finish panel).
            if (_isRecording) {
                // StartOrStopRecord is a toggle; with _isRecording set this call is the one that
                // stops.
                StartOrStopRecord();
                return;
            }
            // With a kind of recording chosen but none running, the end of the video changes
            // nothing on the screen.
            if (!NoRecordChosen()) return;
            // Passing true leaves the bars visible, because playback has ended and no hiding is
            // scheduled.
            _videoActionTask = StartTask(ShowVideoActionBtns(true));
            // Only the stored order "Order" moves on from here. "Loop" is handled by the player
            // through SetLooping.
            if (StoredPlayModel() == service::PlayModel::Order) PlayNextVideo();
            break;
        default:
            break;
    }
}

// Records that the media is usable, and for a video its size, then starts playback if the ready
// countdown is already over. If the countdown is still running, playback is not started here.
void DelayCameraController::OnReferenceMediaReady(int videoWidth, int videoHeight) {
    if (_isMusic) {
        _audioInited = true;
    } else {
        _videoSize = {static_cast<float>(videoWidth), static_cast<float>(videoHeight)};
        _videoInited = true;
    }
    if (isCountDownFinished) {
        if (_referencePlayer) _referencePlayer->Play();
        // Has to follow Play, because the sprite is chosen from what the player reports at this
        // moment.
        SetPlayBtnSprite();
        SetActive(Loading, false);
        HideControlBarsSoon();
        // The recording starts together with playback. The _isRecording test matters because a
        // second call to the toggle would stop a running recording when further media becomes
        // ready.
        if (!NoRecordChosen() && !_isRecording) StartOrStopRecord();
    }
    if (auto* slider = TimeSlider.Get()) CreateTimelineDragEvents(*slider);
    // Runs after _videoSize has been set above, so the layout can use the new picture's
    // proportions. Music has no picture to fit.
    if (!_isMusic) Resize(ResizeReason::OrientationChanged);
}

// The container's first child is the toggle for "no recording". If the container, the child or its
// toggle is absent the answer is true, so an incomplete layout does not start a recording.
bool DelayCameraController::NoRecordChosen() const {
    auto* container = RecordTypeContainer.Get();
    auto* none = container ? container->Child(0) : nullptr;
    auto* toggle = none ? none->GetComponent<engine::Toggle>() : nullptr;
    return !toggle || toggle->IsOn();
}

// --- Timeline ---

std::pair<double, double> DelayCameraController::GetTimelineRange() const {
    // The pair is start and length, not start and end. Media that is not prepared gives {0, 0},
    // which callers must treat as an unknown length and not divide by.
    if (!_referencePlayer || !_referencePlayer->IsPrepared()) return {0, 0};
    const double duration = _referencePlayer->Duration();
    // A negative, huge or NaN duration fails this test and the seekable range is used instead. A
    // range starting at 100 s and 30 s long gives {100, 30}.
    if (duration >= 0 && duration < LongestDuration) return {0, duration};
    const auto range = _referencePlayer->SeekableRange();
    return {range.Start, range.Length()};
}

// Shows the playing position in the text and on both timelines, then applies the clip loop. With
// start 100, length 30 and current time 115 the text reads "00:15 / 00:30" and the sliders stand
// at 0.5.
void DelayCameraController::UpdateTimeline() {
    if (!_referencePlayer || !_referencePlayer->IsPrepared()) return;
    const auto [start, duration] = GetTimelineRange();
    const double current = _referencePlayer->CurrentTime();
    if (auto* node = _textTimeDuration.Get())
        if (auto* text = node->GetComponent<engine::Text>()) text->SetContent(TimeText(current - start) + " / " + TimeText(duration));
    // The test avoids a division by zero for an unknown length, and the clamp keeps a time
    // slightly outside the range on the slider.
    const float value = duration > 0 ? static_cast<float>(std::clamp((current - start) / duration, 0.0, 1.0)) : 0.0f;
    auto* time = SliderOf(TimeSlider);
    // Set without notifying, so that ordinary playback progress does not look like a change made
    // by the user.
    if (time) time->SetValueWithoutNotify(value);
    if (auto* panel = FinishPanel.Get(); panel && panel->ActiveInHierarchy())
        if (auto* slider = SliderOf(FinishSlider(FinishPanel))) slider->SetValueWithoutNotify(value);
    auto* from = SliderOf(StartSlider);
    auto* to = SliderOf(EndSlider);
    // Compares slider positions, so it needs the value written just above. In a 100 s video with A
    // at 0.2 and B at 0.3, reaching 31 s jumps back to 20 s. Playing before A is left alone, and B
    // at 1 causes no jump since the position is clamped to 1.
    if (_isClipLoopOn && time && from && to && time->Value() > to->Value()) {
        const double back = start + duration * from->Value();
        // One line per pass at most a second apart: with B moved below A every frame jumps.
        if (Time().RealTime() - _lastClipLoopLog >= 1) {
            _lastClipLoopLog = Time().RealTime();
            char line[96];
            std::snprintf(line, sizeof line, "DelayCamera: clip loop from %.1f s back to %.1f s", current, back);
            engine::Log::Info(line);
        }
        _referencePlayer->Seek(back);
    }
}

// Wires press, drag and release of one timeline slider to the seeking methods. It serves both the
// screen's own slider and the finish panel's; a node without an EventTrigger is skipped.
void DelayCameraController::CreateTimelineDragEvents(engine::Node& slider) {
    auto* trigger = slider.GetComponent<engine::EventTrigger>();
    if (!trigger) return;
    // The ready event comes once per opening; a slider wired before keeps its entries.
    for (const auto& wired : _timelinesWired)
        if (wired.Get() == &slider) return;
    _timelinesWired.emplace_back(&slider);
    engine::Weak<DelayCameraController> self(this);
    engine::Weak<engine::Node> node(&slider);
    // Wraps an action so that controller and slider are both looked up at the moment of the event;
    // if either has gone, the event does nothing.
    auto withSlider = [self, node](auto action) {
        return [self, node, action](engine::PointerEvent&) {
            auto* c = self.Get();
            auto* s = SliderOf(node.Get());
            if (c && s) action(*c, *s);
        };
    };
    trigger->AddListener(engine::PointerEventKind::Down,
                         withSlider([](DelayCameraController& c, engine::Slider& s) { c.OnTimeSliderBeginDrag(s); }));
    trigger->AddListener(engine::PointerEventKind::Drag,
                         withSlider([](DelayCameraController& c, engine::Slider& s) { c.OnTimeSliderDrag(s); }));
    trigger->AddListener(engine::PointerEventKind::Up,
                         withSlider([](DelayCameraController& c, engine::Slider&) { c.OnTimeSliderEndDrag(); }));
}

// Remembers whether the media was playing and pauses it, so playback does not run on under the
// finger. OnTimeSliderEndDrag relies on the remembered flag.
void DelayCameraController::OnTimeSliderBeginDrag(engine::Slider& slider) {
    if (!_referencePlayer || !_referencePlayer->IsPrepared()) return;
    _wasPlayingBeforeTimelineDrag = _referencePlayer->IsPlaying();
    if (_wasPlayingBeforeTimelineDrag) _referencePlayer->Pause();
    // Seeks at once, so a press without any movement already jumps to the slider's value.
    OnTimeSliderDrag(slider);
}

void DelayCameraController::OnTimeSliderDrag(engine::Slider& slider) {
    if (!_referencePlayer || !_referencePlayer->IsPrepared()) return;
    const auto [start, duration] = GetTimelineRange();
    // The slider's 0 to 1 is a share of the range, and start is added for ranges that do not begin
    // at zero: 0.25 of a 120 s video starting at 0 seeks to 30 s.
    _referencePlayer->Seek(start + duration * slider.Value());
}

void DelayCameraController::OnTimeSliderEndDrag() {
    if (!_referencePlayer) return;
    if (_referencePlayer->IsPrepared()) {
        char line[96];
        std::snprintf(line, sizeof line, "DelayCamera: the timeline was let go at %.1f s", _referencePlayer->CurrentTime());
        engine::Log::Info(line);
    }
    // Media that was paused before the drag stays paused after it.
    if (!_wasPlayingBeforeTimelineDrag) return;
    _referencePlayer->Play();
    // Cleared so that a later release without a matching press does not start playback.
    _wasPlayingBeforeTimelineDrag = false;
}

// --- Clip loop ---

void DelayCameraController::SwithClipLoop() {
    // Flips the loop and shows or hides the A and B sliders with it. Each switching on places the
    // window anew around the current position; switching off leaves the slider values as they are.
    _isClipLoopOn = !_isClipLoopOn;
    SetActive(StartSlider, _isClipLoopOn);
    SetActive(EndSlider, _isClipLoopOn);
    if (!_isClipLoopOn) return;
    const auto [start, duration] = GetTimelineRange();
    const double current = _referencePlayer ? _referencePlayer->CurrentTime() : 0;
    auto* from = SliderOf(StartSlider);
    auto* to = SliderOf(EndSlider);
    if (!from || !to) return;
    // GetTimelineRange reports a zero length for a missing or unprepared player, so this also
    // guards the divisions below.
    if (duration <= 0) {
        // Nothing known about the media yet: the window spans the whole timeline.
        from->SetValue(0);
        to->SetValue(1);
        return;
    }
    // The window reaches five seconds to either side of the current position: at 30 s of a 100 s
    // video A becomes 0.25 and B 0.35.
    from->SetValue(static_cast<float>((current - 5 - start) / duration));
    to->SetValue(static_cast<float>((current + 5 - start) / duration));
}

// --- Buttons ---

void DelayCameraController::SetSpriteShown(const engine::Weak<engine::Node>& first, const engine::Weak<engine::Node>& second,
                                           bool showFirst) {
    // The two sprites share one flag and its opposite, so one call never leaves both shown or both
    // hidden.
    SetActive(first, showFirst);
    SetActive(second, !showFirst);
}

void DelayCameraController::SetPlayBtnSprite() {
    const bool playing = _referencePlayer && _referencePlayer->IsPlaying();
    // While playing, the pause sprite is shown, that is, what a tap would do next. Callers change
    // the player first and call this afterwards.
    SetSpriteShown(PauseSprite, PlaySprite, playing);
}

void DelayCameraController::PlayOrPause() {
    // Cancels a hide that is already counting down; otherwise the bars could vanish right after
    // this tap. A fresh countdown starts at the end of the method.
    _videoActionTask.Stop();
    if (_referencePlayer) {
        if (_referencePlayer->IsPlaying())
            _referencePlayer->Pause();
        else
            _referencePlayer->Play();
    }
    SetPlayBtnSprite();
    _videoActionTask = StartTask(HideVideoActionBtns());
}

// Looks for the sprites below the button it is given, so it is not tied to one particular button.
// MuteOffSprite is the one shown while the sound is muted.
void DelayCameraController::ToggleMute(engine::Node& button) {
    if (!_referencePlayer) return;
    const bool muted = !_referencePlayer->IsMuted();
    _referencePlayer->SetMuted(muted);
    if (auto* off = button.Find("MuteOffSprite")) off->SetActive(muted);
    if (auto* on = button.Find("MuteOnSprite")) on->SetActive(!muted);
}

void DelayCameraController::CenterBtnClick() {
    const bool old = _isVideoCenterAndBig;
    _isVideoCenterAndBig = !_isVideoCenterAndBig;
    // The old flag picks the new mode: a video that was filling its area goes back to fitting, and
    // the other way round.
    ChangeVideoScaleMode(old ? platform::VideoScaleMode::ScaleToFit : platform::VideoScaleMode::ScaleAndCrop);
}

void DelayCameraController::ChangeVideoScaleMode(platform::VideoScaleMode mode) {
    auto* display = VideoDisplay();
    if (display) {
        display->SetScaleMode(mode);
        display->Redraw();
    }
    // Any mode other than ScaleToFit counts as filling.
    const bool fill = mode != platform::VideoScaleMode::ScaleToFit;
    SetSpriteShown(ExitFullScreenSprite, FullScreenSprite, fill);
    if (fill) {
        if (_isMusic) return;
        // Filling shows a cut-out of the picture, and this call works out that cut-out. Music has
        // no picture, hence the return above.
        ResizeVideoUVRect(ResizeReason::VideoFullScreen);
    } else if (display) {
        // Goes back to the whole texture; without this the cut-out of the filling mode would stay
        // in force after switching to fit.
        display->SetTextureRect({0, 0, 1, 1});
        display->Redraw();
    }
}

void DelayCameraController::PlayPrevVideo() {
    if (auto previous = service::Store::GetPrevVideo()) {
        // The selection has to change before the call below, because OpenReferenceMedia reads the
        // address from it. With no previous video, selection and player stay untouched.
        service::Store::SelecetedVideo = previous;
        OpenReferenceMedia();
        return;
    }
    engine::Log::Info("DelayCamera: no previous video");
}

void DelayCameraController::PlayNextVideo() {
    if (auto next = service::Store::GetNextVideo()) {
        // As in PlayPrevVideo, the selection is replaced first and then opened with a new player.
        service::Store::SelecetedVideo = next;
        OpenReferenceMedia();
        return;
    }
    engine::Log::Info("DelayCamera: no next video; playback stays at the end");
}

// --- Control bars ---

void DelayCameraController::HideVideoActionBtnsA() { RunTask(HideVideoActionBtns()); }

void DelayCameraController::HideControlBarsSoon() {
    // The bars cover much of the pictures (more than half the height in landscape), so once the
    // practice is under way they go, as they do after a tap.
    _videoActionTask.Stop();
    _videoActionTask = StartTask(HideVideoActionBtns());
}

// Waits, then hides. Callers keep the task in _videoActionTask, and stopping it during the wait
// leaves the bars on the screen.
engine::Task DelayCameraController::HideVideoActionBtns() {
    // Counted in real time, so a paused or slowed app clock does not hold the bars up.
    co_await engine::Wait::RealSeconds(3);
    SetActive(TopMenuPanel, false);
    SetActive(CameraMenuPanel, false);
    // The divider handle is asked to hide itself instead of being switched off here, which leaves
    // the decision to the component.
    if (auto* handle = Draggable.Get())
        if (auto* draggable = handle->GetComponent<media::Draggable>()) draggable->TryHide();
    SetActive(BottomMenuPanel, false);
}

engine::Task DelayCameraController::ShowVideoActionBtns(bool ignoreHide) {
    SetActive(TopMenuPanel, true);
    SetActive(CameraMenuPanel, true);
    SetActive(BottomMenuPanel, true);
    SetActive(Draggable, true);
    // With ignoreHide the bars stay until another task hides them; otherwise the hide countdown
    // runs as part of this same task and is stopped together with it.
    if (ignoreHide) co_return;
    co_await HideVideoActionBtns();
}

void DelayCameraController::OnVideoAreaClick() {
    // A tap while the bars are visible restarts the three seconds instead of letting the earlier
    // countdown finish.
    _videoActionTask.Stop();
    _videoActionTask = StartTask(ShowVideoActionBtns(false));
}

// --- Settings panel ---

void DelayCameraController::OpenSettingsPanel() {
    // Playback rests while the panel is open; both ConfirmSettingsPanel and CloseSettingsPanel
    // start it again, even if it was paused before.
    if (_referencePlayer) _referencePlayer->Pause();
    SetPlayBtnSprite();
    SetActive(SettingsPanel, true);
}

void DelayCameraController::ConfirmSettingsPanel() {
    SetActive(SettingsPanel, false);
    if (_referencePlayer) {
        // The play order was stored when it was picked, but the player learns of looping here or
        // at the next ready event.
        _referencePlayer->SetLooping(StoredPlayModel() == service::PlayModel::Loop);
        _referencePlayer->Play();
        SetPlayBtnSprite();
        // Picking a speed in the list just fills _playbackRate; this is where it reaches the
        // player.
        _referencePlayer->SetPlaybackRate(_playbackRate);
    }
}

// Resumes without handing looping or speed to the player. Picks are not undone: the stored play
// order and _playbackRate keep them, so a later confirmation applies them.
void DelayCameraController::CloseSettingsPanel() {
    SetActive(SettingsPanel, false);
    if (_referencePlayer) _referencePlayer->Play();
    SetPlayBtnSprite();
}

// --- Binding at start ---

void DelayCameraController::BindVideoControls() {
    engine::Weak<DelayCameraController> self(this);
    auto bind = [self](const engine::Weak<engine::Node>& node, auto action) {
        auto* n = node.Get();
        auto* button = n ? n->GetComponent<engine::Button>() : nullptr;
        if (!button) return;
        button->OnClick.AddListener([self, action] {
            if (auto* c = self.Get()) action(*c);
        });
    };
    bind(PrevBtn, [](DelayCameraController&) { shell::Toast::Message("没有上一个"); });
    bind(NextBtn, [](DelayCameraController&) { shell::Toast::Message("没有下一个"); });
    bind(PlayOrPauseBtn, [](DelayCameraController& c) { c.PlayOrPause(); });

    // The tap detector on the video area's parent.
    if (auto* area = VideoImageContainer.Get(); area && area->Parent()) {
        // An existing detector is reused, so the area does not end up with two that both report
        // the same tap.
        auto* tap = area->Parent()->GetComponent<media::DoubleClickable>();
        if (!tap) tap = &area->Parent()->AddComponent<media::DoubleClickable>();
        tap->OnClick.AddListener([self] {
            if (auto* c = self.Get()) c->OnVideoAreaClick();
        });
    }
    // The divider handle's reports.
    if (auto* handle = Draggable.Get()) {
        if (auto* draggable = handle->GetComponent<media::Draggable>()) {
            // The handle reports screen movement (y down); the divider's reports count upwards,
            // so pulling the divider up enlarges the camera area below it.
            draggable->OnDragged.AddListener([self](engine::Vec2 delta) {
                // Pulling up by 12 arrives as y = -12 and is passed on as +12.
                if (auto* c = self.Get()) c->OnDividerDrag({delta.x, -delta.y});
            });
            draggable->OnDraggEnd.AddListener([self](engine::Vec2) {
                if (auto* c = self.Get()) c->OnDividerDragEnd();
            });
        }
    }
    // Panning the cropped video stays within the range the picture overflows its container.
    if (auto* video = VideoImage.Get()) {
        if (auto* move = video->GetComponent<media::MoveController>()) {
            // The limits are worked out from the sizes and window passed in, so they follow
            // changes of layout or crop without being set again.
            move->SetLimitFunction([](engine::Vec2 container, engine::Vec2 size, engine::Rect window) {
                const auto ranges = UVRectHelper::SizeLimt(container, size, window);
                return media::MoveController::Limits{ranges[0], ranges[1], ranges[2]};
            });
        }
    }
}

void DelayCameraController::BindOptionLists() {
    auto* panel = SettingsPanel.Get();
    if (!panel) return;
    engine::Weak<DelayCameraController> self(this);
    // Finds a list by its node name below the panel. A missing node or component gives null, and
    // that list is then left unbound.
    auto list = [panel](const char* name) -> OptionSelectController* {
        auto* node = panel->Find(name);
        return node ? node->GetComponent<OptionSelectController>() : nullptr;
    };
    if (auto* speed = list("PlaybackSpeedOptionsSelect"))
        speed->Init<float>(OptionProvider::PlaybackSpeedOptions(), [self](BindItem<float>& item) {
            // Takes effect on the player when the panel is confirmed, not at the pick.
            if (auto* c = self.Get()) c->_playbackRate = item.Value;
            engine::Log::Info("DelayCamera: playback speed " + item.Text + " chosen");
        });
    if (auto* order = list("PlayOrderSelect"))
        order->Init<service::PlayModel>(OptionProvider::PlayModelOptions(), [](BindItem<service::PlayModel>& item) {
            engine::Log::Info("DelayCamera: play order " + item.Text + " chosen");
            if (!service::Store::IsConfigured()) return;
            auto data = service::Store::GetAppData();
            // Stored at once. OnPlayerEvent reads the stored order when a video ends, so the pick
            // counts there even if the panel is closed without confirming.
            data->PlayModel = item.Value;
            (void)service::Store::UpdateAppData(data);
        });
    if (auto* record = list("RecordOrderSelect"))
        record->Init<service::RecordType>(OptionProvider::RecordTypeOptions(), [self = engine::Weak<DelayCameraController>(this)](BindItem<service::RecordType>& item) {
            engine::Log::Info("DelayCamera: recording of " + item.Text + " chosen");
            if (!service::Store::IsConfigured()) return;
            auto data = service::Store::GetAppData();
            data->RecordType = item.Value;
            (void)service::Store::UpdateAppData(data);
            // Comes after the stored type has been updated, so the capture is set up again with
            // the new choice already in the record.
            if (auto* c = self.Get()) c->BindCapture();
        });
    if (auto* align = list("AlignAtSelect"))
        align->Init<service::AlignAt>(OptionProvider::AlignAtOptions(), [](BindItem<service::AlignAt>& item) {
            engine::Log::Info("DelayCamera: alignment " + item.Text + " chosen");
        });
}

}  // namespace practice
