#pragma once
// Random (version 4) UUIDs in the usual 8-4-4-4-12 form of lower-case hexadecimal digits, for
// device ids, upload ids and stand-in user ids.

#include <string>
#include <string_view>

namespace service {

std::string NewUuid();
// True for 36 characters in the 8-4-4-4-12 form of hexadecimal digits.
bool IsUuid(std::string_view text);

}  // namespace service
