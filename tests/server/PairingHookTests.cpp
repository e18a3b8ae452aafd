// The place on the pairing listener for the handlers that come with the signalling relay: they
// are added on the listener's thread and can tell whose access token a request carries.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <cstring>

#include "server/ServiceHarness.h"

namespace server::test {
namespace {

// Answers "/whoami" with the token's user id, or 401. Called by libsoup on the pairing thread.
void WhoAmI(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
    const auto* context = static_cast<const PairingContext*>(data);
    const char* header =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Authorization");
    std::optional<std::string> user;
    if (header && std::strncmp(header, "Bearer ", 7) == 0) user = context->UserForToken(header + 7);
    if (!user) {
        soup_server_message_set_status(message, 401, nullptr);
        return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, user->data(), user->size());
}

TEST(PairingHook, HandlersAddedOnThePairingListenerSeeTokens) {
    bool calledOnce = false;
    ServiceHarness service([&](ServiceOptions& options) {
        options.ConfigurePairingServer = [&](SoupServer* server, const PairingContext& context) {
            calledOnce = !calledOnce;
            EXPECT_FALSE(context.CaCertificateFile.empty());
            // The context lives as long as the listener.
            soup_server_add_handler(server, "/whoami", WhoAmI, const_cast<PairingContext*>(&context), nullptr);
        };
    });
    ASSERT_TRUE(service.Started()) << service.StartError();
    EXPECT_TRUE(calledOnce);
    const auto uma = service.SignIn("uma");
    auto answer = service.Client().Get(service.PairingUrl("/whoami"), *uma.AccessToken);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, *uma.Id);
    EXPECT_EQ(service.Client().Get(service.PairingUrl("/whoami"), "forged").Status, 401);
    // The listener's own paths stay.
    EXPECT_EQ(service.Client().Get(service.PairingUrl("/ca")).Status, 200);
}

}  // namespace
}  // namespace server::test
