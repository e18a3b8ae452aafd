#pragma once
// GPU (or software renderer) copies of the engine's RGBA textures. A texture is uploaded when it is
// first drawn and again only when its version changed; copies not drawn for a while are freed.
// Each upload also notes whether the texture is opaque (camera and video pictures are). A texture
// drawn mirrored gets a mirrored copy of its own, kept like the texture, because SDL's software
// renderer draws a flipped copy by scaling the whole picture into a temporary surface and flipping
// that on every draw, several times slower than a plain scaled copy.
//
// Implements: texture upload for the SDL renderer. Not: mipmaps, compressed formats.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace render {

// The renderer's copy of a texture, and whether every pixel of it is opaque (alpha 255), so that
// drawing it untinted needs no blending.
struct UploadedTexture {
    SDL_Texture* Texture = nullptr;
    bool Opaque = false;
};

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The renderer's copy of the pixels owned by `owner` (the engine texture), uploaded now if
    // `version` is not the one uploaded last. `rgba` holds width * height * 4 bytes. Null for an
    // empty texture. Entries are keyed by the owner and remember it weakly, so a new texture made
    // at a freed one's address is never mistaken for it. Whether the pixels are opaque is found
    // at each upload. `mirror` (SDL_RendererFlip bits) asks for the copy mirrored left-right
    // (horizontal), upside down (vertical) or both.
    UploadedTexture Get(SDL_Renderer* renderer, const std::shared_ptr<const void>& owner, std::uint64_t version,
                        int width, int height, const std::uint8_t* rgba, int mirror = 0);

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
        bool Opaque = false;
        std::uint64_t LastUsed = 0;
    };
    struct Key {
        const void* Owner;
        int Mirror;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<const void*>()(key.Owner) ^ static_cast<std::size_t>(key.Mirror);
        }
    };
    std::unordered_map<Key, Entry, KeyHash> _entries;
    std::vector<std::uint8_t> _mirrored;  // scratch for mirrored uploads
    std::uint64_t _frame = 0;
    std::uint64_t _uploads = 0;
};

}  // namespace render
