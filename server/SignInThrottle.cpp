#include "server/SignInThrottle.h"

#include "engine/Log.h"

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

// Shared entries whose last failure is this old and whose wait has passed are dropped, as the
// in-memory tables drop the keys seen longest ago.
constexpr int64_t kSharedForgetMs = 24LL * 60 * 60 * 1000;

SignInThrottle::SignInThrottle(SignInBackOffOptions options, std::unique_ptr<Database> shared)
    : _shared(std::move(shared)), _names(NameSettings(options)), _addresses(AddressSettings(options)) {}

SignInThrottle::~SignInThrottle() = default;

bool SignInThrottle::Load(const std::string& nameKey, const std::string& addressKey, int64_t nowMs) {
    if (!_shared) return false;
    _round.emplace(*_shared);
    if (!_round->Started()) {
        _round.reset();
        engine::Log::Warning("sign-in back-off: the shared entries did not answer; counting on this instance");
        return false;
    }
    auto read = _shared->Query(
        "SELECT failures, free_at_ms, last_failed_ms FROM signin_backoff WHERE scope = ?1 AND key = ?2");
    auto load = [&](int scope, const std::string& key, BackOffTable& table) {
        read->Reset();
        read->Bind(1, scope).Bind(2, key);
        std::optional<BackOffTable::Stored> stored;
        if (read->Step())
            stored = BackOffTable::Stored{static_cast<int>(read->ColumnInt(0)), read->ColumnInt(1), read->ColumnInt(2)};
        table.Import(key, stored, nowMs);
    };
    if (!nameKey.empty()) load(0, nameKey, _names);
    load(1, addressKey, _addresses);
    return true;
}

void SignInThrottle::Save(const std::string& nameKey, const std::string& addressKey, int64_t nowMs) {
    if (!_round) return;
    auto upsert = _shared->Query(
        "INSERT INTO signin_backoff (scope, key, failures, free_at_ms, last_failed_ms) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (scope, key) DO UPDATE SET failures = excluded.failures, free_at_ms = excluded.free_at_ms, "
        "last_failed_ms = excluded.last_failed_ms");
    auto remove = _shared->Query("DELETE FROM signin_backoff WHERE scope = ?1 AND key = ?2");
    bool ok = true;
    auto save = [&](int scope, const std::string& key, const BackOffTable& table) {
        if (auto stored = table.Export(key)) {
            upsert->Reset();
            upsert->Bind(1, scope).Bind(2, key).Bind(3, stored->Failures).Bind(4, stored->FreeAtMs)
                .Bind(5, stored->LastFailedMs);
            ok = upsert->Run() && ok;
        } else {
            remove->Reset();
            remove->Bind(1, scope).Bind(2, key);
            ok = remove->Run() && ok;
        }
    };
    if (!nameKey.empty()) save(0, nameKey, _names);
    save(1, addressKey, _addresses);
    if (nowMs > 0) {
        auto purge = _shared->Query("DELETE FROM signin_backoff WHERE last_failed_ms < ?1 AND free_at_ms < ?2");
        purge->Bind(1, nowMs - kSharedForgetMs).Bind(2, nowMs);
        ok = purge->Run() && ok;
    }
    if (!ok || !_round->Commit().Ok())
        engine::Log::Warning("sign-in back-off: the shared entries could not be written; counted on this instance");
    _round.reset();
}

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
    Load(nameKey, addressKey, nowMs);
    const int64_t nameWait = nameKey.empty() ? 0 : _names.Wait(nameKey, nowMs);
    const int64_t addressWait = _addresses.Wait(addressKey, nowMs);
    if (nameWait > 0 || addressWait > 0) {
        Save(nameKey, addressKey, nowMs);
        return Hold{std::max(nameWait, addressWait), addressWait > nameWait};
    }
    // Neither key holds the attempt back: it goes ahead under both, or under neither.
    if (!nameKey.empty()) _names.Hold(nameKey, nowMs);
    _addresses.Hold(addressKey, nowMs);
    Save(nameKey, addressKey, nowMs);
    return Hold{};
}

void SignInThrottle::Failed(const std::string& nameKey, std::string_view address, int64_t nowMs) {
    const std::string addressKey = AddressKey(address);
    std::lock_guard lock(_mutex);
    Load(nameKey, addressKey, nowMs);
    if (!nameKey.empty()) _names.Failed(nameKey, nowMs);
    _addresses.Failed(addressKey, nowMs);
    Save(nameKey, addressKey, nowMs);
}

void SignInThrottle::Succeeded(const std::string& nameKey, std::string_view address) {
    const std::string addressKey = AddressKey(address);
    std::lock_guard lock(_mutex);
    // No clock here: the entries' times are only copied, and no old entry is purged.
    Load(nameKey, addressKey, 0);
    // The right pass phrase for a name clears the name: its owner is back.
    if (!nameKey.empty()) _names.Clear(nameKey);
    // It proves nothing about the address, though: anyone can make an account of their own and sign
    // in to it at will, so a success there would let a guesser wipe the address's failures between
    // guesses. The address only loses its hold for this attempt; its failures are forgotten after
    // a quiet spell (AddressForgetMs) instead.
    _addresses.Release(addressKey);
    Save(nameKey, addressKey, 0);
}

void SignInThrottle::NotChecked(const std::string& nameKey, std::string_view address) {
    const std::string addressKey = AddressKey(address);
    std::lock_guard lock(_mutex);
    Load(nameKey, addressKey, 0);
    if (!nameKey.empty()) _names.Release(nameKey);
    _addresses.Release(addressKey);
    Save(nameKey, addressKey, 0);
}

}  // namespace server
