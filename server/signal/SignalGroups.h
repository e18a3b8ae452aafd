#pragma once
// The groups of the signalling relay and the client ids registered in each. An account's group is
// joined with its user's access token. A guest group (the random user id of a device that is not
// signed in) belongs to the "Server" registration that opened it, which proves itself on later
// registrations with its client secret. Cameras join either kind through the pairing link of a
// device in it. Client ids are a group's own: the same id in two groups names two clients. A group
// remembers its ids, and the hashes of their secrets, for a while after its last connection has
// gone, so that nobody takes them in the meantime. Bounded in groups and in ids per group.
// Pairing listener's thread only.

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace server {

struct SignalConnection;

class SignalGroups {
public:
    using Clock = std::chrono::steady_clock;

    struct Member {
        // The connection that holds the id now, or null. Not owned (the relay owns connections).
        SignalConnection* Live = nullptr;
        // SHA-256 hex of the client secret with which a guest group's owner or a paired camera
        // registers the id again; empty for the ids an access token registered.
        std::string SecretHash;
        // Came through a pairing link: a camera that talks to its link's client only.
        bool Paired = false;
        Clock::time_point LastSeen{};
    };
    struct Group {
        bool Guest = false;
        std::string UserId;
        // A guest group's owner: the client id of the "Server" that opened it.
        std::string OwnerId;
        std::map<std::string, Member> Members;
        // How many of the members are held by a live connection.
        int Live = 0;
        Clock::time_point EmptySince{};
    };

    SignalGroups(std::size_t maxGroups, std::size_t maxIdsPerGroup, Clock::duration memory);

    Group* Find(bool guest, const std::string& userId);
    // The group, opened when new; null when as many groups as allowed all have live members.
    Group* Open(bool guest, const std::string& userId, Clock::time_point now);
    // The record of `id` in `group`, made when new; null when the group has as many ids as allowed
    // and none can be forgotten (all are held, or only the owner's is free).
    Member* Add(Group& group, const std::string& id, Clock::time_point now);
    // `connection` holds `member` from now on; returns the connection that held it before (which
    // the caller closes), or null.
    SignalConnection* Hold(Group& group, Member& member, SignalConnection& connection);
    // The connection that held `id` in `group` has gone; false when it was no longer the holder.
    bool Release(Group& group, const std::string& id, const SignalConnection& connection, Clock::time_point now);
    // Forgets the groups that have had no live member for longer than the memory time.
    void ForgetIdle(Clock::time_point now);
    std::size_t Size() const { return _groups.size(); }
    // The name of a group, the same on every instance.
    static std::string Key(bool guest, const std::string& userId);

private:

    std::size_t _maxGroups;
    std::size_t _maxIdsPerGroup;
    Clock::duration _memory;
    // Node-based: a Group* stays valid until its group is forgotten, which needs it to be empty.
    std::map<std::string, Group> _groups;
};

}  // namespace server
