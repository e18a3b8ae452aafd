/*
 * Keeps groups and their member records in bounded maps, making room by dropping the longest
 * unused entry that no connection holds. Open gives a group, Add a record in it, Hold ties a
 * connection to that record and Release unties it. Group::Live counts the held records, and both
 * eviction and ForgetIdle rely on it.
 */
#include "server/signal/SignalGroups.h"

#include <iterator>

namespace server {

SignalGroups::SignalGroups(std::size_t maxGroups, std::size_t maxIdsPerGroup, Clock::duration memory)
    : _maxGroups(maxGroups), _maxIdsPerGroup(maxIdsPerGroup), _memory(memory) {}

std::string SignalGroups::Key(bool guest, const std::string& userId) {
    // An account's id and a guest's never meet: a guest id that happens to be an account's gets
    // nothing of that account.
    return (guest ? "guest:" : "account:") + userId;
}

SignalGroups::Group* SignalGroups::Find(bool guest, const std::string& userId) {
    auto it = _groups.find(Key(guest, userId));
    return it == _groups.end() ? nullptr : &it->second;
}

SignalGroups::Group* SignalGroups::Open(bool guest, const std::string& userId, Clock::time_point now) {
    if (Group* known = Find(guest, userId)) return known;
    if (_groups.size() >= _maxGroups) {
        // The group that has been empty longest makes room; groups with live members stay.
        auto oldest = _groups.end();
        for (auto it = _groups.begin(); it != _groups.end(); ++it)
            if (it->second.Live == 0 && (oldest == _groups.end() || it->second.EmptySince < oldest->second.EmptySince))
                oldest = it;
        if (oldest == _groups.end()) return nullptr;
        _groups.erase(oldest);
    }
    Group& group = _groups[Key(guest, userId)];
    group.Guest = guest;
    group.UserId = userId;
    // A new group counts as empty from now on; with the default time it would look like the oldest
    // and be the first to go.
    group.EmptySince = now;
    return &group;
}

SignalGroups::Member* SignalGroups::Add(Group& group, const std::string& id, Clock::time_point now) {
    if (auto it = group.Members.find(id); it != group.Members.end()) return &it->second;
    if (group.Members.size() >= _maxIdsPerGroup) {
        auto oldest = group.Members.end();
        for (auto it = group.Members.begin(); it != group.Members.end(); ++it) {
            // The owner's record is what keeps a guest group its owner's.
            if (it->second.Live || it->first == group.OwnerId) continue;
            if (oldest == group.Members.end() || it->second.LastSeen < oldest->second.LastSeen) oldest = it;
        }
        if (oldest == group.Members.end()) return nullptr;
        // Pointers to the forgotten record end here; those to other members stay valid, as the map
        // is node-based.
        group.Members.erase(oldest);
    }
    Member& member = group.Members[id];
    member.LastSeen = now;
    return &member;
}

SignalConnection* SignalGroups::Hold(Group& group, Member& member, SignalConnection& connection) {
    SignalConnection* previous = member.Live == &connection ? nullptr : member.Live;
    // The count rises only when a free record becomes held. If B replaces A, it stays 1, and A's
    // later Release finds B as the holder and changes nothing.
    if (!member.Live) ++group.Live;
    member.Live = &connection;
    return previous;
}

bool SignalGroups::Release(Group& group, const std::string& id, const SignalConnection& connection, Clock::time_point now) {
    auto it = group.Members.find(id);
    if (it == group.Members.end() || it->second.Live != &connection) return false;
    it->second.Live = nullptr;
    it->second.LastSeen = now;
    // The memory time starts when the last held record is freed, not at each release.
    if (--group.Live == 0) group.EmptySince = now;
    return true;
}

void SignalGroups::ForgetIdle(Clock::time_point now) {
    for (auto it = _groups.begin(); it != _groups.end();)
        it = it->second.Live == 0 && now - it->second.EmptySince > _memory ? _groups.erase(it) : std::next(it);
}

}  // namespace server
