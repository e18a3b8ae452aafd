#pragma once
// Signs a person in on a service that runs in the test, straight through its database (the
// accounts its sign-in page makes), for tests of clients that must bring a user's access token.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "server/Accounts.h"
#include "server/Catalogue.h"
#include "server/Database.h"
#include "server/Service.h"
#include "service/User.h"

namespace test::support {

// The User record with a new access token for the account `name` (made on first use) of the
// service whose files are in `serviceDirectory`, or an empty record after a test failure.
inline service::User SignInDirectly(const std::string& serviceDirectory, const std::string& name) {
    auto db = server::Database::Open(server::Service::DatabasePath(serviceDirectory));
    EXPECT_TRUE(db) << db.Error();
    if (!db) return {};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    server::Accounts accounts(*db.Value(), 300);
    auto code = accounts.IssueCode(name, "secret-1", "", now);
    EXPECT_TRUE(code.Ok()) << name;
    if (!code.Ok()) return {};
    server::Catalogue catalogue(*db.Value(), "https://127.0.0.1");
    auto user = accounts.Redeem(code.Value(), now, catalogue);
    EXPECT_TRUE(user.Ok()) << name;
    if (!user.Ok()) return {};
    EXPECT_TRUE(user.Value().Id && user.Value().AccessToken) << name;
    return user.Value();
}

}  // namespace test::support
