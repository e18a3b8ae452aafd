// The place on the pairing listener for the handlers that come with the signalling relay: they
// are added on the listener's thread and can tell whose access token a request carries.

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "server/PairingServer.h"
#include "server/ServiceHarness.h"

namespace server::test {
namespace {

std::string ThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(PairingHook, HandlersAddedOnThePairingListenerSeeTokens) {
    int calls = 0;
    std::string configuredOn;
    ServiceHarness service([&](ServiceOptions& options) {
        options.ConfigurePairingServer = [&](PairingServer& server, const PairingContext& context) {
            ++calls;
            configuredOn = ThreadName();
            EXPECT_FALSE(context.CaCertificateFile.empty());
            // Answers "/whoami" with the token's user id and the thread that answered, or 401.
            // The context lives as long as the listener. Called on the pairing listener's thread.
            server.Routes.Add("GET", "/whoami", [&context](ApiRequest& request) {
                std::optional<std::string> user;
                if (request.Authorization.rfind("Bearer ", 0) == 0)
                    user = context.UserForToken(std::string_view(request.Authorization).substr(7));
                if (!user) return ApiResponse::Unauthorized("no such token");
                return ApiResponse::Text(*user + " on " + ThreadName());
            });
        };
    });
    ASSERT_TRUE(service.Started()) << service.StartError();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(configuredOn, "stepback-pair0");
    const auto uma = service.SignIn("uma");
    auto answer = service.Client().Get(service.PairingUrl("/whoami"), *uma.AccessToken);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, *uma.Id + " on stepback-pair0");
    EXPECT_EQ(service.Client().Get(service.PairingUrl("/whoami"), "forged").Status, 401);
    // The listener's own paths stay, and the API's routes are not the pairing listener's.
    EXPECT_EQ(service.Client().Get(service.PairingUrl("/ca")).Status, 200);
    EXPECT_EQ(service.Client().Get(service.PairingUrl("/Workout/api/workout/categories")).Status, 404);
}

}  // namespace
}  // namespace server::test
