#include "music/SelectAudioController.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "engine/App.h"
#include "engine/Bind.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "music/MusicNames.h"
#include "music/SimpleItem.h"
#include "platform/bridges/ScreenRotation.h"
#include "service/AppServices.h"
#include "service/DateTime.h"
#include "service/Store.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "ui/ListFromTemplate.h"

namespace music {

namespace Names = shell::ScreenNames;

namespace {

bool SignedIn() {
    const std::shared_ptr<service::User> user = service::Store::GetUser();
    return user && user->Id && !user->Id->empty();
}

bool InLibrary(const service::AppData& data, const std::string& path) {
    for (const service::LocalMp3& mp3 : data.LocalMp3)
        if (mp3.Path && *mp3.Path == path) return true;
    return false;
}

// The text after the path's last "/" (the whole path when it has none).
std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds `mp3` to the library and saves it. The record is changed on a copy, so that a failed
// write (logged by the Store) leaves the library in memory as it is on disk.
void Append(service::LocalMp3 mp3) {
    auto updated = std::make_shared<service::AppData>(*service::Store::GetAppData());
    updated->LocalMp3.push_back(std::move(mp3));
    (void)service::Store::UpdateAppData(std::move(updated));
}

}  // namespace

std::string SelectAudioController::SampleLocalPath(const std::string& sampleUrl) {
    std::string name = service::WebRequestHelper::ImageCacheFileName(sampleUrl);
    constexpr std::string_view scheme = "https:";
    if (name.compare(0, scheme.size(), scheme) == 0) name.erase(0, scheme.size());
    if (name.empty()) return {};
    // The picture cache's folder, "Documents".
    return (std::filesystem::path(service::WebRequestHelper::ImageCachePath(sampleUrl)).parent_path() / name).string();
}

void SelectAudioController::Awake() {
    if (engine::App* app = GetApp())
        _loadedListener = app->Scenes().SceneLoaded.AddListener(engine::Bind(this, &SelectAudioController::SceneLoaded));
    if (engine::Node* loading = Loading.Get()) loading->SetActive(true);
    if (service::Store::GetAppData()->LocalMp3.empty()) AddSample();
    else BindData();
}

void SelectAudioController::OnDestroy() {
    if (engine::App* app = GetApp(); app && _loadedListener) app->Scenes().SceneLoaded.RemoveListener(_loadedListener);
    _loadedListener = 0;
    service::Store::RedirectFrom = service::RedirectFrom::Unknown;
}

void SelectAudioController::SceneLoaded(engine::Scene& scene, engine::LoadSceneMode) {
    if (&scene != GetNode().GetScene()) _opening = false;
}

void SelectAudioController::AddSample() {
    const std::string url = service::Store::AppSettings().SampleMusicUrl();
    const std::string path = SampleLocalPath(url);
    if (path.empty()) {
        engine::Log::Error("SelectAudio: the sample music address \"" + url + "\" gives no file name");
        return;
    }
    // A file kept from an earlier run calls back at once; a failed download never calls back, so
    // the loading overlay stays for this visit and the next visit tries again. The task is this
    // screen's: closing the screen stops it.
    RunTask(service::WebRequestHelper::DownloadImageIfNotExist(
        url, path, engine::Bind(this, &SelectAudioController::SampleReady, path)));
}

void SelectAudioController::SampleReady(std::string path) {
    // The same file twice (a second callback for it) would list the sample twice.
    if (!InLibrary(*service::Store::GetAppData(), path))
        Append(service::LocalMp3{path, std::string(MusicTexts::SampleName), service::DateTime::LocalNow()});
    BindData();
}

void SelectAudioController::BindData() {
    if (engine::Node* loading = Loading.Get()) loading->SetActive(false);
    engine::Node* container = Container.Get();
    engine::Node* rowTemplate = ItemTemplate.Get();
    if (!container || !rowTemplate) return;
    ui::ListFromTemplate list(*container, *rowTemplate);
    const std::vector<service::LocalMp3> library = service::Store::GetAppData()->LocalMp3;
    list.Fill<service::LocalMp3>(
        library,
        [this](engine::Node& row, const service::LocalMp3& mp3, std::size_t) {
            if (auto* item = row.GetComponent<SimpleItem>())
                item->Init(mp3, mp3.Name.value_or(""), engine::Bind(this, &SelectAudioController::Choose));
        },
        MusicNames::Item);
}

std::size_t SelectAudioController::RowCount() const {
    const engine::Node* container = Container.Get();
    return container ? container->ChildCount() : 0;
}

void SelectAudioController::Choose(const std::any& item) {
    const auto* mp3 = std::any_cast<service::LocalMp3>(&item);
    if (!mp3 || !mp3->Path) return;
    shell::ClickSound::Play();
    // A second tap before the first screen showed would open it twice.
    if (_opening || shell::Screens::IsOpen(Names::DelayCameraAudio)) return;
    // No selected video tells the practice screens to use music; the music screen plays the
    // default video's address.
    service::Store::SelecetedVideo = nullptr;
    if (!service::Store::DefaultVideo)
        service::Store::DefaultVideo =
            std::make_shared<service::Video>(service::Store::MakeDefaultVideo(service::Store::AppSettings()));
    service::Store::DefaultVideo->Url = *mp3->Path;
    service::Store::RedirectFrom = service::RedirectFrom::ClassDetail;
    _opening = true;
    if (!SignedIn()) {
        shell::Screens::Open(Names::Login);
        return;
    }
    platform::ScreenRotation::AllowFreeRotation();
    if (!shell::Screens::OpenAsync(Names::DelayCameraAudio)) _opening = false;
}

void SelectAudioController::PickAudio() {
    shell::ClickSound::Play();
    if (!SignedIn()) {
        shell::Screens::Open(Names::Login);
        return;
    }
    const service::AppServices* services = service::AppServices::Current();
    if (!services || !services->PickFromGallery) {
        engine::Log::Warning("SelectAudio: this run has no gallery to pick music from");
        return;
    }
    // The answer may come after this screen closed; it is then dropped.
    services->PickFromGallery("", "audio/*", engine::Bind(this, &SelectAudioController::Picked));
}

void SelectAudioController::Picked(std::optional<std::string> path) {
    if (!path || path->empty()) return;
    if (InLibrary(*service::Store::GetAppData(), *path)) return;
    Append(service::LocalMp3{*path, FileNameOf(*path), service::DateTime::LocalNow()});
    BindData();
}

void SelectAudioController::Back() {
    shell::ClickSound::Play();
    shell::Screens::Close(Names::SelectAudio);
}

}  // namespace music
