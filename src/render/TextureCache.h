#pragma once
// GPU (or software renderer) copies of the engine's RGBA textures. A texture is uploaded when it is
// first drawn and again only when its version changed; copies not drawn for a while are freed.
//
// Implements: texture upload for the SDL renderer. Not: mipmaps, compressed formats.

#include <cstdint>
#include <memory>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace render {

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The renderer's copy of the pixels owned by `owner` (the engine texture), uploaded now if
    // `version` is not the one uploaded last. `rgba` holds width * height * 4 bytes. Null for an
    // empty texture. Entries are keyed by the owner and remember it weakly, so a new texture made
    // at a freed one's address is never mistaken for it.
    SDL_Texture* Get(SDL_Renderer* renderer, const std::shared_ptr<const void>& owner, std::uint64_t version,
                     int width, int height, const std::uint8_t* rgba);

    void EndFrame();
    void Clear();
    std::size_t Count() const { return _entries.size(); }
    // Uploads done since the cache was made (tests and benchmarks watch it).
    std::uint64_t Uploads() const { return _uploads; }

private:
    struct Entry {
        SDL_Texture* Texture = nullptr;
        SDL_Renderer* Renderer = nullptr;
        std::weak_ptr<const void> Owner;
        std::uint64_t Version = 0;
        int Width = 0;
        int Height = 0;
        std::uint64_t LastUsed = 0;
    };
    std::unordered_map<const void*, Entry> _entries;
    std::uint64_t _frame = 0;
    std::uint64_t _uploads = 0;
};

}  // namespace render
