#pragma once
// The database schema as a list of numbered steps. The store remembers the last step applied
// (Database::ReadSchemaVersion); Migrate applies the missing steps in order, each in its own transaction,
// and refuses a file made by a newer service (a higher version than this code knows).

#include "server/Database.h"

namespace server {

class Migrations {
public:
    static Result<void> Migrate(Database& db);
    // The version a fully migrated file has.
    static int LatestVersion();
    static int CurrentVersion(Database& db);
};

}  // namespace server
