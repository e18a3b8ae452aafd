#include "practice/MusicPolicy.h"

#include "practice/DelayCameraScene.h"
#include "service/Store.h"

namespace practice {

std::string_view MusicPolicy::ScreenName() const { return DelayCameraAudioSceneName; }

std::string MusicPolicy::MusicUrl() {
    if (!service::Store::IsConfigured()) return {};
    const auto& settings = service::Store::AppSettings();
    // The music picker writes the picked file into the default video; left as the sample video,
    // nothing was picked and the sample music plays.
    const auto& picked = service::Store::DefaultVideo;
    if (picked && picked->Url && !picked->Url->empty() && *picked->Url != service::Store::MakeDefaultVideo(settings).Url)
        return *picked->Url;
    return settings.SampleMusicUrl();
}

std::string MusicPolicy::MusicTitleOf(const std::string& url) {
    if (service::Store::IsConfigured()) {
        for (const auto& mp3 : service::Store::GetAppData()->LocalMp3)
            if (mp3.Path && *mp3.Path == url && mp3.Name && !mp3.Name->empty()) return *mp3.Name;
    }
    // Else the file's name without its folder, query and extension.
    std::string name = url.substr(0, url.find_first_of("?#"));
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

}  // namespace practice
