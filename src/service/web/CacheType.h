#pragma once
// Which list a response-cache entry holds. A cache key is the value's name followed by a suffix
// that tells one list from another ("CategoryVideo" + category id, "HomeVideo" + "最热"); the name
// is written, never the number.

#include <cstdint>
#include <string>
#include <string_view>

namespace service {

enum class CacheType : int32_t { Message = 0, Category = 1, CategoryVideo = 2, HomeVideo = 3 };

std::string_view CacheTypeName(CacheType type);

// CacheTypeName(type) + suffix.
std::string CacheKey(CacheType type, std::string_view suffix = {});

}  // namespace service
