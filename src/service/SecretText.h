#pragma once
// Random secrets as text, for the proofs the app hands the signalling service (its registration's
// client secret, the secret of the pairing link on screen): bytes from the system's key generator,
// written as unpadded base64url, so they go into a URL as they are.

#include <cstddef>
#include <string>

namespace service {

// `bytes` random bytes (16 or more) as unpadded base64url text.
std::string NewSecretText(std::size_t bytes = 32);

}  // namespace service
