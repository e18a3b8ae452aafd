#pragma once
// How a request to the response cache uses it. In every mode the caller's callback runs at most
// once per request.
//   GetAndRefresh: the cached value if there is one (the fresh one is then only stored), else the
//                  fresh value.
//   OnlyRefresh:   the fresh value; the cache is not read, but the fresh value is stored.
//   OnlyGetCache:  the cached value if there is one and nothing is fetched; else as OnlyRefresh.

#include <cstdint>

namespace service {

enum class RefreshType : int32_t { GetAndRefresh = 0, OnlyRefresh = 1, OnlyGetCache = 2 };

}  // namespace service
