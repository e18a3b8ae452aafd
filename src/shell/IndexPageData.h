#pragma once
// The sample workouts the start page carries with it: the featured plan (A), the level-grouped
// cards (B and C for beginners, D and E for medium, separate copies of C and E for advanced) and
// the row of further cards (B to E). Media addresses point at the sample file host of the
// settings: <files>/<stem>.jpeg and <files>/<stem>.mp4.

#include <string>
#include <vector>

#include "service/Video.h"

namespace shell {

class IndexPageData {
public:
    service::Video Plan;
    std::vector<service::Video> CategoryVideos;
    std::vector<service::Video> Othres;

    std::vector<service::Video> BeginnerVideos() const { return OfLevel(service::Difficulty::Beginner); }
    std::vector<service::Video> MediumVideos() const { return OfLevel(service::Difficulty::Medium); }
    std::vector<service::Video> AdvanceVideos() const { return OfLevel(service::Difficulty::Advance); }

    // Fresh records on every call, addressed on the configured sample file host.
    static IndexPageData Get();
    // The same with an explicit sample folder address ending in "/".
    static IndexPageData Get(const std::string& sampleFilesUrl);

private:
    std::vector<service::Video> OfLevel(service::Difficulty level) const;
};

}  // namespace shell
