/*
 * Derives the location of a run's Redis socket from one environment variable and reads the state
 * of that folder to tell whether tests can use it. Call Unavailable() first: Url() builds an
 * address even when no folder is set.
 */
#include "server/signal/TestRedis.h"

#include <cstdlib>
#include <filesystem>

#include "support/ChildProcess.h"
#include "service/Uuid.h"

namespace server::test {

namespace {

std::string Folder() {
    // ctest starts it beside the run's PostgreSQL cluster.
    const char* folder = std::getenv("STEPBACK_TEST_POSTGRES_DIR");
    // Unset and empty both give ""; "/tmp/pg" gives "/tmp/pg-redis", a sibling folder.
    return folder && *folder ? std::string(folder) + "-redis" : "";
}

}  // namespace

std::string TestRedis::Unavailable() {
    const std::string folder = Folder();
    if (folder.empty()) return "no Redis server for this run (the SQLite run has none)";
    if (std::filesystem::exists(folder + "/unavailable")) return ::test::support::ReadFile(folder + "/unavailable");
    if (!std::filesystem::exists(folder + "/redis.sock")) return "the Redis server of this run did not start";
    return "";
}

std::string TestRedis::Url() { return "unix:" + Folder() + "/redis.sock"; }

std::string TestRedis::NewPrefix() { return "test-" + service::NewUuid() + ":"; }

}  // namespace server::test
