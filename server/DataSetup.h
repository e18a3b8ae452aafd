#pragma once
// What a data directory needs before the listeners open: the service's own account, the seed
// catalogue in an empty database (categories, creators, videos with their likes and favourites,
// comments, the messages every new user receives, the sign-in avatars), and the sample media.
// The seed goes in once, in one transaction; later starts only check the media files.

#include <cstdint>
#include <string>
#include <vector>

#include "server/Database.h"
#include "server/ServiceOptions.h"

namespace server {

struct ServiceSettings {
    // The account that sends welcome messages and answers feedback.
    std::string SystemUserId;
    std::string FeedbackReply;
};

class DataSetup {
public:
    static Result<void> Prepare(Database& db, const ServiceOptions& options, const std::string& mediaDirectory,
                                int64_t nowMs);
    // The service's own account; kept when it exists.
    static Result<void> EnsureSystemUser(Database& db, int64_t nowMs);
    static ServiceSettings ReadSettings(Database& db);
    // The seed file taken when the options name none.
    static std::string DefaultSeedFile();
};

}  // namespace server
