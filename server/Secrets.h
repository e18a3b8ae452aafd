#pragma once
// Random secrets and their one-way forms. Access tokens and sign-in codes are handed out once and
// only their SHA-256 is stored, so a copy of the database gives no way in; sign-in pass phrases are
// stored as salted PBKDF2 hashes. Nothing here logs.

#include <string>
#include <string_view>

namespace server {

class Secrets {
public:
    // `bytes` random bytes from the system's key generator, as unpadded base64url text.
    static std::string NewToken(size_t bytes = 32);
    // A random identifier of 16 lower-case hex digits, for records that the service creates.
    static std::string NewId();
    // Lower-case hex SHA-256 of the text.
    static std::string Sha256Hex(std::string_view text);
    // "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
    static std::string HashPassphrase(std::string_view passphrase);
    static bool VerifyPassphrase(std::string_view passphrase, std::string_view stored);
    // Compares in time that depends only on the lengths.
    static bool ConstantTimeEquals(std::string_view a, std::string_view b);
};

}  // namespace server
