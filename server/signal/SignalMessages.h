#pragma once
// How the signalling relay writes a message anew before it passes it on: the sender, its user and
// its device name are the relay's to say, never the message's, and a client secret never goes on.
// The same for what another instance passed on over a group's channel, and the rule of who may
// hear such a message here. Stateless; any thread.

#include <optional>
#include <string>

#include "remote/SocketMessage.h"
#include "server/signal/SignalConnection.h"
#include "server/signal/SignalEnvelope.h"
#include "server/signal/SignalGroups.h"

namespace server {

class SignalMessages {
public:
    // `message` as it goes on from the registered connection `from`.
    static std::string Rewritten(const SignalConnection& from, remote::SocketMessage& message);
    // What another instance passed on, as it goes to this instance's clients of `group`: the
    // sender is the envelope's and the user the group's, whatever the message says; nullopt for
    // what the relay never passes on (over `maxBytes`, not a message, relay credentials, links).
    static std::optional<std::string> FromEnvelope(const SignalEnvelope& envelope, const SignalGroups::Group& group,
                                                   int maxBytes);
    // May a client `fromId` (paired with `fromPaired`, or with nobody) that another instance has
    // checked reach `to`? The relay's rule for two clients of a group, the group being the channel's.
    static bool MayHear(const std::string& fromId, const std::string& fromPaired, const SignalConnection& to);
};

}  // namespace server
