#include "server/SignInThrottle.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace server {
namespace {

BackOffTable::Settings NameSettings(const SignInBackOffOptions& options) {
    return {options.FreeFailures, options.FirstWaitMs, options.LongestWaitMs, options.MaxKeys, 0};
}

BackOffTable::Settings AddressSettings(const SignInBackOffOptions& options) {
    return {options.AddressFreeFailures, options.AddressFirstWaitMs, options.AddressLongestWaitMs,
            options.MaxAddresses, options.AddressForgetMs};
}

}  // namespace

SignInThrottle::SignInThrottle(SignInBackOffOptions options)
    : _names(NameSettings(options)), _addresses(AddressSettings(options)) {}

std::string SignInThrottle::AddressKey(std::string_view address) {
    std::string text(address.substr(0, std::min<size_t>(address.size(), INET6_ADDRSTRLEN)));
    // A link-local address's zone ("fe80::1%eth0") names the interface, not the peer.
    if (const size_t zone = text.find('%'); zone != std::string::npos) text.resize(zone);
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return text;
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return std::string(address);
    char out[INET6_ADDRSTRLEN] = {};
    static constexpr unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(bytes, mappedPrefix, sizeof mappedPrefix) == 0) {
        inet_ntop(AF_INET, bytes + 12, out, sizeof out);
        return out;
    }
    // Loopback is one host, and is counted as itself rather than as the network "::/64".
    static constexpr unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(bytes, loopback, sizeof loopback) == 0) return "::1";
    std::memset(bytes + 8, 0, 8);
    inet_ntop(AF_INET6, bytes, out, sizeof out);
    return std::string(out) + "/64";
}

SignInThrottle::Hold SignInThrottle::Admit(const std::string& nameKey, std::string_view address, int64_t nowMs) {
    const std::string addressKey = AddressKey(address);
    std::lock_guard lock(_mutex);
    const int64_t nameWait = nameKey.empty() ? 0 : _names.Wait(nameKey, nowMs);
    const int64_t addressWait = _addresses.Wait(addressKey, nowMs);
    if (nameWait > 0 || addressWait > 0) return Hold{std::max(nameWait, addressWait), addressWait > nameWait};
    // Neither key holds the attempt back: it goes ahead under both, or under neither.
    if (!nameKey.empty()) _names.Hold(nameKey, nowMs);
    _addresses.Hold(addressKey, nowMs);
    return Hold{};
}

void SignInThrottle::Failed(const std::string& nameKey, std::string_view address, int64_t nowMs) {
    const std::string addressKey = AddressKey(address);
    std::lock_guard lock(_mutex);
    if (!nameKey.empty()) _names.Failed(nameKey, nowMs);
    _addresses.Failed(addressKey, nowMs);
}

void SignInThrottle::Succeeded(const std::string& nameKey, std::string_view address) {
    const std::string addressKey = AddressKey(address);
    std::lock_guard lock(_mutex);
    // The right pass phrase for a name clears the name: its owner is back.
    if (!nameKey.empty()) _names.Clear(nameKey);
    // It proves nothing about the address, though: anyone can make an account of their own and sign
    // in to it at will, so a success there would let a guesser wipe the address's failures between
    // guesses. The address only loses its hold for this attempt; its failures are forgotten after
    // a quiet spell (AddressForgetMs) instead.
    _addresses.Release(addressKey);
}

void SignInThrottle::NotChecked(const std::string& nameKey, std::string_view address) {
    const std::string addressKey = AddressKey(address);
    std::lock_guard lock(_mutex);
    if (!nameKey.empty()) _names.Release(nameKey);
    _addresses.Release(addressKey);
}

}  // namespace server
