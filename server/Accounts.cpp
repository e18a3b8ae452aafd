/*
 * Signs people in by two steps that share the database. IssueCode checks a name and pass phrase,
 * makes the account if the name is new, and stores the hash of a one-time code; Redeem takes that
 * code out and exchanges it for an access token, which UserForToken later finds by its hash. Both
 * do their writes inside one Transaction and return early on a failure, so a code or token is
 * handed out only after its commit succeeded. Times come in from the caller as nowMs.
 */
#include "server/Accounts.h"

#include "server/Inbox.h"
#include "server/Secrets.h"

namespace server {
namespace {

constexpr size_t kMaxNameCharacters = 24;
// New accounts need a pass phrase long enough to withstand guessing for a while; accounts made
// when four characters were enough still sign in with theirs.
constexpr size_t kMinNewPassphraseCharacters = 8;
// Compared with size(), so this limit is in bytes, while the two above count UTF-8 characters.
constexpr size_t kMaxPassphrase = 256;

// Strips spaces and tabs only; a line break at either end stays and makes CleanName refuse the
// name. The result points into the caller's text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts as
// one character. The text is not checked for being valid UTF-8.
size_t CharacterCount(std::string_view text) {
    size_t characters = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    return characters;
}

}  // namespace

// Bytes outside A to Z pass unchanged, so "Éva" and "éva" get different keys.
std::string Accounts::NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::optional<std::string> Accounts::CleanName(std::string_view name) {
    name = Trim(name);
    if (name.empty()) return std::nullopt;
    size_t characters = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // Applies inside the name too: a tab between two words (0x09) refuses it.
        if (byte < 0x20 || byte == 0x7F) return std::nullopt;
        if ((byte & 0xC0) != 0x80) ++characters;
    }
    if (characters > kMaxNameCharacters) return std::nullopt;
    return std::string(name);
}

// Reads the account and does the slow hashing first, then opens the transaction and looks the
// account up again, because it may have been made or deleted in between.
Outcome<std::string> Accounts::IssueCode(std::string_view rawName, std::string_view passphrase,
                                         std::string_view avatar, int64_t nowMs) {
    const auto name = CleanName(rawName);
    if (!name) return Invalid("name: 1 to 24 characters, no control characters");
    if (passphrase.empty() || passphrase.size() > kMaxPassphrase) return Invalid("pass phrase: 8 to 256 characters");
    const std::string key = NameKey(*name);

    // The pass phrase hash is slow on purpose; work it out before taking the write lock.
    std::optional<std::string> storedHash;
    {
        auto query = _db.Query("SELECT password_hash FROM users WHERE name_key = ?1");
        query->Bind(1, key);
        // A null hash becomes an empty one, so the name still counts as known and cannot be
        // claimed as new.
        if (query->Step()) storedHash = query->ColumnOptionalText(0).value_or("");
    }
    const bool known = storedHash.has_value();
    // Must follow the lookup, since the minimum length applies to new names only.
    if (!known && CharacterCount(passphrase) < kMinNewPassphraseCharacters)
        return Invalid("pass phrase: a new name needs at least 8 characters");
    if (known && !Secrets::VerifyPassphrase(passphrase, *storedHash))
        return Refusal{403, "wrong pass phrase for this name"};
    // Left empty for a known account, whose stored hash is not changed by signing in.
    const std::string newHash = known ? std::string() : Secrets::HashPassphrase(passphrase);

    Transaction transaction(_db);
    if (!transaction.Started()) return Unavailable("the database is busy; try again");
    std::string userId;
    {
        auto query = _db.Query("SELECT id FROM users WHERE name_key = ?1");
        query->Bind(1, key);
        if (query->Step()) userId = std::string(query->ColumnText(0));
    }
    if (userId.empty()) {
        // Making the account anew here would store the empty newHash, because the pass phrase was
        // only verified, not hashed.
        if (known) return Unavailable("the account went away while signing in; try again");
        userId = Secrets::NewId();
        auto insert = _db.Query(
            "INSERT INTO users (id, openid, name, name_key, image, password_hash, kind, created_ms) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7)");
        insert->Bind(1, userId).Bind(2, "local-" + Secrets::NewToken(12)).Bind(3, *name).Bind(4, key);
        if (avatar.empty()) insert->BindNull(5);
        else insert->Bind(5, avatar);
        insert->Bind(6, newHash).Bind(7, nowMs);
        if (!insert->Run()) {
            // Another sign-in made the same name in the meantime.
            return Refusal{409, "this name was just taken; sign in again"};
        }
    } else {
        // The name is written again, so the spelling of the latest sign-in is shown: "ann" becomes
        // "ANN" under the same key. A null image keeps the stored one through COALESCE.
        auto update = _db.Query("UPDATE users SET name = ?2, image = COALESCE(?3, image) WHERE id = ?1");
        update->Bind(1, userId).Bind(2, *name);
        if (avatar.empty()) update->BindNull(3);
        else update->Bind(3, avatar);
        if (!update->Run()) return Unavailable("cannot store the account");
    }
    {
        // Clears out expired codes of all users. A failure is ignored because Redeem checks the
        // expiry itself.
        auto purge = _db.Query("DELETE FROM signin_codes WHERE expires_ms < ?1");
        purge->Bind(1, nowMs);
        (void)purge->Run();
    }
    const std::string code = Secrets::NewToken(32);
    auto insert = _db.Query("INSERT INTO signin_codes (hash, user_id, expires_ms) VALUES (?1, ?2, ?3)");
    insert->Bind(1, Secrets::Sha256Hex(code)).Bind(2, userId).Bind(3, nowMs + _codeMs);
    if (!insert->Run()) return Unavailable("cannot store the sign-in code");
    if (!transaction.Commit().Ok()) return Unavailable("cannot store the sign-in code");
    return code;
}

// Deleting the code, storing the token and posting the welcome messages share one transaction, so
// a failure in a later step returns before the commit that would make them last.
Outcome<service::User> Accounts::Redeem(std::string_view code, int64_t nowMs, Catalogue& catalogue) {
    if (code.empty()) return Invalid("code: missing");
    Transaction transaction(_db);
    if (!transaction.Started()) return Unavailable("the database is busy; try again");
    std::string userId;
    int64_t expires = 0;
    {
        // Taking the code out and reading it is one step: two redeemers cannot both get it.
        auto take = _db.Query("DELETE FROM signin_codes WHERE hash = ?1 RETURNING user_id, expires_ms");
        take->Bind(1, Secrets::Sha256Hex(code));
        if (!take->Step()) return Refusal{400, "code: unknown or already used"};
        userId = std::string(take->ColumnText(0));
        expires = take->ColumnInt(1);
        (void)take->Run();
    }
    // The last millisecond still counts: with codeSeconds 300, a code issued at 1,000,000 expires
    // at 1,300,000, is accepted at that time and refused at 1,300,001.
    if (nowMs > expires) {
        // The expired code stays used up.
        (void)transaction.Commit();
        return Refusal{400, "code: expired"};
    }
    service::User user;
    bool isNew = false;
    {
        auto query = _db.Query("SELECT id, openid, name, image, first_login_ms FROM users WHERE id = ?1");
        query->Bind(1, userId);
        if (!query->Step()) return Refusal{400, "code: the account no longer exists"};
        user.Id = query->ColumnOptionalText(0);
        user.openid = query->ColumnOptionalText(1);
        user.Name = query->ColumnOptionalText(2);
        user.Image = catalogue.Address(query->ColumnOptionalText(3));
        // No first login time yet marks a new account. It must be read before the update below
        // fills that column.
        isNew = query->ColumnIsNull(4);
    }
    const std::string token = Secrets::NewToken(32);
    {
        auto insert = _db.Query("INSERT INTO tokens (hash, user_id, created_ms) VALUES (?1, ?2, ?3)");
        insert->Bind(1, Secrets::Sha256Hex(token)).Bind(2, userId).Bind(3, nowMs);
        if (!insert->Run()) return Unavailable("cannot store the access token");
        // COALESCE keeps the time of the first sign-in once it is set, so later sign-ins change
        // only last_login_ms.
        auto update = _db.Query(
            "UPDATE users SET last_login_ms = ?2, first_login_ms = COALESCE(first_login_ms, ?2) WHERE id = ?1");
        update->Bind(1, userId).Bind(2, nowMs);
        if (!update->Run()) return Unavailable("cannot store the sign-in");
    }
    if (isNew) {
        Inbox inbox(_db);
        auto welcome = _db.Query("SELECT type, title, content, creator_id FROM welcome_messages ORDER BY position");
        while (welcome->Step()) {
            auto made = inbox.Create(static_cast<service::MessageType>(welcome->ColumnInt(0)),
                                     welcome->ColumnText(1), welcome->ColumnText(2), welcome->ColumnText(3),
                                     userId, nowMs);
            // Leaves without committing, so first_login_ms is not kept either and the next sign-in
            // still counts as the first.
            if (!made.Ok()) return made.Failure();
        }
    }
    if (!transaction.Commit().Ok()) return Unavailable("cannot store the sign-in");
    user.AccessToken = token;
    user.LastLoginTime = service::DateTime::FromUnixMilliseconds(nowMs, service::DateTimeKind::Utc);
    user.IsNewUser = isNew;
    catalogue.FillUserLists(userId, user);
    return user;
}

// Hashes the token the same way as Redeem did when storing it, since the table holds no clear
// token to compare with.
std::optional<std::string> Accounts::UserForToken(std::string_view token) {
    if (token.empty()) return std::nullopt;
    auto query = _db.Query("SELECT user_id FROM tokens WHERE hash = ?1");
    query->Bind(1, Secrets::Sha256Hex(token));
    if (!query->Step()) return std::nullopt;
    return std::string(query->ColumnText(0));
}

Outcome<Done> Accounts::Delete(std::string_view userId) {
    // IssueCode creates accounts with kind 0; a user of another kind is left alone and reported as
    // unknown.
    auto remove = _db.Query("DELETE FROM users WHERE id = ?1 AND kind = 0");
    remove->Bind(1, userId);
    if (!remove->Run()) return Unavailable("cannot delete the account: " + remove->Error());
    // The statement also succeeds when no row matches, so the change count tells whether there was
    // such a user.
    if (_db.Changes() == 0) return NotFound("unknown user");
    return Done{};
}

}  // namespace server
