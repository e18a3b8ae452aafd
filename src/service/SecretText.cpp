/*
 * Draws random bytes from the kernel with getrandom and writes them six bits at a time in the
 * URL-safe base64 alphabet, without padding.
 */
#include "service/SecretText.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "engine/Assert.h"

namespace service {

std::string NewSecretText(std::size_t bytes) {
    ENGINE_ASSERT(bytes >= 16, "a secret needs at least 16 random bytes: ask NewSecretText for more");
    std::vector<uint8_t> raw(bytes);
    std::size_t filled = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from what is filled.
    while (filled < raw.size()) {
        const ssize_t n = ::getrandom(raw.data() + filled, raw.size() - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        // There is no weaker stand-in for a secret: without the kernel's generator nothing works.
        ENGINE_ASSERT(n > 0, "getrandom failed: the system's random source is unavailable");
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Rounds up to whole characters: 32 bytes give (256 + 5) / 6 = 43.
    out.reserve((bytes * 8 + 5) / 6);
    uint32_t buffer = 0;
    int bits = 0;
    for (uint8_t byte : raw) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(buffer >> bits) & 0x3F];
        }
    }
    // Left-over bits are padded with zeros on the right.
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 0x3F];
    return out;
}

}  // namespace service
