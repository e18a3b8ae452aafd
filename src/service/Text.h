#pragma once
// The member type of record texts: a UTF-8 string that may be null, written as JSON null when it
// is. Most record texts start out null.

#include <optional>
#include <string>

namespace service {

using Text = std::optional<std::string>;

}  // namespace service
