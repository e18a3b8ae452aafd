#include "render/TextureCache.h"

#include <SDL.h>

#include "engine/Log.h"

namespace render {
namespace {

// A texture that was not drawn for this many frames (a hidden screen's pictures) is freed; it is
// uploaded again when it shows up.
constexpr std::uint64_t EvictAfterFrames = 300;

}  // namespace

TextureCache::~TextureCache() { Clear(); }

SDL_Texture* TextureCache::Get(SDL_Renderer* renderer, const std::shared_ptr<const void>& owner, std::uint64_t version,
                               int width, int height, const std::uint8_t* rgba) {
    if (!renderer || !owner || width <= 0 || height <= 0 || !rgba) return nullptr;
    const void* key = owner.get();
    Entry& entry = _entries[key];
    entry.LastUsed = _frame;
    const bool sameOwner = !entry.Owner.owner_before(owner) && !owner.owner_before(entry.Owner) && !entry.Owner.expired();
    if (entry.Texture && (!sameOwner || entry.Renderer != renderer || entry.Width != width || entry.Height != height)) {
        SDL_DestroyTexture(entry.Texture);
        entry.Texture = nullptr;
    }
    if (!entry.Texture) {
        entry.Texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!entry.Texture) {
            engine::Log::Error(std::string("Textures: cannot make a ") + std::to_string(width) + "x" +
                               std::to_string(height) + " texture: " + SDL_GetError());
            _entries.erase(key);
            return nullptr;
        }
        SDL_SetTextureBlendMode(entry.Texture, SDL_BLENDMODE_BLEND);
        entry.Renderer = renderer;
        entry.Owner = owner;
        entry.Width = width;
        entry.Height = height;
        entry.Version = version + 1;  // forces the first upload
    }
    if (entry.Version != version) {
        SDL_UpdateTexture(entry.Texture, nullptr, rgba, width * 4);
        entry.Version = version;
        ++_uploads;
    }
    return entry.Texture;
}

void TextureCache::EndFrame() {
    ++_frame;
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (_frame - it->second.LastUsed > EvictAfterFrames || it->second.Owner.expired()) {
            SDL_DestroyTexture(it->second.Texture);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::Clear() {
    for (auto& [key, entry] : _entries) SDL_DestroyTexture(entry.Texture);
    _entries.clear();
}

}  // namespace render
