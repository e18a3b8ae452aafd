#pragma once
// The cache of the app's list answers (home videos, categories, a category's videos, the message
// list): in memory for the run, and one JSON file per key in the data directory ("HomeVideo最热.json")
// so a list screen can show last time's list at once, also after a restart. The caller names the
// value type (a list of Video, Category or Message); the object kept in memory is the object the
// callback received, so in-place changes (a like count) show on the next read from memory.
//
//   node.RunTask(service::CacheStore::Get<std::vector<service::Video>>(
//       service::CacheKey(service::CacheType::HomeVideo, "最热"), url,
//       [this](std::shared_ptr<std::vector<service::Video>> videos) { Fill(*videos); },
//       service::RefreshType::GetAndRefresh));
//
// Failed fetches show the error text as one toast and change nothing. Cache files are written
// atomically; a file that exists but does not parse is moved aside ("<file>.corrupt-<UTC time>")
// and treated as absent, so the list is fetched again. Main thread only.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Assert.h"
#include "engine/Task.h"
#include "service/JsonCodec.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/CacheType.h"
#include "service/web/RefreshType.h"
#include "service/web/WebRequestHelper.h"

namespace service {

class CacheStore {
public:
    template <class T>
    using Callback = std::function<void(std::shared_ptr<T>)>;

    // Immediate form: the value in memory, else the parsed cache file (then kept in memory), else
    // null. Never touches the network.
    template <class T>
    static std::shared_ptr<T> Get(const std::string& key);

    // Request form: see RefreshType. The callback runs at most once; it runs before a fresh value
    // is stored, and a callback that throws keeps the value from being stored (the failure is
    // shown as a toast and logged).
    template <class T>
    static engine::Task Get(std::string key, std::string url, Callback<T> callback, RefreshType refreshType);

    // Fetches `url` into the cache without a callback. The fetch runs on the app-wide runner, so
    // it completes even if the screen that asked has gone; this task only waits for it.
    template <class T>
    static engine::Task UpdateCache(std::string key, std::string url);

    // The cache file of a key: data directory + "/" + key + ".json" ("/" and "%" in a key are
    // percent-encoded so a key can only name a file directly in the data directory).
    static std::string CachePath(const std::string& key);

    // Shows an error text through the installed AppServices' Toast (the shell's toast in the app);
    // without one, a log line.
    static void ShowToast(const std::string& text);

    // Forgets every value in memory (files stay); for tests that simulate a restart.
    static void ClearMemory();

private:
    static std::map<std::string, std::any>& Data();
    // Reads the cache file: the text, or nothing when there is no usable file (a corrupt one has
    // been moved aside by then).
    static bool ReadFileText(const std::string& key, std::string& text);
    static void MoveAside(const std::string& key, const std::string& error);
    static void WriteFile(const std::string& key, const std::string& json);

    template <class T>
    static std::shared_ptr<T> FromMemory(const std::string& key);
    template <class T>
    static void Keep(const std::string& key, std::shared_ptr<T> value);
    template <class T>
    static engine::Task Fetch(std::string key, std::string url, std::shared_ptr<bool> finished);
};

template <class T>
std::shared_ptr<T> CacheStore::FromMemory(const std::string& key) {
    auto it = Data().find(key);
    if (it == Data().end()) return nullptr;
    auto* value = std::any_cast<std::shared_ptr<T>>(&it->second);
    ENGINE_ASSERT(value, "CacheStore: this key holds a value of another type; use one value type per cache key");
    return *value;
}

template <class T>
void CacheStore::Keep(const std::string& key, std::shared_ptr<T> value) {
    WriteFile(key, json::Write(*value));
    Data()[key] = std::move(value);
}

template <class T>
std::shared_ptr<T> CacheStore::Get(const std::string& key) {
    if (auto value = FromMemory<T>(key)) return value;
    std::string text;
    if (!ReadFileText(key, text)) return nullptr;
    auto parsed = json::ParseInto<T>(text);
    if (!parsed) {
        MoveAside(key, parsed.Error());
        return nullptr;
    }
    auto value = std::make_shared<T>(std::move(parsed).Value());
    Data()[key] = value;
    return value;
}

template <class T>
engine::Task CacheStore::Get(std::string key, std::string url, Callback<T> callback, RefreshType refreshType) {
    bool hadCache = false;
    if (refreshType != RefreshType::OnlyRefresh) {
        if (auto cached = Get<T>(key)) {
            hadCache = true;
            if (callback) callback(cached);
        }
    }
    if (hadCache && refreshType == RefreshType::OnlyGetCache) co_return;
    // The task is made before it is awaited: g++ 12 mishandles temporaries inside a co_await.
    engine::Task fetch = WebRequestHelper::Get<T>(
        url,
        [key, hadCache, &callback](T fresh) {
            auto value = std::make_shared<T>(std::move(fresh));
            if (!hadCache && callback) callback(value);
            Keep<T>(key, std::move(value));
        },
        [](const std::string& error) { ShowToast(error); });
    co_await std::move(fetch);
}

template <class T>
engine::Task CacheStore::Fetch(std::string key, std::string url, std::shared_ptr<bool> finished) {
    engine::Task fetch = WebRequestHelper::Get<T>(
        url, [key](T fresh) { Keep<T>(key, std::make_shared<T>(std::move(fresh))); },
        [](const std::string& error) { ShowToast(error); });
    co_await std::move(fetch);
    *finished = true;
}

template <class T>
engine::Task CacheStore::UpdateCache(std::string key, std::string url) {
    auto finished = std::make_shared<bool>(false);
    AppTaskRunner::Run(Fetch<T>(std::move(key), std::move(url), finished));
    auto fetched = engine::Wait::Until([finished] { return *finished; });
    co_await fetched;
}

}  // namespace service
