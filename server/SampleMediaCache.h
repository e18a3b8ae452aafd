#pragma once
// A folder of sample media made once and put into each new service's media directory, for a
// machine that starts many fresh services (the test suite, a developer's repeated first runs):
// making the clips takes seconds of CPU, linking them takes milliseconds. The service's options
// name the folder, or else the environment variable STEPBACK_SAMPLE_MEDIA_CACHE (the app's
// setting "sample_media_cache" by the same name); neither set, every service makes its own.

#include <optional>
#include <string>

#include "server/media/SeedCatalogue.h"
#include "service/Result.h"

namespace server {

class SampleMediaCache {
public:
    static constexpr const char* Variable = "STEPBACK_SAMPLE_MEDIA_CACHE";

    // The cache folder `configured` names, or else the environment, if either does.
    static std::optional<std::string> Chosen(const std::string& configured);

    // Makes what the cache lacks for `seed` (one maker at a time, under the cache's own lock) and
    // puts each of the seed's files with its manifest entry into `mediaDir`: a hard link where
    // both folders are on one file system, a copy elsewhere. Files already right in `mediaDir`
    // are left alone; afterwards the usual making finds everything made.
    static service::Result<void> Fill(const std::string& cacheDir, const std::string& mediaDir,
                                      const SeedCatalogue& seed);
};

}  // namespace server
