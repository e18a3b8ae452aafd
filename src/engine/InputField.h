#pragma once
// A one-line (or multi-line) text entry. A click focuses it (the event system keeps one focused
// field); the platform then feeds it committed text, IME composition, backspace, caret moves and
// enter. The shown text goes to the TextComponent (the placeholder node shows while the text is
// empty). Text and Caret are UTF-8; the caret is a byte offset that always sits on a character
// boundary.

#include <string>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Selectable.h"

namespace engine {

class Node;
class Text;

enum class InputLineType { SingleLine, MultiLine };

class InputField : public Selectable {
public:
    const std::string& GetText() const { return _text; }
    // Replaces the text (caret to the end) and notifies OnValueChanged when it changed.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    // Maximum number of characters (code points); 0 for no limit.
    int CharacterLimit() const { return _characterLimit; }
    void SetCharacterLimit(int limit) { _characterLimit = limit < 0 ? 0 : limit; }
    InputLineType LineType() const { return _lineType; }
    void SetLineType(InputLineType type) { _lineType = type; }

    Event<const std::string&> OnValueChanged;
    // Enter in a single-line field.
    Event<const std::string&> OnSubmit;
    // Focus lost (after a submit, a click elsewhere or Blur()).
    Event<const std::string&> OnEndEdit;

    bool IsFocused() const { return _focused; }
    // Takes the keyboard focus through the app's event system.
    void Focus();
    void Blur();

    // Platform input while focused.
    void InsertText(std::string_view utf8);
    // The IME's uncommitted text (shown at the caret, not part of GetText()); empty to clear.
    void SetComposition(std::string composition, int cursor = 0);
    const std::string& Composition() const { return _composition; }
    void Backspace();
    void Delete();
    void MoveCaret(int characters);
    void MoveCaretToStart() { _caret = 0; }
    void MoveCaretToEnd() { _caret = _text.size(); }
    // Enter: a newline in a multi-line field, else submit (and blur).
    void Enter();
    std::size_t Caret() const { return _caret; }

    Text* TextComponent() const { return _textComponent.Get(); }
    void SetTextComponent(Text* text);
    Node* Placeholder() const { return _placeholder.Get(); }
    void SetPlaceholder(Node* placeholder);

    PointerEventMask PointerEvents() const override { return MaskOf(PointerEventKind::Click); }
    void OnPointerEvent(PointerEvent& event) override;
    void RemapReferences(const CloneMap& map) override;
    void OnDisable() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "InputField"; }

    // Engine internals: the event system tells the field about focus changes.
    void SetFocusedState(bool focused);

private:
    void Changed();
    void UpdateDisplay();
    std::string _text;
    std::string _composition;
    std::size_t _caret = 0;
    int _characterLimit = 0;
    InputLineType _lineType = InputLineType::SingleLine;
    bool _focused = false;
    Weak<Text> _textComponent;
    Weak<Node> _placeholder;
};

}  // namespace engine
