#include "platform/desktop/SdlClipboard.h"

#include <SDL.h>

#include "engine/Log.h"

namespace platform {

std::string SdlClipboard::GetText() {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return {};
    char* text = SDL_GetClipboardText();
    // SDL hands over a copy that the caller frees, also an empty one on failure.
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
}

void SdlClipboard::SetText(std::string_view text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        engine::Log::Warning("Clipboard: no display, text not copied");
        return;
    }
    const std::string copy(text);
    if (SDL_SetClipboardText(copy.c_str()) != 0) {
        engine::Log::Warning(std::string("Clipboard: ") + SDL_GetError());
    }
}

}  // namespace platform
