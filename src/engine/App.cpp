/*
 * Runs the frame steps in a fixed order and owns the two lists they work through: behaviours to
 * update and nodes to destroy. A behaviour that leaves only empties its slot, and the update step
 * closes the gaps afterwards. Destroys queued during a frame wait until rendering and end-of-frame
 * tasks are over.
 */
#include "engine/App.h"

#include "engine/Assert.h"
#include "engine/Behaviour.h"
#include "engine/LayoutPass.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"

namespace engine {
namespace {

App*& CurrentApp() {
    static App* current = nullptr;
    return current;
}

// Rough text metrics for when no renderer measures: Latin characters about half the font size
// wide, CJK and other wide characters a full font size.
Vec2 EstimateText(const Text& text, float maxWidth) {
    const float size = text.FontSize();
    const float lineHeight = size * 1.2f * text.LineSpacing();
    const std::string& s = text.Content();
    float lineWidth = 0, widest = 0;
    int lines = s.empty() ? 0 : 1;
    // Steps by whole UTF-8 characters, judging the length from the lead byte alone: 0xE4 moves i
    // by 3. A character cut off at the end just ends the loop.
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t length = 1;
        if (c >= 0xF0) length = 4;
        else if (c >= 0xE0) length = 3;
        else if (c >= 0xC0) length = 2;
        i += length;
        if (c == '\n') {
            widest = std::max(widest, lineWidth);
            lineWidth = 0;
            ++lines;
            continue;
        }
        const float w = length >= 3 ? size : size * 0.55f;
        // The lineWidth > 0 test keeps a character wider than maxWidth from adding an empty line
        // before itself. At size 20 and maxWidth 50, two wide characters take 40 and the third
        // wraps.
        if (maxWidth > 0 && lineWidth + w > maxWidth && lineWidth > 0) {
            widest = std::max(widest, lineWidth);
            lineWidth = 0;
            ++lines;
        }
        lineWidth += w;
    }
    widest = std::max(widest, lineWidth);
    return {widest, lines * lineHeight};
}

}  // namespace

App::App(Clock& realClock) : _clock(realClock), _tasks(_time), _scenes(this), _events(*this) {
    _previousCurrent = CurrentApp();
    CurrentApp() = this;
}

// Scenes go first, while the task scheduler and the app's other members still exist for the
// callbacks this may run.
App::~App() {
    _scenes.Clear();
    _tasks.StopAll();
    if (CurrentApp() == this) CurrentApp() = _previousCurrent;
}

App& App::Current() {
    ENGINE_ASSERT(CurrentApp(), "App::Current(): no app exists; create an engine::App (or TestApp) first");
    return *CurrentApp();
}

App* App::TryCurrent() { return CurrentApp(); }

void App::SetDisplaySize(int width, int height) {
    const Vec2 size{static_cast<float>(width > 0 ? width : 0), static_cast<float>(height > 0 ? height : 0)};
    if (size == _displaySize) return;
    _displaySize = size;
    Node::InvalidateTransforms();
    DisplaySizeChanged.Invoke(size);
}

Vec2 App::MeasureText(const Text& text, float maxWidth) const {
    return _measurer ? _measurer(text, maxWidth) : EstimateText(text, maxWidth);
}

void App::RunFrame() {
    _time.BeginFrame(_clock.Now());
    if (_pump) _pump();
    _events.ProcessInput();
    UpdateBehaviours();
    _tasks.RunTaskStep();
    LayoutPass::Run(*this);
    if (_render) _render();
    _tasks.RunEndOfFrameStep();
    ProcessDestroys();
    _scenes.ProcessEndOfFrame();
}

void App::RegisterBehaviour(Behaviour& behaviour) {
    if (behaviour._registryIndex >= 0) return;
    behaviour._registryIndex = static_cast<int>(_behaviours.size());
    _behaviours.push_back(&behaviour);
}

void App::UnregisterBehaviour(Behaviour& behaviour) {
    const int index = behaviour._registryIndex;
    if (index >= 0 && index < static_cast<int>(_behaviours.size()) &&
        _behaviours[static_cast<std::size_t>(index)] == &behaviour) {
        // Emptying the slot instead of erasing it keeps the other indices valid, also while
        // UpdateBehaviours is walking the list.
        _behaviours[static_cast<std::size_t>(index)] = nullptr;
    }
    behaviour._registryIndex = -1;
}

void App::UpdateBehaviours() {
    // The count is taken once, so behaviours registered during this pass get their first Start and
    // Update next frame. Indexing stays valid when such a registration makes the vector
    // reallocate.
    const std::size_t count = _behaviours.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* behaviour = _behaviours[i];
        if (!behaviour || !behaviour->IsUpdating()) continue;
        if (!behaviour->_started) {
            behaviour->CallStart();
            // Start may destroy or disable its own behaviour. The slot is compared first, so a
            // pointer that has been unregistered is not followed.
            if (_behaviours[i] != behaviour || !behaviour->IsUpdating()) continue;
        }
        behaviour->CallUpdate();
    }
    // Drop the slots of destroyed behaviours.
    std::size_t out = 0;
    // Slots [A, null, B] become [A, B], and B's index goes from 2 to 1; UnregisterBehaviour needs
    // that index to find the slot.
    for (std::size_t i = 0; i < _behaviours.size(); ++i) {
        if (Behaviour* behaviour = _behaviours[i]) {
            behaviour->_registryIndex = static_cast<int>(out);
            _behaviours[out++] = behaviour;
        }
    }
    _behaviours.resize(out);
}

void App::QueueDestroy(Node& node) { _pendingDestroys.emplace_back(&node); }

void App::ProcessDestroys() {
    while (!_pendingDestroys.empty()) {
        // The batch is moved out because destroying a node may queue more, which the outer loop
        // then picks up. A node already gone by its turn gives null and is skipped.
        auto batch = std::move(_pendingDestroys);
        _pendingDestroys.clear();
        for (auto& weak : batch) {
            if (Node* node = weak.Get()) node->DestroyImmediate();
        }
    }
}

}  // namespace engine
