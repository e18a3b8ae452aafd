/*
 * Holds the editing logic of a text field: text, caret and IME composition change here, and each
 * edit is pushed to the linked text and placeholder. Edits that need focus return early without
 * it. Committed input flows through InsertText, Backspace or Delete into Changed, which refreshes
 * the display before listeners hear of the new value. Focus and Blur go through the app's event
 * system when there is one, while SetFocusedState does the actual switch and raises OnEndEdit.
 */
#include "engine/InputField.h"

#include "engine/App.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/Text.h"

namespace engine {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Counts the bytes that start a character, so "aé" is three bytes but counts as 2.
std::size_t CodePoints(std::string_view s) {
    std::size_t count = 0;
    for (unsigned char c : s) {
        if (!IsContinuation(c)) ++count;
    }
    return count;
}

// Drops bytes that would leave `s` with a broken last character.
std::string_view WholeCharacters(std::string_view s, std::size_t maxCodePoints) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
            // The cut comes just before the first character too many. "aéb" with a maximum of 2
            // stops at byte 3 and keeps "aé"; a maximum of 0 gives an empty view.
            if (count == maxCodePoints) return s.substr(0, i);
            ++count;
        }
    }
    return s;
}

}  // namespace

void InputField::SetText(std::string text) {
    const bool changed = text != _text;
    SetTextWithoutNotify(std::move(text));
    if (changed) OnValueChanged.Invoke(_text);
}

void InputField::SetTextWithoutNotify(std::string text) {
    if (_characterLimit > 0) text = std::string(WholeCharacters(text, static_cast<std::size_t>(_characterLimit)));
    _text = std::move(text);
    _caret = _text.size();
    UpdateDisplay();
}

void InputField::Focus() {
    if (!IsInteractable()) return;
    if (App* app = GetApp()) {
        app->Events().SetFocus(this);
    } else {
        SetFocusedState(true);
    }
}

void InputField::Blur() {
    if (!_focused) return;
    App* app = GetApp();
    // The event system is told only if it holds this very field as focused, so blurring never
    // takes the focus from another one. Otherwise the state is switched here directly.
    if (app && app->Events().FocusedInputField() == this) {
        app->Events().SetFocus(nullptr);
    } else {
        SetFocusedState(false);
    }
}

void InputField::SetFocusedState(bool focused) {
    // Repeated calls with the same state stop here, so one loss of focus raises OnEndEdit once.
    if (_focused == focused) return;
    _focused = focused;
    if (!focused) {
        // Uncommitted IME text is discarded, not inserted, so OnEndEdit reports committed text
        // only.
        _composition.clear();
        UpdateDisplay();
        OnEndEdit.Invoke(_text);
    }
}

void InputField::InsertText(std::string_view utf8) {
    if (!_focused || utf8.empty()) return;
    std::string insert(utf8);
    if (_lineType == InputLineType::SingleLine) std::erase_if(insert, [](char c) { return c == '\n' || c == '\r'; });
    if (_characterLimit > 0) {
        const std::size_t have = CodePoints(_text);
        // The comparison comes first because the subtraction is unsigned and would wrap if the
        // text were already over the limit. With a limit of 5 and 3 characters present, room is 2.
        const std::size_t room = have >= static_cast<std::size_t>(_characterLimit)
                                     ? 0
                                     : static_cast<std::size_t>(_characterLimit) - have;
        insert = std::string(WholeCharacters(insert, room));
    }
    _composition.clear();
    if (insert.empty()) {
        // Even when nothing is inserted the composition was just cleared, so the display must be
        // redrawn without it.
        UpdateDisplay();
        return;
    }
    _text.insert(_caret, insert);
    _caret += insert.size();
    Changed();
}

void InputField::SetComposition(std::string composition, int cursor) {
    (void)cursor;
    if (!_focused) return;
    _composition = std::move(composition);
    UpdateDisplay();
}

void InputField::Backspace() {
    if (!_focused || _caret == 0) return;
    // Steps back over continuation bytes to the character's first byte: with "aé" and the caret at
    // 3, start goes from 2 to 1 and two bytes are erased.
    std::size_t start = _caret - 1;
    while (start > 0 && IsContinuation(static_cast<unsigned char>(_text[start]))) --start;
    _text.erase(start, _caret - start);
    _caret = start;
    Changed();
}

void InputField::Delete() {
    if (!_focused || _caret >= _text.size()) return;
    std::size_t end = _caret + 1;
    while (end < _text.size() && IsContinuation(static_cast<unsigned char>(_text[end]))) ++end;
    _text.erase(_caret, end - _caret);
    Changed();
}

void InputField::MoveCaret(int characters) {
    while (characters < 0 && _caret > 0) {
        --_caret;
        while (_caret > 0 && IsContinuation(static_cast<unsigned char>(_text[_caret]))) --_caret;
        ++characters;
    }
    while (characters > 0 && _caret < _text.size()) {
        ++_caret;
        while (_caret < _text.size() && IsContinuation(static_cast<unsigned char>(_text[_caret]))) ++_caret;
        --characters;
    }
}

void InputField::Enter() {
    if (!_focused) return;
    if (_lineType == InputLineType::MultiLine) {
        InsertText("\n");
        return;
    }
    // An OnSubmit handler may destroy this field, so the weak reference is checked before Blur
    // touches it.
    Weak<InputField> self(this);
    OnSubmit.Invoke(_text);
    if (self) Blur();
}

void InputField::SetTextComponent(Text* text) {
    _textComponent = Weak<Text>(text);
    UpdateDisplay();
}

void InputField::SetPlaceholder(Node* placeholder) {
    _placeholder = Weak<Node>(placeholder);
    UpdateDisplay();
}

void InputField::Changed() {
    UpdateDisplay();
    OnValueChanged.Invoke(_text);
}

void InputField::UpdateDisplay() {
    if (Text* text = _textComponent.Get()) {
        if (_composition.empty()) {
            text->SetContent(_text);
        } else {
            std::string shown = _text;
            // The composition is spliced into a copy, leaving _text and the caret untouched until
            // the text is committed.
            shown.insert(_caret, _composition);
            text->SetContent(std::move(shown));
        }
    }
    if (Node* placeholder = _placeholder.Get()) placeholder->SetActive(_text.empty() && _composition.empty());
}

void InputField::OnPointerEvent(PointerEvent& event) {
    if (event.Kind == PointerEventKind::Click) Focus();
}

void InputField::RemapReferences(const CloneMap& map) {
    map.Remap(_textComponent);
    map.Remap(_placeholder);
}

void InputField::OnDisable() { Blur(); }

void InputField::OnDestroy() { Blur(); }

}  // namespace engine
