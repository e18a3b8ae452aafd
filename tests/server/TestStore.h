#pragma once
// The store a service test runs against. The suite runs twice: as it is, on the SQLite file of each
// test's data directory, and with STEPBACK_TEST_POSTGRES_DIR set, on a database of its own in the
// throwaway PostgreSQL cluster in that folder, which ctest starts for the test program
// (tests/server/postgres-cluster). Each test's database is copied from a template that
// already holds the schema, so a test pays for a CREATE DATABASE, not for the migrations.

#include <memory>
#include <string>

namespace server::test {

class TestStore {
public:
    // True for the PostgreSQL run.
    static bool Postgres();
    // Why the PostgreSQL run cannot run here, or "" when it can (or this is the SQLite run).
    static std::string Unavailable();

    // A new database for one test; dropped when the object goes. Url() is "" for the SQLite run.
    static std::unique_ptr<TestStore> Make();
    ~TestStore();
    const std::string& Url() const { return _url; }
    const std::string& Error() const { return _error; }

private:
    TestStore() = default;
    std::string _name;
    std::string _url;
    std::string _error;
};

}  // namespace server::test
