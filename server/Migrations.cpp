/*
 * Brings a database up to the newest schema by running the SQL steps it has not yet had. The
 * stored version doubles as the index of the next step, so the list's order and length define the
 * version numbers. Migrate repeats one cycle: open a transaction, read the version, apply one
 * step, store the new version and commit. It ends when the stored version equals the length of the
 * list.
 */
#include "server/Migrations.h"

#include <string>
#include <vector>

namespace server {
namespace {

// Step N of the list brings a file from version N to N + 1. Append new steps; never edit one
// that has shipped.
const std::vector<const char*>& Steps() {
    // The list is built once, on first use, and shared by all callers. Most references to users
    // and videos cascade, so deleting a user also removes that user's tokens, videos, comments and
    // messages, and in turn what hangs on those. In SQLite these clauses act only on a connection
    // that has foreign keys switched on. write_events has no such reference, so its rows outlive
    // the user. A UNIQUE column such as name_key still admits many NULLs.
    static const std::vector<const char*> steps = {
        // 1: people, sign-in, the catalogue, relations, messages, uploads.
        R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  openid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  -- The folded sign-in name; NULL for accounts that cannot sign in (seeded creators, the system).
  name_key TEXT UNIQUE,
  image TEXT,
  password_hash TEXT,
  kind INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  first_login_ms INTEGER,
  last_login_ms INTEGER
);
CREATE TABLE tokens (
  hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX tokens_user ON tokens(user_id);
CREATE TABLE signin_codes (
  hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_ms INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE categories (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE videos (
  id TEXT PRIMARY KEY,
  creator_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT,
  short_description TEXT,
  description TEXT,
  url TEXT,
  image_url TEXT,
  width INTEGER NOT NULL DEFAULT 0,
  height INTEGER NOT NULL DEFAULT 0,
  category_id TEXT REFERENCES categories(id) ON DELETE SET NULL,
  length_seconds INTEGER NOT NULL DEFAULT 0,
  difficulty INTEGER NOT NULL DEFAULT 0,
  type INTEGER NOT NULL DEFAULT 0,
  tags TEXT,
  created_ms INTEGER NOT NULL
);
CREATE INDEX videos_type_created ON videos(type, created_ms);
CREATE INDEX videos_category ON videos(category_id);
CREATE INDEX videos_creator ON videos(creator_id);
CREATE TABLE likes (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  video_id TEXT NOT NULL REFERENCES videos(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (user_id, video_id)
) WITHOUT ROWID;
CREATE INDEX likes_video ON likes(video_id);
CREATE TABLE favorites (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  video_id TEXT NOT NULL REFERENCES videos(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (user_id, video_id)
) WITHOUT ROWID;
CREATE INDEX favorites_video ON favorites(video_id);
CREATE TABLE my_list (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  video_id TEXT NOT NULL REFERENCES videos(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (user_id, video_id)
);
CREATE INDEX my_list_video ON my_list(video_id);
CREATE TABLE subscriptions (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  creator_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (user_id, creator_id)
);
CREATE INDEX subscriptions_creator ON subscriptions(creator_id);
CREATE TABLE comments (
  id TEXT PRIMARY KEY,
  video_id TEXT NOT NULL REFERENCES videos(id) ON DELETE CASCADE,
  creator_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  message TEXT NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE INDEX comments_video ON comments(video_id, created_ms);
CREATE INDEX comments_creator ON comments(creator_id);
CREATE TABLE messages (
  id TEXT PRIMARY KEY,
  type INTEGER NOT NULL,
  title TEXT,
  content TEXT,
  creator_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  receiver_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL
);
CREATE INDEX messages_creator ON messages(creator_id);
CREATE INDEX messages_receiver ON messages(receiver_id);
CREATE TABLE message_reads (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  read_ms INTEGER NOT NULL,
  PRIMARY KEY (message_id, user_id)
) WITHOUT ROWID;
CREATE INDEX message_reads_user ON message_reads(user_id);
CREATE TABLE replies (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  creator_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE INDEX replies_message ON replies(message_id, created_ms);
CREATE INDEX replies_creator ON replies(creator_id);
CREATE TABLE uploads (
  name TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  bytes INTEGER NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE INDEX uploads_user ON uploads(user_id);
CREATE TABLE welcome_messages (
  position INTEGER PRIMARY KEY,
  type INTEGER NOT NULL,
  title TEXT,
  content TEXT,
  creator_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE
);
CREATE TABLE signin_avatars (
  position INTEGER PRIMARY KEY,
  image TEXT NOT NULL UNIQUE
);
CREATE TABLE service_state (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql",
        // 2: the write cap's counts and the sign-in back-off, for instances that share one database.
        R"sql(
CREATE TABLE signin_backoff (
  -- 0: a name key, 1: an address key.
  scope INTEGER NOT NULL,
  key TEXT NOT NULL,
  failures INTEGER NOT NULL,
  free_at_ms INTEGER NOT NULL,
  last_failed_ms INTEGER NOT NULL,
  PRIMARY KEY (scope, key)
);
CREATE TABLE write_events (
  user_id TEXT NOT NULL,
  at_ms INTEGER NOT NULL
);
CREATE INDEX write_events_user ON write_events(user_id, at_ms);
CREATE INDEX write_events_at ON write_events(at_ms);
)sql",
    };
    return steps;
}

}  // namespace

// Derived from the list, so appending a step raises it without another edit; the two steps here
// make it 2.
int Migrations::LatestVersion() { return static_cast<int>(Steps().size()); }

// A version that cannot be read is reported as 0, just like a database that has had no step.
// Migrate reads the version itself because it must stop at such an error instead of starting from
// the first step.
int Migrations::CurrentVersion(Database& db) {
    auto version = db.ReadSchemaVersion();
    return version.Ok() ? version.Value() : 0;
}

// From version 0, the first pass runs steps[0] and stores 1, the second runs steps[1] and stores
// 2, and the third finds nothing left to do and returns. Calling it on an up-to-date database
// changes nothing.
Result<void> Migrations::Migrate(Database& db) {
    const auto& steps = Steps();
    // Each pass commits on its own, so a failure in a later step leaves the earlier ones in place,
    // and the next call resumes at the step that failed.
    for (;;) {
        Transaction transaction(db);
        // No version has been read in this pass, so nothing may be assumed about the schema; steps
        // committed by earlier passes remain.
        if (!transaction.Started()) return service::Fail("database is locked by another writer");
        // Read the version inside the write transaction, so two services starting on the same
        // file never apply a step twice.
        auto read = db.ReadSchemaVersion();
        if (!read.Ok()) return service::Fail("cannot read the schema version: " + read.Error());
        const int version = read.Value();
        // The list has no entry for such a version, and this code cannot know what the newer
        // schema changed, so it stops before writing anything.
        if (version > LatestVersion())
            return service::Fail("the database was made by a newer service (schema version " +
                                 std::to_string(version) + ")");
        // The only successful way out. This last transaction has written nothing, so there is
        // nothing to commit.
        if (version == LatestVersion()) return {};
        // The two checks above keep the index below the length of the list. The message counts
        // from 1, so a failure of steps[0] is called migration 1, matching the numbers in the
        // list's comments.
        if (auto done = db.ApplySchemaStep(steps[static_cast<size_t>(version)]); !done.Ok())
            return service::Fail("migration " + std::to_string(version + 1) + " failed: " + done.Error());
        // The version is stored in the same transaction as the step. Were it stored after the
        // commit, a crash between the two would leave the tables at version 0, and the next start
        // would fail on creating a table that exists.
        if (auto done = db.WriteSchemaVersion(version + 1); !done.Ok())
            return done;
        // A failed commit ends the run, since the next pass must build on a step that is really
        // stored.
        if (auto done = transaction.Commit(); !done.Ok()) return done;
    }
}

}  // namespace server
