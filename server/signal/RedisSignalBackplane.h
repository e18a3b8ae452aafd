#pragma once
// The relay's shared state and channels in Redis, for several instances of the service. It
// implements SignalBackplane with plain keys under one prefix:
//   <prefix>instance:<id>        this instance is alive (expires unless its heartbeat renews it)
//   <prefix>group:<group>        hash: "owner" (a guest group's owner), "m:<client id>" (P or T and
//                                the secret's hash); kept for the group memory after the last use
//   <prefix>presence:<group>     hash: client id -> holder, instance, pairing, order, registration
//   <prefix>link:<secret hash>   the pairing link a "Server" shows now (expires with its heartbeat)
//   <prefix>order                the counter that orders registrations across instances
// and one pub/sub channel per group, <prefix>relay:<group>. Claims and compare-and-delete run as
// Lua scripts, so two instances racing for one id or one guest group cannot both win. It does not
// implement Redis Cluster (the scripts touch a group's two keys, which a cluster would need in one
// hash slot) or TLS.

#include <memory>
#include <string>

#include "server/RedisAddress.h"
#include "server/signal/RedisConnection.h"
#include "server/signal/RedisSubscriber.h"
#include "server/signal/SignalBackplane.h"

namespace server {

class RedisSignalBackplane final : public SignalBackplane {
public:
    struct Settings {
        RedisAddress Address;
        std::string Prefix = "stepback:";
        // How long presence and links last without a heartbeat; the heartbeat comes at a third of it.
        int PresenceSeconds = 6;
        // How long a group keeps its owner and ids after its last use.
        int GroupMemorySeconds = 24 * 60 * 60;
    };

    explicit RedisSignalBackplane(Settings settings);
    ~RedisSignalBackplane() override;

    const std::string& Instance() const override { return _instance; }
    Outcome<Done> Start(std::function<void(SignalEnvelope)> deliver) override;
    Outcome<Group> LoadGroup(const std::string& groupKey) override;
    Outcome<Claim> ClaimOwner(const std::string& groupKey, const std::string& id, const std::string& secretHash) override;
    Outcome<Claim> ClaimMember(const std::string& groupKey, const std::string& id, const Member& member, bool replace,
                               int maxIds) override;
    Outcome<uint64_t> Hold(const std::string& groupKey, const Presence& presence) override;
    Outcome<bool> Release(const std::string& groupKey, const std::string& id, const std::string& holder) override;
    Outcome<std::vector<Presence>> Present(const std::string& groupKey) override;
    Outcome<Done> Publish(const std::string& groupKey, const SignalEnvelope& envelope) override;
    bool Subscribe(const std::string& groupKey) override;
    void Unsubscribe(const std::string& groupKey) override;
    Outcome<Done> OfferLink(const std::string& linkHash, const Link& link) override;
    void WithdrawLink(const std::string& linkHash, const std::string& holder) override;
    Outcome<std::optional<Link>> FindLink(const std::string& linkHash) override;
    void Heartbeat(const std::vector<std::string>& groupKeys, const std::vector<std::string>& linkHashes) override;

private:
    std::string GroupKey(const std::string& group) const { return _settings.Prefix + "group:" + group; }
    std::string PresenceKey(const std::string& group) const { return _settings.Prefix + "presence:" + group; }
    std::string ChannelOf(const std::string& group) const { return _settings.Prefix + "relay:" + group; }
    std::string InstanceKey(const std::string& instance) const { return _settings.Prefix + "instance:" + instance; }
    std::string LinkKey(const std::string& hash) const { return _settings.Prefix + "link:" + hash; }

    Settings _settings;
    std::string _instance;
    RedisConnection _commands;
    std::unique_ptr<RedisSubscriber> _subscriber;
};

}  // namespace server
