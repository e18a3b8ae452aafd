/*
 * Runs the player of a practice screen, which shows the reference video or music and later the
 * recording in the finish panel. OpenReferenceMedia makes the player, Step drives it, and its
 * events arrive in OnPlayerEvent. Play begins once the media is ready and the countdown is over;
 * OnReferenceMediaReady and StartAtCountdownEnd each cover the case where theirs comes last.
 * UpdateTimeline copies the player's position to the sliders, and the drag handlers turn slider
 * values back into seeks. Taps, the play button and the start of play share the slot
 * _videoActionTask for the control bars, so a newer request replaces an older wait.
 */
#include "practice/ReferenceMedia.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Assert.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/EventTrigger.h"
#include "engine/LayoutElement.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "media/DoubleClickable.h"
#include "media/Draggable.h"
#include "media/MoveController.h"
#include "practice/UVRectHelper.h"
#include "practice/options/OptionProvider.h"
#include "practice/options/OptionSelectController.h"
#include "service/Store.h"
#include "shell/Toast.h"

namespace practice {

namespace {

// The stored play order; the default record's when the app runs without its data (tests).
service::PlayModel StoredPlayModel() {
    return service::Store::IsConfigured() ? service::Store::GetAppData()->PlayModel : service::AppData{}.PlayModel;
}

// The elements are held weakly; one that is missing or already destroyed is passed over, so
// callers need no checks of their own.
void SetShown(const engine::Weak<engine::Node>& node, bool shown) {
    if (auto* n = node.Get()) n->SetActive(shown);
}

// Durations at or beyond this are not real lengths (live or unknown streams report huge values).
constexpr double LongestDuration = 2e10;

}  // namespace

ReferenceMedia::ReferenceMedia(PracticeServices services, const DelayCameraElements& elements, DelayCameraState& state,
                               const PracticePolicy& policy)
    : _services(std::move(services)), _elements(elements), _state(state), _policy(policy) {}

ReferenceMedia::~ReferenceMedia() = default;

// Rounds down to whole seconds and leaves the hours out below one hour: 65 gives "01:05", 3725
// gives "1:02:05".
std::string ReferenceMedia::TimeText(double seconds) {
    const float t = static_cast<float>(seconds);
    const int hours = static_cast<int>(std::floor(t / 3600));
    const int minutes = static_cast<int>(std::floor((t - 3600.0f * hours) / 60));
    const int secs = static_cast<int>(std::floor(t - 3600.0f * hours - 60.0f * minutes));
    char text[48];
    if (hours <= 0)
        std::snprintf(text, sizeof text, "%02d:%02d", minutes, secs);
    else
        std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, secs);
    return text;
}

// --- Opening and events ---

void ReferenceMedia::OpenReferenceMedia() {
    // An earlier choice is kept; the default video steps in only when nothing is selected. The
    // video policy's MediaUrl reads this selection further down, so it has to be settled first.
    if (!service::Store::SelecetedVideo) service::Store::SelecetedVideo = service::Store::DefaultVideo;
    if (!_services.MakePlayer) {
        engine::Log::Warning("DelayCamera: no video player in this build; the reference video stays empty");
        return;
    }
    _referencePlayer = _services.MakePlayer();
    if (!_referencePlayer) return;
    // Each opening makes a new player, so the display has to be pointed at the new player's
    // texture each time.
    if (auto* display = VideoDisplay()) display->SetSource(_referencePlayer->Texture());
    // Listening starts before Open, so an event raised during the opening is not missed.
    _referencePlayer->SetListener(engine::Bind(this, &ReferenceMedia::OnPlayerEvent));
    const std::string url = _policy.MediaUrl();
    // The music screen comes in here even with an empty title, which clears the text of an earlier
    // piece. The video screen, whose title is empty, leaves the text alone.
    if (const std::string title = _policy.MediaTitle(url); !title.empty() || !_policy.FitsVideoPicture()) {
        if (auto* text = _elements.MusicTitle.Get()) text->SetContent(title);
        engine::Log::Info(std::string(_policy.ScreenName()) + ": playing the music " + url);
    }
    // The player exists by now but has nothing opened, so the methods that ask IsPrepared have to
    // cope with a player that is not ready.
    if (url.empty()) {
        engine::Log::Warning("DelayCamera: the selected video has no address; nothing to play");
        return;
    }
    if (auto opened = _referencePlayer->Open(url); !opened)
        engine::Log::Error("DelayCamera: cannot open the reference video \"" + url + "\": " + opened.Error());
}

bool ReferenceMedia::FinishPanelShown() const {
    auto* panel = _elements.FinishPanel.Get();
    return panel && panel->ActiveInHierarchy();
}

void ReferenceMedia::OnPlayerEvent(platform::VideoPlayerEvent event) {
    if (!_referencePlayer) return;
    switch (event) {
        case platform::VideoPlayerEvent::ReadyToPlay:
            // Set on each ready event, because looping is a setting of the player and the play
            // order may have changed since the last opening.
            _referencePlayer->SetLooping(StoredPlayModel() == service::PlayModel::Loop);
            // With the finish panel open the player holds the recording. Going on to
            // OnReferenceMediaReady would take the recording's size for the reference video's and
            // could start another recording.
            if (FinishPanelShown()) {
                if (auto* slider = _elements.FinishSlider.Get()) CreateTimelineDragEvents(slider->GetNode());
                return;
            }
            OnReferenceMediaReady(_referencePlayer->VideoWidth(), _referencePlayer->VideoHeight());
            break;
        case platform::VideoPlayerEvent::FinishedPlaying:
            // The end of the recording's playback calls for nothing: no bars, no next video.
            if (FinishPanelShown()) return;
            // The video's end ends a recording (which leads to the finish panel).
            if (_links.IsRecording && _links.IsRecording()) {
                _links.StartOrStopRecord();
                return;
            }
            // With a kind of recording chosen, the end of the media neither brings up the bars nor
            // moves on to the next video.
            if (_links.NoRecordChosen && !_links.NoRecordChosen()) return;
            // True keeps the bars up, since nothing is playing that they could cover.
            _videoActionTask = StartTask(ShowVideoActionBtns(true));
            // Only the Order mode goes on from here; Loop is left to the player's own looping.
            if (StoredPlayModel() == service::PlayModel::Order) PlayNextVideo();
            break;
        default:
            break;
    }
}

void ReferenceMedia::HideLoading() { SetShown(_elements.Loading, false); }

void ReferenceMedia::OnReferenceMediaReady(int videoWidth, int videoHeight) {
    if (_policy.FitsVideoPicture()) {
        _videoSize = {static_cast<float>(videoWidth), static_cast<float>(videoHeight)};
        _videoInited = true;
    } else {
        _audioInited = true;
    }
    // The countdown ended first, so this event starts what StartAtCountdownEnd could not.
    // Otherwise the media stays still and the countdown's end starts it.
    if (_state.isCountDownFinished) {
        if (_referencePlayer) _referencePlayer->Play();
        SetPlayBtnSprite();
        HideLoading();
        HideControlBarsSoon();
        // StartOrStopRecord is a toggle: without the IsRecording test, a ready event during a
        // recording would stop it.
        if (_links.NoRecordChosen && !_links.NoRecordChosen() && !_links.IsRecording()) _links.StartOrStopRecord();
    }
    // Wired whether or not the countdown is over, so the timeline can be dragged as soon as the
    // media is ready.
    if (auto* slider = _elements.TimeSlider.Get()) CreateTimelineDragEvents(slider->GetNode());
    // The picture's size is known only from this event, so the pictures are laid out again now.
    if (_policy.FitsVideoPicture() && _links.ResizePictures) _links.ResizePictures(ResizeReason::OrientationChanged);
}

void ReferenceMedia::StartAtCountdownEnd() {
    if (MediaInited()) {
        HideLoading();
        if (_referencePlayer) _referencePlayer->Play();
        SetPlayBtnSprite();
        HideControlBarsSoon();
        if (_links.NoRecordChosen && !_links.NoRecordChosen()) _links.StartOrStopRecord();
    } else if (_elements.Loading.Get()) {
        // The media is late: the loading bar takes the countdown's place, and
        // OnReferenceMediaReady does the starting once the media arrives.
        if (auto* countDown = _elements.ReadyCountDown.Get()) countDown->GetNode().SetActive(false);
        SetShown(_elements.VideoLoadingBar, true);
    }
}

// --- Timeline ---

std::pair<double, double> ReferenceMedia::GetTimelineRange() const {
    // Returned as start and length, not start and end. A length of 0 means nothing is known yet,
    // and callers must not divide by it.
    if (!_referencePlayer || !_referencePlayer->IsPrepared()) return {0, 0};
    const double duration = _referencePlayer->Duration();
    // A negative, huge or NaN duration fails this test and falls through to the seekable range;
    // one that starts at 100 s and is 300 s long gives {100, 300}.
    if (duration >= 0 && duration < LongestDuration) return {0, duration};
    const auto range = _referencePlayer->SeekableRange();
    return {range.Start, range.Length()};
}

void ReferenceMedia::Step() {
    // The player hands over its newest picture and raises its events before the timeline reads it.
    if (_referencePlayer) _referencePlayer->Update();
}

void ReferenceMedia::UpdateTimeline() {
    if (!_referencePlayer || !_referencePlayer->IsPrepared()) return;
    const auto [start, duration] = GetTimelineRange();
    const double current = _referencePlayer->CurrentTime();
    // Times are shown relative to the range's start: with start 100, length 300 and the player at
    // 130, the text reads "00:30 / 05:00" and the slider stands at 0.1.
    if (auto* text = _elements._textTimeDuration.Get()) text->SetContent(TimeText(current - start) + " / " + TimeText(duration));
    const float value = duration > 0 ? static_cast<float>(std::clamp((current - start) / duration, 0.0, 1.0)) : 0.0f;
    auto* time = _elements.TimeSlider.Get();
    // Set without notifying, so that playback moving the slider does not pass for a change made by
    // the user.
    if (time) time->SetValueWithoutNotify(value);
    if (FinishPanelShown())
        if (auto* slider = _elements.FinishSlider.Get()) slider->SetValueWithoutNotify(value);
    auto* from = _elements.StartSlider.Get();
    auto* to = _elements.EndSlider.Get();
    // Compares with the value just written to the time slider, so this has to come after it. With
    // a start of 0, a length of 200 s, A at 0.25 and B at 0.5, passing 100 s jumps back to 50 s.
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

void ReferenceMedia::CreateTimelineDragEvents(engine::Node& slider) {
    // Both components are needed: the trigger reports the presses, the slider holds the value.
    // Without either one the slider merely shows the position.
    auto* trigger = slider.GetComponent<engine::EventTrigger>();
    auto* control = slider.GetComponent<engine::Slider>();
    if (!trigger || !control) return;
    // The ready event comes once per opening; a slider wired before keeps its entries.
    for (const auto& wired : _timelinesWired)
        if (wired.Get() == &slider) return;
    _timelinesWired.emplace_back(&slider);
    // The handlers hold the slider weakly, so an event that arrives after the slider is gone does
    // nothing.
    const engine::Weak<engine::Slider> weak(control);
    trigger->AddListener(engine::PointerEventKind::Down, engine::Bind(this, &ReferenceMedia::TimelinePressed, weak));
    trigger->AddListener(engine::PointerEventKind::Drag, engine::Bind(this, &ReferenceMedia::TimelineDragged, weak));
    // The release needs no slider: the last press or drag has already moved the player, and what
    // remains is to resume.
    trigger->AddListener(engine::PointerEventKind::Up, engine::Bind(this, &ReferenceMedia::TimelineReleased));
}

void ReferenceMedia::TimelinePressed(engine::Weak<engine::Slider> slider, engine::PointerEvent&) {
    if (auto* s = slider.Get()) OnTimeSliderBeginDrag(*s);
}

void ReferenceMedia::TimelineDragged(engine::Weak<engine::Slider> slider, engine::PointerEvent&) {
    if (auto* s = slider.Get()) OnTimeSliderDrag(*s);
}

void ReferenceMedia::TimelineReleased(engine::PointerEvent&) { OnTimeSliderEndDrag(); }

void ReferenceMedia::OnTimeSliderBeginDrag(engine::Slider& slider) {
    if (!_referencePlayer || !_referencePlayer->IsPrepared()) return;
    // Remembered for OnTimeSliderEndDrag. Playback pauses during the drag so that it does not pull
    // the position away from the finger.
    _wasPlayingBeforeTimelineDrag = _referencePlayer->IsPlaying();
    if (_wasPlayingBeforeTimelineDrag) _referencePlayer->Pause();
    // Seeks at once, so a press without any movement also jumps to the slider's place.
    OnTimeSliderDrag(slider);
}

void ReferenceMedia::OnTimeSliderDrag(engine::Slider& slider) {
    if (!_referencePlayer || !_referencePlayer->IsPrepared()) return;
    const auto [start, duration] = GetTimelineRange();
    // The reverse of the share worked out in UpdateTimeline: with start 100, length 300 and the
    // slider at 0.5, the player goes to 250.
    _referencePlayer->Seek(start + duration * slider.Value());
}

void ReferenceMedia::OnTimeSliderEndDrag() {
    if (!_referencePlayer) return;
    if (_referencePlayer->IsPrepared()) {
        char line[96];
        std::snprintf(line, sizeof line, "DelayCamera: the timeline was let go at %.1f s", _referencePlayer->CurrentTime());
        engine::Log::Info(line);
    }
    // Media that was paused before the drag stays paused. The flag is cleared below, so a release
    // without a press cannot start playback.
    if (!_wasPlayingBeforeTimelineDrag) return;
    _referencePlayer->Play();
    _wasPlayingBeforeTimelineDrag = false;
}

// --- Clip loop ---

void ReferenceMedia::SwithClipLoop() {
    _isClipLoopOn = !_isClipLoopOn;
    auto* from = _elements.StartSlider.Get();
    auto* to = _elements.EndSlider.Get();
    // The A and B sliders are visible only while the loop is on. Turning it off keeps their
    // values, but turning it on again sets them anew around the current position.
    if (from) from->GetNode().SetActive(_isClipLoopOn);
    if (to) to->GetNode().SetActive(_isClipLoopOn);
    if (!_isClipLoopOn) return;
    const auto [start, duration] = GetTimelineRange();
    const double current = _referencePlayer ? _referencePlayer->CurrentTime() : 0;
    if (!from || !to) return;
    if (duration <= 0) {
        // Nothing known about the media yet: the window spans the whole timeline.
        from->SetValue(0);
        to->SetValue(1);
        return;
    }
    // The window reaches 5 seconds to either side of the current position: at 30 s of 100 s, A
    // goes to 0.25 and B to 0.35.
    from->SetValue(static_cast<float>((current - 5 - start) / duration));
    to->SetValue(static_cast<float>((current + 5 - start) / duration));
}

// --- Buttons ---

void ReferenceMedia::SetSpriteShown(const engine::Weak<engine::Node>& first, const engine::Weak<engine::Node>& second, bool showFirst) {
    SetShown(first, showFirst);
    SetShown(second, !showFirst);
}

void ReferenceMedia::SetPlayBtnSprite() {
    // Asks the player instead of trusting the caller, so this has to be called after Play or
    // Pause. The pause sprite stands for a running player: the button shows what a press will do.
    const bool playing = _referencePlayer && _referencePlayer->IsPlaying();
    SetSpriteShown(_elements.PauseSprite, _elements.PlaySprite, playing);
}

void ReferenceMedia::PlayOrPause() {
    // Drops a running wait, so the bars get their full three seconds from this press.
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

void ReferenceMedia::ToggleMute(engine::Node& button) {
    if (!_referencePlayer) return;
    const bool muted = !_referencePlayer->IsMuted();
    _referencePlayer->SetMuted(muted);
    // The bar's mute button shows the state with its two sprites.
    ENGINE_ASSERT(!_elements.MuteBtn.Get() || &_elements.MuteBtn.Get()->GetNode() == &button,
                  "ToggleMute: pass the bar's mute button (MuteBtn), whose sprites show the state");
    SetSpriteShown(_elements.MuteOffSprite, _elements.MuteOnSprite, muted);
}

void ReferenceMedia::CenterBtnClick() {
    // The mode follows from the state before the flip: a video that was big goes back to fitting,
    // any other is cropped to fill.
    const bool old = _isVideoCenterAndBig;
    _isVideoCenterAndBig = !_isVideoCenterAndBig;
    ChangeVideoScaleMode(old ? platform::VideoScaleMode::ScaleToFit : platform::VideoScaleMode::ScaleAndCrop);
}

void ReferenceMedia::ChangeVideoScaleMode(platform::VideoScaleMode mode) {
    auto* display = VideoDisplay();
    if (display) {
        display->SetScaleMode(mode);
        display->Redraw();
    }
    const bool fill = mode != platform::VideoScaleMode::ScaleToFit;
    SetSpriteShown(_elements.ExitFullScreenSprite, _elements.FullScreenSprite, fill);
    if (fill) {
        // Music has no picture, so there is no crop window to adjust; the display's mode and the
        // sprites are already switched.
        if (!_policy.FitsVideoPicture()) return;
        ResizeVideoUVRect(ResizeReason::VideoFullScreen);
    } else if (display) {
        // Fitting shows the whole picture again, undoing any window that panning has moved.
        display->SetTextureRect({0, 0, 1, 1});
        display->Redraw();
    }
}

void ReferenceMedia::ResizeVideoUVRect(ResizeReason reason) {
    auto* display = VideoDisplay();
    if (!display) return;
    // A turn of the screen resets the window to the whole picture. The other reasons keep its size
    // and only move it back inside its limits.
    if (reason == ResizeReason::OrientationChanged) {
        display->SetTextureRect({0, 0, 1, 1});
        display->Redraw();
        return;
    }
    auto* container = _elements.VideoImageContainer.Get();
    // The player's present size goes before _videoSize, which holds the size from the last ready
    // report and serves when there is no player.
    const engine::Vec2 video = _referencePlayer ? engine::Vec2{static_cast<float>(_referencePlayer->VideoWidth()),
                                                               static_cast<float>(_referencePlayer->VideoHeight())}
                                                : _videoSize;
    // While the player knows no picture size the window stays as it is.
    if (!container || video.x <= 0 || video.y <= 0) return;
    const engine::Rect rect = display->TextureRect();
    const auto ranges = UVRectHelper::SizeLimt(container->GetNode().RectSize(), video, rect);
    // A range whose ends crossed (a window wider than the overflow allows) pins to its lower end.
    auto clamp = [](float v, engine::Vec2 range) { return std::max(range.x, std::min(range.y, v)); };
    // With a range of {0, 0.3} an x of 0.4 becomes 0.3; with a crossed range of {0, -0.1} it
    // becomes 0. std::clamp would be undefined for the crossed one.
    display->SetTextureRect({clamp(rect.x, ranges[0]), clamp(rect.y, ranges[1]), rect.width, rect.height});
    display->Redraw();
}

void ReferenceMedia::PlayPrevVideo() {
    if (auto previous = service::Store::GetPrevVideo()) {
        // Selected before opening, because the video policy takes the address from the selection.
        // Without a previous video, both the selection and the player stay as they are.
        service::Store::SelecetedVideo = previous;
        OpenReferenceMedia();
        return;
    }
    engine::Log::Info("DelayCamera: no previous video");
}

void ReferenceMedia::PlayNextVideo() {
    if (auto next = service::Store::GetNextVideo()) {
        // As in PlayPrevVideo, the selection has to change before the opening reads it.
        service::Store::SelecetedVideo = next;
        OpenReferenceMedia();
        return;
    }
    engine::Log::Info("DelayCamera: no next video; playback stays at the end");
}

// --- Control bars ---

void ReferenceMedia::HideVideoActionBtnsA() { RunTask(HideVideoActionBtns()); }

void ReferenceMedia::HideControlBarsSoon() {
    // The bars cover much of the pictures (more than half the height in landscape), so once the
    // practice is under way they go, as they do after a tap.
    _videoActionTask.Stop();
    // The slot keeps the wait, so that a tap within the three seconds can stop it; an old wait
    // left running would hide the bars too early.
    _videoActionTask = StartTask(HideVideoActionBtns());
}

engine::Task ReferenceMedia::HideVideoActionBtns() {
    // The wait comes before any hiding, so a task stopped in time leaves the bars untouched. It
    // counts real seconds, independent of the media's position.
    co_await engine::Wait::RealSeconds(3);
    SetShown(_elements.TopMenuPanel, false);
    SetShown(_elements.CameraMenuPanel, false);
    if (auto* draggable = _elements.Draggable.Get()) draggable->TryHide();
    SetShown(_elements.BottomMenuPanel, false);
}

engine::Task ReferenceMedia::ShowVideoActionBtns(bool ignoreHide) {
    SetShown(_elements.TopMenuPanel, true);
    SetShown(_elements.CameraMenuPanel, true);
    SetShown(_elements.BottomMenuPanel, true);
    if (auto* draggable = _elements.Draggable.Get()) draggable->GetNode().SetActive(true);
    // With ignoreHide the bars stay until something else hides them; otherwise the same task goes
    // on to wait and hide them.
    if (ignoreHide) co_return;
    co_await HideVideoActionBtns();
}

void ReferenceMedia::OnVideoAreaClick() {
    // Without this an earlier wait could hide the bars shortly after the tap brought them up.
    _videoActionTask.Stop();
    _videoActionTask = StartTask(ShowVideoActionBtns(false));
}

// --- Settings panel ---

void ReferenceMedia::OpenSettingsPanel() {
    // Paused while the panel is open; ConfirmSettingsPanel and CloseSettingsPanel both set it
    // playing again.
    if (_referencePlayer) _referencePlayer->Pause();
    SetPlayBtnSprite();
    SetShown(_elements.SettingsPanel, true);
}

void ReferenceMedia::ConfirmSettingsPanel() {
    SetShown(_elements.SettingsPanel, false);
    if (_referencePlayer) {
        // The play order may have been changed in the panel, which writes it to the store without
        // touching the player, so it is read afresh here.
        _referencePlayer->SetLooping(StoredPlayModel() == service::PlayModel::Loop);
        _referencePlayer->Play();
        SetPlayBtnSprite();
        // SpeedChosen only remembers the rate; this hands it to the player.
        _referencePlayer->SetPlaybackRate(_playbackRate);
    }
}

// Unlike ConfirmSettingsPanel, this passes neither the play order nor the speed on to the player.
void ReferenceMedia::CloseSettingsPanel() {
    SetShown(_elements.SettingsPanel, false);
    if (_referencePlayer) _referencePlayer->Play();
    SetPlayBtnSprite();
}

// --- The finish panel's player and the recording's needs ---

void ReferenceMedia::PlayRecording(const std::string& path) {
    // The recording takes over the reference media's player. VideoSaveSuccess shows the finish
    // panel before it asks for this, so the ready event is handled as the recording's.
    if (!_referencePlayer) return;
    if (auto* display = _elements.RecordingImage.Get()) display->SetSource(_referencePlayer->Texture());
    if (auto opened = _referencePlayer->Open(path); !opened)
        engine::Log::Error("DelayCamera: cannot play the recording \"" + path + "\": " + opened.Error());
}

void ReferenceMedia::PlayOrPauseRecording() {
    if (!_referencePlayer) return;
    if (_referencePlayer->IsPlaying())
        _referencePlayer->Pause();
    else
        _referencePlayer->Play();
}

void ReferenceMedia::StopPlayer() {
    // Stops but keeps the player object; Shutdown is what gives it up.
    if (_referencePlayer) _referencePlayer->Stop();
}

void ReferenceMedia::Pause() {
    if (_referencePlayer) _referencePlayer->Pause();
    SetPlayBtnSprite();
}

void ReferenceMedia::Play() {
    if (_referencePlayer) _referencePlayer->Play();
    SetPlayBtnSprite();
}

void ReferenceMedia::Shutdown() {
    if (!_referencePlayer) return;
    // Stop and Release need the player alive, so the reset comes last. After it the other methods
    // find no player and do nothing, and a second Shutdown returns at once.
    _referencePlayer->Stop();
    _referencePlayer->Release();
    _referencePlayer.reset();
}

// --- Binding at start ---

void ReferenceMedia::OnDividerHandleDragged(engine::Vec2 delta) {
    // The handle reports screen movement (y down); the divider's reports count upwards, so pulling
    // the divider up enlarges the camera area below it.
    if (_links.DividerDragged) _links.DividerDragged({delta.x, -delta.y});
}

void ReferenceMedia::OnDividerHandleDropped(engine::Vec2) {
    if (_links.DividerDropped) _links.DividerDropped();
}

// To be run once per screen: AddListener adds without looking for an earlier entry, so after a
// second call one press would run PlayOrPause twice and change nothing.
void ReferenceMedia::BindVideoControls() {
    if (auto* prev = _elements.PrevBtn.Get()) prev->OnClick.AddListener([] { shell::Toast::Message("没有上一个"); });
    if (auto* next = _elements.NextBtn.Get()) next->OnClick.AddListener([] { shell::Toast::Message("没有下一个"); });
    if (auto* play = _elements.PlayOrPauseBtn.Get()) play->OnClick.AddListener(engine::Bind(this, &ReferenceMedia::PlayOrPause));
    if (auto* tap = _elements.PictureAreaTap.Get()) tap->OnClick.AddListener(engine::Bind(this, &ReferenceMedia::OnVideoAreaClick));
    if (auto* draggable = _elements.Draggable.Get()) {
        draggable->OnDragged.AddListener(engine::Bind(this, &ReferenceMedia::OnDividerHandleDragged));
        draggable->OnDraggEnd.AddListener(engine::Bind(this, &ReferenceMedia::OnDividerHandleDropped));
    }
    // Panning the cropped video stays within the range the picture overflows its container.
    if (auto* move = _elements.VideoPan.Get()) {
        // The same limits as in ResizeVideoUVRect, so a window placed by panning is not shifted by
        // the next resize at the same size.
        move->SetLimitFunction([](engine::Vec2 container, engine::Vec2 size, engine::Rect window) {
            const auto ranges = UVRectHelper::SizeLimt(container, size, window);
            return media::MoveController::Limits{ranges[0], ranges[1], ranges[2]};
        });
    }
}

void ReferenceMedia::SpeedChosen(ui::BindItem<float>& item) {
    _playbackRate = item.Value;
    engine::Log::Info("DelayCamera: playback speed " + item.Text + " chosen");
}

void ReferenceMedia::RecordTypeChosen(ui::BindItem<service::RecordType>& item) {
    engine::Log::Info("DelayCamera: recording of " + item.Text + " chosen");
    if (!service::Store::IsConfigured()) return;
    auto data = service::Store::GetAppData();
    data->RecordType = item.Value;
    (void)service::Store::UpdateAppData(data);
    // Reported after the store is updated, so that a receiver which reads the stored type, as
    // BindCapture does, finds the new one.
    if (_links.RecordTypeStored) _links.RecordTypeStored();
}

void ReferenceMedia::BindOptionLists() {
    if (auto* speed = _elements.PlaybackSpeedOptionsSelect.Get())
        speed->Init<float>(OptionProvider::PlaybackSpeedOptions(), engine::Bind(this, &ReferenceMedia::SpeedChosen));
    // Choosing an order only stores it. The end of the media reads the store directly, while the
    // player's looping follows at ConfirmSettingsPanel or the next ready event.
    if (auto* order = _elements.PlayOrderSelect.Get())
        order->Init<service::PlayModel>(OptionProvider::PlayModelOptions(), [](BindItem<service::PlayModel>& item) {
            engine::Log::Info("DelayCamera: play order " + item.Text + " chosen");
            if (!service::Store::IsConfigured()) return;
            auto data = service::Store::GetAppData();
            data->PlayModel = item.Value;
            (void)service::Store::UpdateAppData(data);
        });
    if (auto* record = _elements.RecordOrderSelect.Get())
        record->Init<service::RecordType>(OptionProvider::RecordTypeOptions(), engine::Bind(this, &ReferenceMedia::RecordTypeChosen));
    if (auto* align = _elements.AlignAtSelect.Get())
        align->Init<service::AlignAt>(OptionProvider::AlignAtOptions(), [](BindItem<service::AlignAt>& item) {
            engine::Log::Info("DelayCamera: alignment " + item.Text + " chosen");
        });
}

}  // namespace practice
