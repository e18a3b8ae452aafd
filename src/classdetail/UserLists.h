#pragma once
// The signed-in user's local copy of their relations, as the detail page and the creator page
// change it once the service has confirmed a toggle. Membership is decided by equal ids only.
// Adding never makes a second entry of the same id, so a toggle confirmed twice (two quick taps)
// leaves one entry and the counts shown beside it move once.

#include <string>
#include <vector>

#include "service/UserBasicInfo.h"
#include "service/Video.h"

namespace classdetail {

class UserLists {
public:
    static bool Contains(const std::vector<service::Video>& list, const service::Text& id);
    static bool Contains(const std::vector<service::UserBasicInfo>& list, const service::Text& id);
    // Appends `video` unless an entry with its id is there; true when the list changed.
    static bool Add(std::vector<service::Video>& list, const service::Video& video);
    static bool Add(std::vector<service::UserBasicInfo>& list, const service::UserBasicInfo& person);
    // Removes every entry with that id; true when the list changed.
    static bool Remove(std::vector<service::Video>& list, const service::Text& id);
    static bool Remove(std::vector<service::UserBasicInfo>& list, const service::Text& id);
};

}  // namespace classdetail
