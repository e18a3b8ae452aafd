#pragma once
// The desktop's system clipboard through SDL (X11/Wayland selections), and a clipboard of the
// process's own for headless runs, where there is no display to hold a selection.
//
// Implements: platform::Clipboard. Not: images or other formats than text.

#include <string>

#include "platform/Clipboard.h"

namespace platform {

class SdlClipboard final : public Clipboard {
public:
    // Needs SDL's video subsystem (a window); texts read while it is missing are empty.
    std::string GetText() override;
    void SetText(std::string_view text) override;
};

class MemoryClipboard final : public Clipboard {
public:
    std::string GetText() override { return _text; }
    void SetText(std::string_view text) override { _text = std::string(text); }

private:
    std::string _text;
};

}  // namespace platform
