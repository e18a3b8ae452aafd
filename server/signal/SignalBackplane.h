#pragma once
// What the signalling relay shares with the other instances of the service when several run
// behind a load balancer: the groups' owners and their members' secret hashes, who is connected
// where (presence, which ends with an instance that stops beating), the pairing links shown now,
// and a channel per group over which the instances pass registrations, closes and messages on.
// Without one (the default) the relay keeps all of it in its own memory, which is all a single
// instance needs. Everything but the delivery handler is called on the pairing listener's thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/Outcome.h"
#include "server/signal/SignalEnvelope.h"

namespace server {

class SignalBackplane {
public:
    struct Member {
        bool Paired = false;
        std::string SecretHash;
    };
    struct Group {
        std::string OwnerId;
        std::map<std::string, Member> Members;
    };
    // One registered connection somewhere.
    struct Presence {
        std::string Id;
        // The connection that holds the id, unique across instances.
        std::string Holder;
        std::string Instance;
        std::string PairedWith;
        // The registration as others see it (a ClientInfo message).
        std::string Info;
        uint64_t Order = 0;
        // Whether its instance is still beating.
        bool Live = true;
    };
    // A pairing link a "Server" shows now.
    struct Link {
        bool Guest = false;
        std::string UserId;
        std::string ClientId;
        std::string Holder;
    };
    enum class Claim { Claimed, Taken, Full };

    virtual ~SignalBackplane() = default;

    // This instance's id, random per start.
    virtual const std::string& Instance() const = 0;
    // Connects and starts listening; `deliver` gets what other instances publish on the channels
    // subscribed to, on a thread of the backplane's own.
    virtual Outcome<Done> Start(std::function<void(SignalEnvelope)> deliver) = 0;

    virtual Outcome<Group> LoadGroup(const std::string& groupKey) = 0;
    // Makes `id` the owner of a guest group nobody owns yet; Taken when someone else is.
    virtual Outcome<Claim> ClaimOwner(const std::string& groupKey, const std::string& id, const std::string& secretHash) = 0;
    // Records `id` in the group: when new, or in any case with `replace`. Full when the group has
    // `maxIds` ids and none that nobody holds can be forgotten.
    virtual Outcome<Claim> ClaimMember(const std::string& groupKey, const std::string& id, const Member& member,
                                       bool replace, int maxIds) = 0;

    // `presence` holds its id from now on; answers its place in the order of registrations.
    virtual Outcome<uint64_t> Hold(const std::string& groupKey, const Presence& presence) = 0;
    // Its holder's connection has gone; false when another connection holds the id by now.
    virtual Outcome<bool> Release(const std::string& groupKey, const std::string& id, const std::string& holder) = 0;
    // The group's registered connections, in the order they registered.
    virtual Outcome<std::vector<Presence>> Present(const std::string& groupKey) = 0;

    virtual Outcome<Done> Publish(const std::string& groupKey, const SignalEnvelope& envelope) = 0;
    // Waits until Redis has confirmed the subscription; false when it did not in time.
    virtual bool Subscribe(const std::string& groupKey) = 0;
    virtual void Unsubscribe(const std::string& groupKey) = 0;

    // `linkHash` is the SHA-256 of the link's secret: the secret itself goes nowhere.
    virtual Outcome<Done> OfferLink(const std::string& linkHash, const Link& link) = 0;
    virtual void WithdrawLink(const std::string& linkHash, const std::string& holder) = 0;
    virtual Outcome<std::optional<Link>> FindLink(const std::string& linkHash) = 0;

    // Says this instance is alive and keeps the records of its groups and links from expiring.
    virtual void Heartbeat(const std::vector<std::string>& groupKeys, const std::vector<std::string>& linkHashes) = 0;
};

}  // namespace server
