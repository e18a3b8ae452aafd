/*
 * Shares the relay's state between service instances through Redis: group members, presence, links
 * and messages. Changes go over one blocking command connection, and those that must check before
 * they write are Lua scripts, which Redis runs as one step. Messages from other instances come in
 * through a separate subscriber on its own thread. A presence entry names its instance and counts
 * as live only while that instance's expiring key exists, so Heartbeat has to run more often than
 * PresenceSeconds. Start creates the subscriber, and Subscribe returns false until then.
 */
#include "server/signal/RedisSignalBackplane.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "engine/Log.h"
#include "server/signal/SignalFields.h"
#include "service/Uuid.h"

namespace server {

namespace {

// KEYS[1] the group, ARGV: owner id, its member record, the group memory in seconds.
constexpr const char* ClaimOwnerScript = R"lua(
if redis.call('HSETNX', KEYS[1], 'owner', ARGV[1]) == 0 then return 0 end
redis.call('HSET', KEYS[1], 'm:' .. ARGV[1], ARGV[2])
redis.call('EXPIRE', KEYS[1], ARGV[3])
return 1
)lua";

// KEYS[1] the group, KEYS[2] its presence; ARGV: id, record, replace ("1"), most ids, memory.
// A full group forgets an id that nobody holds now and that is not its owner's.
constexpr const char* ClaimMemberScript = R"lua(
local field = 'm:' .. ARGV[1]
local exists = redis.call('HEXISTS', KEYS[1], field) == 1
if exists and ARGV[3] ~= '1' then return 0 end
if not exists then
  local owner = redis.call('HGET', KEYS[1], 'owner')
  local count = redis.call('HLEN', KEYS[1])
  if owner then count = count - 1 end
  if count >= tonumber(ARGV[4]) then
    local freed = false
    for _, f in ipairs(redis.call('HKEYS', KEYS[1])) do
      if string.sub(f, 1, 2) == 'm:' then
        local id = string.sub(f, 3)
        if id ~= owner and redis.call('HEXISTS', KEYS[2], id) == 0 then
          redis.call('HDEL', KEYS[1], f)
          freed = true
          break
        end
      end
    end
    if not freed then return -1 end
  end
end
redis.call('HSET', KEYS[1], field, ARGV[2])
redis.call('EXPIRE', KEYS[1], ARGV[5])
return 1
)lua";

// KEYS[1] a hash; ARGV: field, holder. Deletes the field while its value is the holder's.
constexpr const char* ReleaseScript = R"lua(
local v = redis.call('HGET', KEYS[1], ARGV[1])
if v and string.sub(v, 1, #ARGV[2] + 1) == ARGV[2] .. '\n' then
  redis.call('HDEL', KEYS[1], ARGV[1])
  return 1
end
return 0
)lua";

// KEYS[1] a link; ARGV: holder. Deletes the link while it is the holder's.
constexpr const char* WithdrawScript = R"lua(
local v = redis.call('GET', KEYS[1])
if v and string.sub(v, 1, #ARGV[1] + 1) == ARGV[1] .. '\n' then return redis.call('DEL', KEYS[1]) end
return 0
)lua";

// What a value holds after its "holder\n" head.
std::optional<std::string> AfterHolder(const std::string& value, std::string* holder) {
    // The first newline splits the value, so a holder must not contain one, while the rest may.
    // "h1\nabc" gives holder "h1" and returns "abc"; without a newline `holder` stays untouched.
    const auto newline = value.find('\n');
    if (newline == std::string::npos) return std::nullopt;
    if (holder) *holder = value.substr(0, newline);
    return value.substr(newline + 1);
}

// The claim scripts answer 1 for Claimed, 0 for Taken and -1 for Full; ClaimOwnerScript has no -1.
Outcome<SignalBackplane::Claim> ClaimFrom(Outcome<RedisReply> reply) {
    if (!reply.Ok()) return reply.Failure();
    if (reply.Value().Integer == 1) return SignalBackplane::Claim::Claimed;
    return reply.Value().Integer < 0 ? SignalBackplane::Claim::Full : SignalBackplane::Claim::Taken;
}

}  // namespace

// Each object gets a fresh instance id, so a restarted service does not make its earlier run's
// presence entries live again. No connection is opened here; the first command does that.
RedisSignalBackplane::RedisSignalBackplane(Settings settings)
    : _settings(std::move(settings)), _instance(service::NewUuid()), _commands(_settings.Address) {}

// A failed DEL is ignored because the key expires by itself. Presence entries left in the hashes
// are reported as not live once the key is gone.
RedisSignalBackplane::~RedisSignalBackplane() {
    // The subscription's thread stops first: nothing is delivered from here on.
    _subscriber.reset();
    // A stopping instance's clients are gone at once rather than after the expiry.
    auto gone = _commands.Command({"DEL", InstanceKey(_instance)});
    (void)gone;
}

// `deliver` runs on the subscriber's thread, so it must guard whatever it shares with other
// threads. The handler captures copies and does not touch this object.
Outcome<Done> RedisSignalBackplane::Start(std::function<void(SignalEnvelope)> deliver) {
    // The handler's check counts on a channel name being this prefix followed by the group key.
    const std::string prefix = ChannelOf("");
    _subscriber = std::make_unique<RedisSubscriber>(
        _settings.Address,
        // On the subscriber's thread: only what decodes and names its own channel's group goes on.
        [deliver = std::move(deliver), prefix, me = _instance](const std::string& channel, const std::string& payload) {
            auto envelope = SignalEnvelope::Decode(payload);
            if (!envelope) {
                engine::Log::Warning("relay: a message on " + channel + " that is not the relay's was dropped");
                return;
            }
            // Redis hands a publication to every subscriber of the channel, the sending instance
            // included; that copy is dropped here.
            if (envelope->Instance == me) return;
            // Guest "u1" gives "guest:u1", account "u1" gives "account:u1". Group keys passed to
            // Publish must have this form, or the receivers drop the message.
            const std::string group = (envelope->Guest ? "guest:" : "account:") + envelope->UserId;
            if (channel != prefix + group) {
                engine::Log::Warning("relay: a message on " + channel + " for another group was dropped");
                return;
            }
            deliver(std::move(*envelope));
        });
    // The subscription's result is kept until the instance key is written; if both fail, the key's
    // failure is the one returned.
    auto subscribed = _subscriber->Start();
    // Redis refuses an expiry of 0, hence at least one second.
    auto alive = _commands.Command(
        {"SET", InstanceKey(_instance), "1", "EX", std::to_string(std::max(1, _settings.PresenceSeconds))});
    if (!alive.Ok()) return alive.Failure();
    return subscribed;
}

// A group that Redis does not know comes back as an empty array, and so as an empty Group rather
// than a failure.
Outcome<SignalBackplane::Group> RedisSignalBackplane::LoadGroup(const std::string& groupKey) {
    auto reply = _commands.Command({"HGETALL", GroupKey(groupKey)});
    if (!reply.Ok()) return reply.Failure();
    Group group;
    const auto& elements = reply.Value().Elements;
    // HGETALL answers with field and value in turn, so the loop steps by two.
    for (size_t i = 0; i + 1 < elements.size(); i += 2) {
        const std::string& field = elements[i].Text;
        const std::string& value = elements[i + 1].Text;
        if (field == "owner") {
            group.OwnerId = value;
        } else if (field.rfind("m:", 0) == 0 && !value.empty()) {
            // The first character is the pairing flag and the rest the hash: field "m:cam1" with
            // "Pabc" becomes member "cam1", paired, with SecretHash "abc". Empty values were
            // skipped above because front() needs a character.
            Member member;
            member.Paired = value.front() == 'P';
            member.SecretHash = value.substr(1);
            group.Members[field.substr(2)] = std::move(member);
        }
    }
    return group;
}

// The first claim wins; a later one is Taken even with the same id. A successful claim also
// records the owner as an unpaired member ("T").
Outcome<SignalBackplane::Claim> RedisSignalBackplane::ClaimOwner(const std::string& groupKey, const std::string& id,
                                                                 const std::string& secretHash) {
    // The "1" tells EVAL how many of the arguments after it are KEYS; the others become ARGV.
    return ClaimFrom(_commands.Command({"EVAL", ClaimOwnerScript, "1", GroupKey(groupKey), id, "T" + secretHash,
                                        std::to_string(_settings.GroupMemorySeconds)}));
}

// A known id is Taken unless `replace` is set, and replacing it ignores the limit. The owner field
// is not counted: with maxIds 8, an owned group of 9 fields has 8 members, so a new id gets in
// only if the script can forget an absent one, and is Full otherwise.
Outcome<SignalBackplane::Claim> RedisSignalBackplane::ClaimMember(const std::string& groupKey, const std::string& id,
                                                                  const Member& member, bool replace, int maxIds) {
    return ClaimFrom(_commands.Command({"EVAL", ClaimMemberScript, "2", GroupKey(groupKey), PresenceKey(groupKey), id,
                                        (member.Paired ? "P" : "T") + member.SecretHash, replace ? "1" : "0",
                                        std::to_string(maxIds), std::to_string(_settings.GroupMemorySeconds)}));
}

Outcome<uint64_t> RedisSignalBackplane::Hold(const std::string& groupKey, const Presence& presence) {
    // INCR is atomic across instances, so no two holds share a place, and holding an id again
    // moves it to the end.
    auto order = _commands.Command({"INCR", _settings.Prefix + "order"});
    if (!order.Ok()) return order.Failure();
    const auto place = static_cast<uint64_t>(order.Value().Integer);
    // The holder stands in front, outside the packed fields, so that ReleaseScript can compare it
    // without unpacking.
    const std::string value =
        presence.Holder + "\n" + SignalFields::Pack({_instance, presence.PairedWith, std::to_string(place), presence.Info});
    // HSET replaces an earlier hold of the same id, so the latest holder wins.
    if (auto set = _commands.Command({"HSET", PresenceKey(groupKey), presence.Id, value}); !set.Ok()) return set.Failure();
    // The expiry belongs to the whole hash, so each hold prolongs the presence of the entire
    // group.
    if (auto kept = _commands.Command({"EXPIRE", PresenceKey(groupKey), std::to_string(_settings.GroupMemorySeconds)});
        !kept.Ok())
        return kept.Failure();
    return place;
}

// False means that the entry is gone or has a newer holder. If "h2" took over the id before "h1"
// releases it, the script finds "h2\n" and leaves the entry alone.
Outcome<bool> RedisSignalBackplane::Release(const std::string& groupKey, const std::string& id, const std::string& holder) {
    auto reply = _commands.Command({"EVAL", ReleaseScript, "1", PresenceKey(groupKey), id, holder});
    if (!reply.Ok()) return reply.Failure();
    return reply.Value().Integer == 1;
}

// Entries of stopped instances are returned too, with Live false; only entries that cannot be
// unpacked are left out.
Outcome<std::vector<SignalBackplane::Presence>> RedisSignalBackplane::Present(const std::string& groupKey) {
    auto reply = _commands.Command({"HGETALL", PresenceKey(groupKey)});
    if (!reply.Ok()) return reply.Failure();
    std::vector<Presence> present;
    std::set<std::string> instances;
    const auto& elements = reply.Value().Elements;
    for (size_t i = 0; i + 1 < elements.size(); i += 2) {
        Presence presence;
        presence.Id = elements[i].Text;
        auto rest = AfterHolder(elements[i + 1].Text, &presence.Holder);
        auto fields = rest ? SignalFields::Unpack(*rest, 4) : std::nullopt;
        if (!fields) continue;
        presence.Instance = (*fields)[0];
        presence.PairedWith = (*fields)[1];
        const std::string& order = (*fields)[2];
        std::from_chars(order.data(), order.data() + order.size(), presence.Order);
        presence.Info = std::move((*fields)[3]);
        // A set, so that an instance holding many entries is asked about once.
        instances.insert(presence.Instance);
        present.push_back(std::move(presence));
    }
    // Which of their instances still beat: one question for all of them.
    if (!instances.empty()) {
        // MGET needs at least one key, hence the check for an empty set.
        std::vector<std::string> question{"MGET"};
        for (const auto& instance : instances) question.push_back(InstanceKey(instance));
        auto alive = _commands.Command(question);
        if (!alive.Ok()) return alive.Failure();
        std::set<std::string> live;
        size_t index = 0;
        for (const auto& instance : instances) {
            // MGET answers in the order of its keys, with nil for a missing one. The set iterates
            // in the same order both times, so `index` matches each answer to its instance.
            if (index < alive.Value().Elements.size() && !alive.Value().Elements[index].IsNil()) live.insert(instance);
            ++index;
        }
        for (auto& presence : present) presence.Live = live.count(presence.Instance) > 0;
    }
    // A hash has no dependable order; the places from Hold put the earliest first.
    std::sort(present.begin(), present.end(), [](const Presence& a, const Presence& b) { return a.Order < b.Order; });
    return present;
}

// Success means only that Redis took the message. It is not stored, so an instance that is not
// subscribed at that moment misses it.
Outcome<Done> RedisSignalBackplane::Publish(const std::string& groupKey, const SignalEnvelope& envelope) {
    auto reply = _commands.Command({"PUBLISH", ChannelOf(groupKey), envelope.Encode()});
    if (!reply.Ok()) return reply.Failure();
    return Done{};
}

bool RedisSignalBackplane::Subscribe(const std::string& groupKey) {
    return _subscriber && _subscriber->Subscribe(ChannelOf(groupKey));
}

void RedisSignalBackplane::Unsubscribe(const std::string& groupKey) {
    if (_subscriber) _subscriber->Unsubscribe(ChannelOf(groupKey));
}

// The link lasts PresenceSeconds unless Heartbeat renews it; a second offer under the same hash
// replaces the first.
Outcome<Done> RedisSignalBackplane::OfferLink(const std::string& linkHash, const Link& link) {
    const std::string value = link.Holder + "\n" + SignalFields::Pack({link.Guest ? "g" : "a", link.UserId, link.ClientId});
    auto reply = _commands.Command(
        {"SET", LinkKey(linkHash), value, "EX", std::to_string(std::max(1, _settings.PresenceSeconds))});
    if (!reply.Ok()) return reply.Failure();
    return Done{};
}

// The script compares the holder and deletes in one step, so a link that another holder has since
// offered stays.
void RedisSignalBackplane::WithdrawLink(const std::string& linkHash, const std::string& holder) {
    auto reply = _commands.Command({"EVAL", WithdrawScript, "1", LinkKey(linkHash), holder});
    // A link that stays behind expires with the heartbeat it no longer gets.
    if (!reply.Ok()) engine::Log::Warning("relay: " + reply.Failure().Message);
}

// A failure means that Redis could not be asked; a link that is absent, expired or unreadable is
// an empty optional.
Outcome<std::optional<SignalBackplane::Link>> RedisSignalBackplane::FindLink(const std::string& linkHash) {
    auto reply = _commands.Command({"GET", LinkKey(linkHash)});
    if (!reply.Ok()) return reply.Failure();
    if (reply.Value().IsNil()) return std::optional<Link>();
    Link link;
    auto rest = AfterHolder(reply.Value().Text, &link.Holder);
    auto fields = rest ? SignalFields::Unpack(*rest, 3) : std::nullopt;
    if (!fields) return std::optional<Link>();
    link.Guest = (*fields)[0] == "g";
    link.UserId = (*fields)[1];
    link.ClientId = (*fields)[2];
    return std::optional<Link>(std::move(link));
}

// The caller passes the groups and links it still serves; those left out run towards their expiry.
void RedisSignalBackplane::Heartbeat(const std::vector<std::string>& groupKeys, const std::vector<std::string>& linkHashes) {
    const std::string presence = std::to_string(std::max(1, _settings.PresenceSeconds));
    const std::string memory = std::to_string(_settings.GroupMemorySeconds);
    auto alive = _commands.Command({"SET", InstanceKey(_instance), "1", "EX", presence});
    // Giving up here keeps an outage short: with the default timeout of 2 s, 50 groups would mean
    // 100 more commands, each able to wait that long.
    if (!alive.Ok()) {
        engine::Log::Warning("relay: the heartbeat did not reach Redis: " + alive.Failure().Message);
        return;
    }
    // EXPIRE does nothing to a missing key, so this prolongs groups but does not bring back one
    // that has expired.
    for (const auto& group : groupKeys) {
        (void)_commands.Command({"EXPIRE", GroupKey(group), memory});
        (void)_commands.Command({"EXPIRE", PresenceKey(group), memory});
    }
    // Links get the short presence time, not the group memory, so they vanish soon after their
    // instance stops.
    for (const auto& hash : linkHashes) (void)_commands.Command({"EXPIRE", LinkKey(hash), presence});
}

}  // namespace server
