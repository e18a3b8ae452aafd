#pragma once
// Percent-encoding of texts put into addresses: a query value or one path segment. Everything but
// the unreserved characters (letters, digits, "-", ".", "_", "~") becomes %XX with upper-case hex,
// so ":" is "%3A", "/" is "%2F", "?" is "%3F" and "=" is "%3D", and a value can never change the
// path or query around it.

#include <string>
#include <string_view>

namespace service {

std::string PercentEncode(std::string_view text);

}  // namespace service
