#pragma once
// A category of the catalogue; its Id names the category's video list.

#include "service/Text.h"

namespace service {

struct Category {
    Text Id;
    Text Name;

    bool operator==(const Category&) const = default;
};

}  // namespace service
