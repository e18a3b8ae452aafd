/*
 * Makes random tokens and ids, hashes text and pass phrases through GnuTLS, and checks a pass
 * phrase against its stored form. HashPassphrase writes scheme, iteration count, salt and hash
 * into one string; VerifyPassphrase reads them back and repeats the derivation, so the two have to
 * agree on the format.
 */
#include "server/Secrets.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <cassert>
#include <charconv>
#include <vector>

namespace server {
namespace {

// Used for new hashes only: each stored hash carries its own count, so changing this leaves
// existing ones verifiable.
constexpr unsigned kPassphraseIterations = 60000;

std::string Hex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
    }
    return out;
}

std::vector<unsigned char> RandomBytes(size_t size) {
    std::vector<unsigned char> bytes(size);
    const int rc = gnutls_rnd(GNUTLS_RND_KEY, bytes.data(), size);
    assert(rc == 0 && "gnutls_rnd failed: the system random source is unavailable");
    (void)rc;
    return bytes;
}

std::string Pbkdf2Hex(std::string_view passphrase, const std::vector<unsigned char>& salt,
                      unsigned iterations) {
    unsigned char out[32];
    // The casts are there because gnutls_datum_t holds non-const pointers; the pass phrase and the
    // salt are only read.
    gnutls_datum_t key{reinterpret_cast<unsigned char*>(const_cast<char*>(passphrase.data())),
                       static_cast<unsigned>(passphrase.size())};
    gnutls_datum_t saltDatum{const_cast<unsigned char*>(salt.data()), static_cast<unsigned>(salt.size())};
    if (gnutls_pbkdf2(GNUTLS_MAC_SHA256, &key, &saltDatum, iterations, out, sizeof out) != 0) return {};
    return Hex(out, sizeof out);
}

bool FromHex(std::string_view hex, std::vector<unsigned char>& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // Both characters of the pair must be consumed: "1g" parses as 1 but stops after one
        // character, so it is refused.
        if (ec != std::errc() || end != hex.data() + i + 2) return false;
        out.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

}  // namespace

std::string Secrets::NewToken(size_t bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const auto raw = RandomBytes(bytes);
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char byte : raw) {
        // Older bits fall off the top of the 32-bit buffer, which does no harm: at most 12 bits
        // are pending at a time, and the rest have been written out.
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(buffer >> bits) & 0x3F];
        }
    }
    // The leftover bits are padded with zeros on the right. A single byte 0xFF gives "_" for its
    // first six bits and "w" for the last two; 32 bytes give 43 characters.
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 0x3F];
    return out;
}

std::string Secrets::NewId() {
    const auto raw = RandomBytes(8);
    return Hex(raw.data(), raw.size());
}

std::string Secrets::Sha256Hex(std::string_view text) {
    unsigned char digest[32];
    gnutls_hash_fast(GNUTLS_DIG_SHA256, text.data(), text.size(), digest);
    return Hex(digest, sizeof digest);
}

std::string Secrets::HashPassphrase(std::string_view passphrase) {
    // A fresh salt for each call makes two hashes of the same pass phrase differ.
    const auto salt = RandomBytes(16);
    return "pbkdf2-sha256$" + std::to_string(kPassphraseIterations) + "$" + Hex(salt.data(), salt.size()) +
           "$" + Pbkdf2Hex(passphrase, salt, kPassphraseIterations);
}

bool Secrets::VerifyPassphrase(std::string_view passphrase, std::string_view stored) {
    // Split "scheme$iterations$salt$hash".
    std::string_view parts[4];
    for (int i = 0; i < 3; ++i) {
        const size_t dollar = stored.find('$');
        if (dollar == std::string_view::npos) return false;
        parts[i] = stored.substr(0, dollar);
        stored.remove_prefix(dollar + 1);
    }
    parts[3] = stored;
    if (parts[0] != "pbkdf2-sha256") return false;
    unsigned iterations = 0;
    auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // The number must fill its field, and the upper bound limits the work that a stored value can
    // demand.
    if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations == 0 ||
        iterations > 10'000'000)
        return false;
    std::vector<unsigned char> salt;
    if (!FromHex(parts[2], salt)) return false;
    return ConstantTimeEquals(Pbkdf2Hex(passphrase, salt, iterations), parts[3]);
}

bool Secrets::ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Collects the differing bits of all positions instead of stopping at the first, so the
    // running time does not tell where the texts part.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace server
