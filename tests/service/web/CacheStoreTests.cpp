/*
 * Exercises the cache's three refresh modes, its immediate lookup and its background update
 * against a local test server, checking callbacks, server hits, toasts, the stored file and the
 * in-memory value. A test usually seeds the cache file, sets the server's answer, runs a request
 * until its task ends, and then looks at both layers. Everything shares one key, so a value left
 * in memory or on disk by an earlier step would change what a later request sees.
 */
#include <filesystem>
#include <stdexcept>

#include "service/AtomicFile.h"
#include "service/web/WebFixture.h"

namespace {

using namespace testing_web;
using service::CacheStore;
using service::CacheType;
using service::Category;
using service::RefreshType;
using Categories = std::vector<Category>;
using testing_http::ReadFile;

class CacheStoreTest : public WebFixture {
protected:
    const std::string Key = service::CacheKey(CacheType::Category);

    std::string FreshJson() const { return R"([{"Id":"c1","Name":"Fresh"},{"Id":"c2","Name":"Also fresh"}])"; }
    std::string OldJson() const { return R"([{"Id":"c0","Name":"Old"}])"; }
    void ServeFresh() { _server->Answer("/categories", {200, FreshJson()}); }
    // A failed ASSERT in here returns from this helper only; the calling test carries on.
    void WriteCacheFile(const std::string& json) {
        ASSERT_TRUE(service::Store::Data().Ensure().Ok());
        ASSERT_TRUE(service::AtomicFile::Write(CacheStore::CachePath(Key), json).Ok());
    }
    std::string CacheFile() const { return ReadFile(CacheStore::CachePath(Key)); }

    // Runs one request form Get to its end and returns the names of each callback's list.
    std::vector<std::string> Request(RefreshType mode) {
        // The callback holds this by reference, so the task has to finish before the function
        // returns.
        std::vector<std::string> calls;
        auto handle = Screen().StartTask(CacheStore::Get<Categories>(
            Key, _server->Url("/categories"),
            [&calls](std::shared_ptr<Categories> list) {
                std::string names;
                // Each callback adds one joined string, so two calls would give two entries, while
                // one call with two items gives "Fresh,Also fresh". An item without a name counts
                // as empty text.
                for (const auto& c : *list) names += (names.empty() ? "" : ",") + c.Name.value_or("");
                calls.push_back(names);
            },
            mode));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(FramesUntil([&] { return !handle.IsRunning(); }));
        handle.Detach();
        return calls;
    }
};

TEST_F(CacheStoreTest, KeysAndFilesUseTheTypeNameAndStayInTheDataDirectory) {
    EXPECT_EQ(service::CacheKey(CacheType::HomeVideo, "最热"), "HomeVideo最热");
    EXPECT_EQ(service::CacheKey(CacheType::CategoryVideo, "42"), "CategoryVideo42");
    EXPECT_EQ(service::CacheKey(CacheType::Message), "Message");
    EXPECT_EQ(CacheStore::CachePath("HomeVideo最热"), _dir.Path() + "/data/HomeVideo最热.json");
    // Slashes in a key become %2F while dots stay, so "../../x" remains part of one file name and
    // cannot climb out of the directory.
    EXPECT_EQ(CacheStore::CachePath("CategoryVideo../../x"), _dir.Path() + "/data/CategoryVideo..%2F..%2Fx.json");
}

TEST_F(CacheStoreTest, GetAndRefreshWithAFileCallsBackOnceWithItAndStoresTheFreshValue) {
    WriteCacheFile(OldJson());
    ServeFresh();
    // The caller sees only the old list; the fetched one goes to the file and memory without a
    // second callback.
    EXPECT_EQ(Request(RefreshType::GetAndRefresh), std::vector<std::string>{"Old"});
    EXPECT_EQ(_server->Hits("/categories"), 1);
    // The file holds the parsed list written out again, not the server's bytes, so the expected
    // text takes the same round trip.
    EXPECT_EQ(CacheFile(), service::ToJson(service::FromJson<Categories>(FreshJson()).Value()));
    auto memory = CacheStore::Get<Categories>(Key);
    ASSERT_TRUE(memory);
    EXPECT_EQ((*memory)[0].Name, "Fresh");
}

TEST_F(CacheStoreTest, EachModeCallsBackAtMostOnceWithTheRightValue) {
    struct Case {
        const char* Name;
        // Whether the old list is on disk before the request; memory is empty in either case.
        bool CacheFirst;
        RefreshType Mode;
        std::vector<std::string> Calls;
        int Hits;
        // First name expected afterwards in both the file and memory.
        std::string StoredFirstName;
    } cases[] = {
        {"GetAndRefresh, no cache", false, RefreshType::GetAndRefresh, {"Fresh,Also fresh"}, 1, "Fresh"},
        {"OnlyRefresh, cached", true, RefreshType::OnlyRefresh, {"Fresh,Also fresh"}, 1, "Fresh"},
        {"OnlyRefresh, no cache", false, RefreshType::OnlyRefresh, {"Fresh,Also fresh"}, 1, "Fresh"},
        {"OnlyGetCache, cached", true, RefreshType::OnlyGetCache, {"Old"}, 0, "Old"},
        {"OnlyGetCache, no cache", false, RefreshType::OnlyGetCache, {"Fresh,Also fresh"}, 1, "Fresh"},
    };
    for (const auto& c : cases) {
        // Both layers must be emptied, or the previous row's value would answer this one. Removing
        // a file that does not exist is not an error.
        CacheStore::ClearMemory();
        std::filesystem::remove(CacheStore::CachePath(Key));
        if (c.CacheFirst) WriteCacheFile(OldJson());
        _server->Answer("/categories", {200, FreshJson()});
        // The server's count runs on across rows, so only the difference belongs to this one.
        const int hitsBefore = _server->Hits("/categories");
        EXPECT_EQ(Request(c.Mode), c.Calls) << c.Name;
        EXPECT_EQ(_server->Hits("/categories") - hitsBefore, c.Hits) << c.Name;
        auto stored = service::FromJson<Categories>(CacheFile());
        ASSERT_TRUE(stored.Ok()) << c.Name;
        EXPECT_EQ(stored.Value().at(0).Name, c.StoredFirstName) << c.Name;
        EXPECT_EQ(CacheStore::Get<Categories>(Key)->at(0).Name, c.StoredFirstName) << c.Name;
        EXPECT_TRUE(_toasts.empty()) << c.Name;
    }
}

TEST_F(CacheStoreTest, FailedOnlyRefreshShowsOneToastAndChangesNothing) {
    WriteCacheFile(OldJson());
    _server->Answer("/categories", {500, "down for maintenance", "text/plain"});
    EXPECT_TRUE(Request(RefreshType::OnlyRefresh).empty());
    // The toast carries the status line, not the body the server sent.
    EXPECT_EQ(_toasts, std::vector<std::string>{"HTTP/1.1 500 Internal Server Error"});
    EXPECT_EQ(CacheFile(), OldJson());
    // An answer that does not parse: one toast with the parser's message, nothing stored.
    _toasts.clear();
    // Valid JSON with status 200, but an object where a list is expected, so it fails in parsing
    // rather than in the request.
    _server->Answer("/categories", {200, R"({"not":"a list"})"});
    EXPECT_TRUE(Request(RefreshType::OnlyRefresh).empty());
    ASSERT_EQ(_toasts.size(), 1u);
    EXPECT_NE(_toasts[0].find("cannot read list of Category"), std::string::npos) << _toasts[0];
    EXPECT_EQ(CacheFile(), OldJson());
}

// The callback runs before the value is stored, so its exception ends up as the toast text and
// leaves both file and memory empty.
TEST_F(CacheStoreTest, ACallbackThatThrowsKeepsTheFreshValueFromBeingStored) {
    ServeFresh();
    auto handle = Screen().StartTask(CacheStore::Get<Categories>(
        Key, _server->Url("/categories"), [](std::shared_ptr<Categories>) { throw std::runtime_error("list broke"); },
        RefreshType::OnlyRefresh));
    ASSERT_TRUE(FramesUntil([&] { return !handle.IsRunning(); }));
    EXPECT_EQ(_toasts, std::vector<std::string>{"list broke"});
    EXPECT_FALSE(std::filesystem::exists(CacheStore::CachePath(Key)));
    EXPECT_EQ(CacheStore::Get<Categories>(Key), nullptr);
}

TEST_F(CacheStoreTest, ImmediateGetReadsTheFileOnceAndThenServesTheSameObject) {
    // This miss is not remembered: the same call finds the file once it has been written.
    EXPECT_EQ(CacheStore::Get<Categories>(Key), nullptr);
    WriteCacheFile(OldJson());
    auto first = CacheStore::Get<Categories>(Key);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[0].Name, "Old");
    // With the file gone, the second lookup can only be answered from memory. Callers share that
    // object, so a change made through one pointer shows through the other.
    std::filesystem::remove(CacheStore::CachePath(Key));
    (*first)[0].Name = "Changed in place";
    auto second = CacheStore::Get<Categories>(Key);
    EXPECT_EQ(second, first);
    EXPECT_EQ((*second)[0].Name, "Changed in place");
}

TEST_F(CacheStoreTest, CorruptFileIsMovedAsideAndTheListIsFetched) {
    WriteCacheFile("[{\"Id\":\"c0\",\"Na");  // cut short
    ServeFresh();
    // An unreadable file counts as no cache, so the callback gets the fetched list even in the
    // mode that prefers the cached one.
    EXPECT_EQ(Request(RefreshType::GetAndRefresh), std::vector<std::string>{"Fresh,Also fresh"});
    int asides = 0;
    // The damaged file is kept under a name with an added suffix, so only the start of the name is
    // compared.
    for (const auto& entry : std::filesystem::directory_iterator(_dir.Path() + "/data"))
        if (entry.path().filename().string().rfind("Category.json.corrupt-", 0) == 0) ++asides;
    EXPECT_EQ(asides, 1);
    EXPECT_TRUE(service::FromJson<Categories>(CacheFile()).Ok());
}

TEST_F(CacheStoreTest, UpdateCacheCompletesAfterItsScreenClosed) {
    ServeFresh();
    Screen().RunTask(CacheStore::UpdateCache<Categories>(Key, _server->Url("/categories")));
    // Closed before the test runs any frames, so the update has to finish without the screen that
    // started it.
    CloseScreen();
    // There is no task handle to wait on here, so the file's appearance marks the end.
    ASSERT_TRUE(FramesUntil([&] { return std::filesystem::exists(CacheStore::CachePath(Key)); }));
    EXPECT_EQ(CacheStore::Get<Categories>(Key)->size(), 2u);
    EXPECT_TRUE(_toasts.empty());
}

}  // namespace
