#include "server/TestStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "server/Database.h"
#include "server/Migrations.h"

namespace server::test {
namespace {

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ClusterFolder() { return Setting("STEPBACK_TEST_POSTGRES_DIR"); }

std::string UrlFor(const std::string& database) {
    return "postgresql:///" + database + "?host=" + ClusterFolder() + "/socket&user=stepback";
}

// The template every test's database is copied from holds the migrated schema. The first test
// process that needs it makes it, under a lock, so parallel tests never make it twice.
constexpr const char* kTemplate = "stepback_template";

Result<void> EnsureTemplate(Database& admin) {
    if (auto locked = admin.Execute("SELECT pg_advisory_lock(4242)"); !locked.Ok()) return locked;
    auto unlock = [&]() { (void)admin.Execute("SELECT pg_advisory_unlock(4242)"); };
    auto exists = admin.Query("SELECT 1 FROM pg_database WHERE datname = ?1");
    exists->Bind(1, kTemplate);
    if (exists->Step()) {
        unlock();
        return {};
    }
    // Made under another name first, so that a process killed half-way leaves no half template.
    const std::string building = std::string(kTemplate) + "_building";
    (void)admin.Execute("DROP DATABASE IF EXISTS " + building);
    if (auto made = admin.Execute("CREATE DATABASE " + building); !made.Ok()) {
        unlock();
        return made;
    }
    {
        auto db = Database::Connect("", DatabaseLimits{.Url = UrlFor(building)});
        if (!db.Ok()) {
            unlock();
            return service::Fail(db.Error());
        }
        if (auto migrated = Migrations::Migrate(*db.Value()); !migrated.Ok()) {
            unlock();
            return migrated;
        }
    }
    auto renamed = admin.Execute("ALTER DATABASE " + building + " RENAME TO " + kTemplate);
    unlock();
    return renamed;
}

// Skips (or, with CI=true, fails) every test of the program when the PostgreSQL run cannot run.
class StoreEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string why = TestStore::Unavailable();
        if (why.empty()) return;
        if (Setting("CI") == "true") FAIL() << why;
        // The form ctest's skip pattern for these tests looks for, so that they show as skipped.
        std::cout << "[  SKIPPED ] " << why << std::endl;
        GTEST_SKIP() << why;
    }
};

[[maybe_unused]] const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new StoreEnvironment);

}  // namespace

bool TestStore::Postgres() { return !ClusterFolder().empty(); }

std::string TestStore::Unavailable() {
    if (!Postgres()) return "";
    const std::string folder = ClusterFolder();
    std::error_code ec;
    if (std::filesystem::exists(folder + "/unavailable", ec)) {
        return "PostgreSQL is not installed (scripts/install-deps installs it): the PostgreSQL runs are skipped";
    }
    if (!std::filesystem::exists(folder + "/socket", ec)) return "no PostgreSQL cluster in " + folder;
    return "";
}

std::unique_ptr<TestStore> TestStore::Make() {
    std::unique_ptr<TestStore> store(new TestStore());
    if (!Postgres()) return store;
    static std::atomic<int> counter{0};
    auto admin = Database::Connect("", DatabaseLimits{.Url = UrlFor("postgres")});
    if (!admin.Ok()) {
        store->_error = admin.Error();
        return store;
    }
    if (auto made = EnsureTemplate(*admin.Value()); !made.Ok()) {
        store->_error = "the template database: " + made.Error();
        return store;
    }
    const std::string name = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    if (auto made = admin.Value()->Execute("CREATE DATABASE " + name + " TEMPLATE " + kTemplate); !made.Ok()) {
        store->_error = made.Error();
        return store;
    }
    store->_name = name;
    store->_url = UrlFor(name);
    return store;
}

TestStore::~TestStore() {
    if (_name.empty()) return;
    auto admin = Database::Connect("", DatabaseLimits{.Url = UrlFor("postgres")});
    if (admin.Ok()) (void)admin.Value()->Execute("DROP DATABASE IF EXISTS " + _name + " WITH (FORCE)");
}

}  // namespace server::test
