/*
 * Keeps one streaming texture per owner and mirror value and rewrites its pixels only when the
 * caller's version differs from the stored one. Get stamps the entry with the current frame
 * number, remakes the texture if owner, renderer or size changed, then uploads if needed. EndFrame
 * advances that number and drops stale entries, so it has to run once per frame. Destroying a
 * renderer frees its textures too, so Clear must run before that.
 */
#include "render/TextureCache.h"

#include <SDL.h>

#include <cstring>

#include "engine/Log.h"

namespace render {
namespace {

// A texture that was not drawn for this many frames (a hidden screen's pictures) is freed; it is
// uploaded again when it shows up.
constexpr std::uint64_t EvictAfterFrames = 300;

// Whether every pixel's alpha is 255, eight bytes (two pixels) at a time.
bool AllOpaque(const std::uint8_t* rgba, std::size_t pixels) {
    constexpr std::uint64_t AlphaBytes = 0xff000000ff000000ull;  // bytes 3 and 7 in memory order
    std::size_t i = 0;
    for (; i + 2 <= pixels; i += 2) {
        std::uint64_t two;
        std::memcpy(&two, rgba + i * 4, sizeof two);
        if ((two & AlphaBytes) != AlphaBytes) return false;
    }
    // An odd count leaves one pixel: for 5 pixels the loop stops at i = 4 and byte 19 decides.
    return i == pixels || rgba[i * 4 + 3] == 255;
}

// `rgba` mirrored into `out`: left-right when `mirror` has SDL_FLIP_HORIZONTAL, upside down when it
// has SDL_FLIP_VERTICAL.
void Mirror(const std::uint8_t* rgba, int width, int height, int mirror, std::vector<std::uint8_t>& out) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    out.resize(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = rgba + row * static_cast<std::size_t>(y);
        // With height 4 and a vertical flip, row 0 lands in row 3.
        std::uint8_t* to = out.data() + row * static_cast<std::size_t>((mirror & SDL_FLIP_VERTICAL) ? height - 1 - y : y);
        if (!(mirror & SDL_FLIP_HORIZONTAL)) {
            std::memcpy(to, from, row);
            continue;
        }
        // Moves whole pixels, so the channel order inside each one stays.
        for (int x = 0; x < width; ++x) std::memcpy(to + static_cast<std::size_t>(width - 1 - x) * 4, from + static_cast<std::size_t>(x) * 4, 4);
    }
}

}  // namespace

TextureCache::~TextureCache() { Clear(); }

UploadedTexture TextureCache::Get(SDL_Renderer* renderer, const std::shared_ptr<const void>& owner, std::uint64_t version,
                                  int width, int height, const std::uint8_t* rgba, int mirror) {
    if (!renderer || !owner || width <= 0 || height <= 0 || !rgba) return {};
    mirror &= SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL;
    const Key key{owner.get(), mirror};
    // A miss inserts an empty entry here, which is why a failed creation below erases it again.
    Entry& entry = _entries[key];
    entry.LastUsed = _frame;
    // Compares control blocks, not addresses, so an entry left by a freed owner at the same
    // address does not match.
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
            return {};
        }
        SDL_SetTextureBlendMode(entry.Texture, SDL_BLENDMODE_BLEND);
        entry.Renderer = renderer;
        entry.Owner = owner;
        entry.Width = width;
        entry.Height = height;
        // Differs from `version` even when the addition wraps to 0.
        entry.Version = version + 1;  // forces the first upload
    }
    if (entry.Version != version) {
        if (mirror) {
            Mirror(rgba, width, height, mirror, _mirrored);
            SDL_UpdateTexture(entry.Texture, nullptr, _mirrored.data(), width * 4);
        } else {
            SDL_UpdateTexture(entry.Texture, nullptr, rgba, width * 4);
        }
        // Mirroring only moves pixels, so testing the unmirrored source gives the same answer.
        entry.Opaque = AllOpaque(rgba, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        entry.Version = version;
        ++_uploads;
    }
    return {entry.Texture, entry.Opaque};
}

void TextureCache::EndFrame() {
    ++_frame;
    for (auto it = _entries.begin(); it != _entries.end();) {
        // An entry last used in frame 10 survives frame 310 and goes in frame 311; one whose owner
        // is gone goes at once.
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
