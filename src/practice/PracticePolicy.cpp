/*
 * Holds the video screen's answers: the selected video's address, empty when no video or address
 * is set, and no title over the picture.
 */
#include "practice/PracticePolicy.h"

#include "practice/DelayCameraScene.h"
#include "service/Store.h"

namespace practice {

std::string_view PracticePolicy::ScreenName() const { return DelayCameraSceneName; }

std::string PracticePolicy::MediaUrl() const {
    const auto& video = service::Store::SelecetedVideo;
    return video && video->Url ? *video->Url : std::string();
}

std::string PracticePolicy::MediaTitle(const std::string&) const { return {}; }

}  // namespace practice
