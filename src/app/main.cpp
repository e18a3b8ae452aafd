// The `stepback` binary: reads its options and settings, claims its data folder (one app per
// folder), installs the log, registers the screens (the shell's and the demo), starts the local
// service when the settings ask for it and runs the app.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "account/AccountScenes.h"
#include "classdetail/ClassDetailScenes.h"
#include "app/AppOptions.h"
#include "app/Application.h"
#include "app/CameraClient.h"
#include "app/DemoScene.h"
#include "app/LocalService.h"
#include "app/NetworkWiring.h"
#include "app/RemoteWiring.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "library/LibraryScenes.h"
#include "platform/bridges/GalleryPicker.h"
#include "platform/desktop/SpdlogSink.h"
#include "platform/gst/CameraSelection.h"
#include "platform/gst/GstDelayCodec.h"
#include "platform/gst/cover/GstVideoCoverMaker.h"
#include "platform/gst/player/GstVideoPlayer.h"
#include "platform/gst/player/MediaFileProbe.h"
#include "platform/gst/recorder/DesktopMediaGallery.h"
#include "platform/gst/recorder/GstCameraRecorder.h"
#include "platform/gst/recorder/GstScreenRecorder.h"
#include "platform/gst/recorder/RecordingFolder.h"
#include "platform/http/Http.h"
#include "catalogue/CatalogueScenes.h"
#include "community/CommunityScenes.h"
#include "music/MusicScenes.h"
#include "myvideos/MyVideosScenes.h"
#include "practice/DelayCameraScene.h"
#include "puzzle/PuzzleScenes.h"
#include "service/AppServices.h"
#include "service/DataDirectory.h"
#include "service/DataFolderLock.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "shell/AppShell.h"
#include "shell/FileDropOpener.h"

namespace {

void OnSignal(int) { app::RequestStop(); }

// The practice screens' slice of the app's services, with the delay settings they read.
practice::PracticeServices PracticeSlice(const service::AppServices& services) {
    practice::PracticeServices practice;
    practice.Camera = services.Camera;
    practice.Codec = services.Codec;
    practice.DelayBudgetBytes = std::size_t(services.Settings->DelayMemoryBudgetMb()) * 1000 * 1000;
    practice.DelayReplaySeconds = services.Settings->DelayReplayWindowSeconds();
    // Under the manual clock of headless runs each capture step waits for the coder, so the delay
    // shown is exact however fast the frames are stepped.
    practice.WaitForDelayCoding = services.Headless;
    practice.MakePlayer = services.MakePlayer;
    practice.CameraRecorder = services.CameraRecorder;
    practice.ScreenRecorder = services.ScreenRecorder;
    practice.Gallery = services.Gallery;
    return practice;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // `stepback camera ...` runs this computer as a camera client instead of the app.
    if (!arguments.empty() && arguments[0] == "camera")
        return app::CameraClient::Main(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    auto options = app::AppOptions::Parse(arguments);
    if (!options) {
        std::fprintf(stderr, "stepback: %s\n", options.Error().c_str());
        return 2;
    }
    if (options.Value().Help) {
        std::fputs(app::AppOptions::Usage(), stdout);
        return 0;
    }

    service::SettingsSources sources;
    sources.SettingsFile = options.Value().SettingsFile;
    sources.Sets = options.Value().Sets;
    sources.Env = service::Settings::ProcessEnvironment();
    // Which screen opens first is a setting of the build; empty means the app's own first screen.
    service::SettingDefinition startScene;
    startScene.Name = "start_scene";
    startScene.Kind = service::SettingKind::Text;
    startScene.Help = "the scene the app opens first (empty: the app's own first screen)";
    auto definitions = shell::AppShell::SettingDefinitions();
    definitions.push_back(startScene);
    auto settings = service::Settings::Load(sources, definitions);
    if (!settings) {
        std::fprintf(stderr, "stepback: %s\n", settings.Error().c_str());
        return 2;
    }
    if (options.Value().PrintSettings) {
        std::fputs(settings.Value().FormatForPrint().c_str(), stdout);
        return 0;
    }

    engine::Log::SetLevel(settings.Value().LogLevel());
    // The data directory is made owner-only before the log file appears in it.
    const service::DataDirectory data(settings.Value().DataDirectory());
    const std::string logFile = data.PathOf("stepback.log");
    if (auto made = data.Ensure(); !made) {
        std::fprintf(stderr, "stepback: %s\n", made.Error().c_str());
    }
    // One app per data folder, held until the process ends: a second one would overwrite the
    // first one's records and rotate its log under it, so it stops here, before the log opens.
    // `stepback camera` returned above without the lock; it may run beside the app.
    auto folderLock = service::DataFolderLock::Acquire(data);
    if (!folderLock) {
        std::fprintf(stderr,
                     "stepback: cannot start: %s; close that one first, or start this one with another data "
                     "folder (--set data_dir=FOLDER)\n",
                     folderLock.Error().c_str());
        return 1;
    }
    platform::SpdlogSink::Install(logFile);
    engine::Log::Info("Stepback starting; log file " + logFile);
    if (!folderLock.Value().Held())
        engine::Log::Warning(folderLock.Value().Problem() + "; a second app on this data folder would not be refused");

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // Before any screen reads the service's addresses: they carry the ports it really got.
    const auto localService = app::LocalService::StartIfWanted(settings.Value());

    const std::string startSetting = settings.Value().Get("start_scene");
    const shell::AppShell::Options shellOptions{options.Value().Pick, options.Value().SignIn, {}};
    const bool headless = options.Value().Headless;
    // The app's one services object: filled here and by the wiring below, installed for the whole
    // run, handed to the screen registry. Everything it points at outlives the run.
    service::AppServices services;
    services.Settings = &settings.Value();
    services.Headless = headless;
    // The practice screens' camera and delay coder live for the whole run; the screens borrow them.
    auto camera = platform::CreateCamera({settings.Value().Camera(), settings.Value().RearCameras()});
    platform::GstDelayCodec delayCodec;
    services.Camera = camera.get();
    services.Codec = &delayCodec;
    // The reference video's player: silent when headless (no sound device), https checked against
    // the local service's authority. Read at each screen opening: the service sets ca_file when it
    // made its authority.
    services.MakePlayer = [headless, &settings]() -> std::unique_ptr<platform::VideoPlayer> {
        platform::GstVideoPlayer::Options playerOptions;
        playerOptions.Audio = headless ? platform::GstVideoPlayer::AudioOutput::Silent : platform::GstVideoPlayer::AudioOutput::Desktop;
        playerOptions.CaFile = settings.Value().CaFile();
        playerOptions.Name = "reference video";
        return std::make_unique<platform::GstVideoPlayer>(playerOptions);
    };

    // The recorders write into the recordings_dir setting (default the videos folder +
    // "/Stepback"), with the microphone's sound unless headless. The screen recorder reads the
    // drawn frames back only while it records; it is made with the application's frame hook below.
    // The application's frame loop steps both once per frame.
    platform::DesktopMediaGallery mediaGallery;
    platform::GstRecorderOptions recorderOptions;
    recorderOptions.Folder = platform::RecordingFolder::Resolve(settings.Value().Get("recordings_dir"), platform::RecordingFolder::ProcessEnvironment());
    recorderOptions.Audio = headless ? platform::RecorderAudio::None : platform::RecorderAudio::Microphone;
    recorderOptions.Gallery = &mediaGallery;
    platform::GstCameraRecorder cameraRecorder(recorderOptions);
    services.CameraRecorder = &cameraRecorder;
    services.Gallery = &mediaGallery;
    // Covers of videos picked from the gallery, made on the cover maker's own threads.
    platform::GstVideoCoverMaker coverMaker;
    services.CoverMaker = &coverMaker;
    services.PickFromGallery = &platform::GalleryPicker::Pick;

    // Declared before the application so that they outlive every request the screens made; the
    // services are installed until the last of them has gone.
    const service::ScopedAppServices installed(services);
    std::unique_ptr<platform::Http> http;
    std::unique_ptr<app::RemoteWiring> remote;
    std::unique_ptr<platform::GstScreenRecorder> screenRecorder;
    app::Application application(options.Value(), services, [&](engine::App& app, const app::PlatformServices& platformServices) {
        // The demo scene stays available to scripts and tests next to the app's screens.
        app.Scenes().Register(std::string(app::DemoSceneName), app::BuildDemoScene);
        const std::string first = shell::AppShell::Start(app, services, shellOptions);
        screenRecorder = std::make_unique<platform::GstScreenRecorder>(
            recorderOptions, [setListener = platformServices.SetFrameListener](platform::GstScreenRecorder::FrameSink sink) {
                if (!sink) return setListener({});
                setListener([sink](const render::RgbaImage& frame) {
                    sink(frame.Width, frame.Height, frame.Pixels.data(), 0);
                });
            });
        services.ScreenRecorder = screenRecorder.get();
        // Registered after the shell so that the real screens replace its placeholders.
        auto practiceServices = PracticeSlice(services);
        // Saved replay clips go where the recordings go.
        practiceServices.RecordingsFolder = recorderOptions.Folder;
        practice::RegisterScenes(app.Scenes(), practiceServices);
        account::RegisterScenes(app.Scenes());
        puzzle::PuzzleScenes::RegisterScenes(app.Scenes());
        classdetail::RegisterScenes(app.Scenes());
        community::RegisterScenes(app.Scenes());
        catalogue::RegisterScenes(app.Scenes());
        library::RegisterScenes(app.Scenes());
        music::RegisterScenes(app.Scenes());
        myvideos::RegisterScenes(app.Scenes());
        shell::FileDropOpener::Install(app, platform::MediaFileProbe::Probe);
        remote = app::RemoteWiring::Connect(app, services);
        http = app::NetworkWiring::Connect(services);
        return startSetting.empty() ? first : startSetting;
    });
    const int code = application.Run();
    app::NetworkWiring::Disconnect(services);
    services.ScreenRecorder = nullptr;
    services.CameraRecorder = nullptr;
    engine::Log::Info("Stepback exits with code " + std::to_string(code));
    platform::SpdlogSink::Uninstall();
    return code;
}
