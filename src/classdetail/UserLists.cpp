/*
 * Looks up, appends and removes entries in the caller's own vectors of videos or people. The
 * public overloads share two file-local templates that compare entries by service::SameId alone,
 * so the other fields of an entry never decide anything. Each call scans the list it is given, and
 * nothing is kept between calls.
 */
#include "classdetail/UserLists.h"

#include <algorithm>

namespace classdetail {

namespace {

template <class T>
bool ContainsId(const std::vector<T>& list, const service::Text& id) {
    return std::any_of(list.begin(), list.end(), [&](const T& entry) { return service::SameId(entry.Id, id); });
}

template <class T>
bool RemoveId(std::vector<T>& list, const service::Text& id) {
    const auto before = list.size();
    // remove_if only moves the kept entries forward, in their order; without the erase the size
    // would stay the same and the result would be false.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const T& entry) { return service::SameId(entry.Id, id); }),
               list.end());
    return list.size() != before;
}

}  // namespace

bool UserLists::Contains(const std::vector<service::Video>& list, const service::Text& id) { return ContainsId(list, id); }

bool UserLists::Contains(const std::vector<service::UserBasicInfo>& list, const service::Text& id) {
    return ContainsId(list, id);
}

bool UserLists::Add(std::vector<service::Video>& list, const service::Video& video) {
    if (ContainsId(list, video.Id)) return false;
    list.push_back(video);
    return true;
}

bool UserLists::Add(std::vector<service::UserBasicInfo>& list, const service::UserBasicInfo& person) {
    if (ContainsId(list, person.Id)) return false;
    list.push_back(person);
    return true;
}

bool UserLists::Remove(std::vector<service::Video>& list, const service::Text& id) { return RemoveId(list, id); }

bool UserLists::Remove(std::vector<service::UserBasicInfo>& list, const service::Text& id) { return RemoveId(list, id); }

}  // namespace classdetail
