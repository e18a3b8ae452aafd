/*
 * Does the part of the cache that needs no value type: turning keys into file names, and reading,
 * writing and setting aside the files. The templates in the header parse and serialise around
 * these calls and fill the map behind Data. File failures end here as log lines, so Keep still
 * stores a value in memory when its file could not be written.
 */
#include "service/web/CacheStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "service/AppServices.h"
#include "service/AtomicFile.h"
#include "service/Store.h"

namespace service {
// Each entry holds a std::shared_ptr<T> inside the std::any; FromMemory asserts that a key is read
// with the T it was stored with.
std::map<std::string, std::any>& CacheStore::Data() {
    static std::map<std::string, std::any> data;
    return data;
}

// "%" is encoded as well so that different keys keep different files: "a/b" gives "a%2Fb.json" and
// "a%2Fb" gives "a%252Fb.json". A zero byte would end the path early in C file calls.
std::string CacheStore::CachePath(const std::string& key) {
    std::string name;
    name.reserve(key.size() + 5);
    for (char c : key) {
        if (c == '/') name += "%2F";
        else if (c == '%') name += "%25";
        else if (c == '\0') name += "%00";
        else name += c;
    }
    return Store::Data().PathOf(name + ".json");
}

void CacheStore::ShowToast(const std::string& text) {
    const AppServices* services = AppServices::Current();
    if (services && services->Toast) services->Toast(text);
    else WebRequestHelper::LogError("Toast: " + text);
}

void CacheStore::ClearMemory() { Data().clear(); }

// False covers both an absent and an unreadable file, but only the second is logged; `text` is
// then left unchanged.
bool CacheStore::ReadFileText(const std::string& key, std::string& text) {
    const std::string path = CachePath(key);
    if (!AtomicFile::Exists(path)) return false;
    auto read = AtomicFile::Read(path);
    if (!read) {
        engine::Log::Error("cannot read the cache file " + path + ": " + read.Error());
        return false;
    }
    text = std::move(read).Value();
    return true;
}

void CacheStore::MoveAside(const std::string& key, const std::string& error) {
    const std::string path = CachePath(key);
    if (auto moved = AtomicFile::MoveAside(path); moved)
        engine::Log::Error("cannot parse the cache file " + path + " (" + error + "); moved it aside to " + moved.Value());
    else
        engine::Log::Error("cannot parse the cache file " + path + " (" + error + ") nor move it aside (" +
                           moved.Error() + ")");
}

void CacheStore::WriteFile(const std::string& key, const std::string& json) {
    auto root = Store::Data().Ensure();
    if (!root) {
        engine::Log::Error("cannot store the cache of " + key + ": " + root.Error());
        return;
    }
    auto written = AtomicFile::Write(CachePath(key), json);
    if (!written) engine::Log::Error("cannot store the cache of " + key + ": " + written.Error());
}

std::string_view CacheTypeName(CacheType type) {
    switch (type) {
        case CacheType::Message: return "Message";
        case CacheType::Category: return "Category";
        case CacheType::CategoryVideo: return "CategoryVideo";
        case CacheType::HomeVideo: return "HomeVideo";
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new CacheType lacks a case.
    return "Message";
}

std::string CacheKey(CacheType type, std::string_view suffix) {
    return std::string(CacheTypeName(type)) + std::string(suffix);
}

}  // namespace service
