#pragma once
// `stepback camera`: runs this computer as a camera client of the signed-in user, with no window.
// It connects to the service's signalling WebSocket, registers in the sending role (role
// "Client") with its cameras and their sizes, and answers every camera request from a device of
// the same user with a peer connection carrying the asked camera (the real one or the synthetic
// one, as the `camera` setting says). Requests from other users are refused. It reconnects when
// the connection drops and ends on Ctrl+C, SIGTERM or after --seconds.
//
//   stepback camera [--user ID] [--name NAME] [--seconds S] [--set name=value ...]

#include <optional>
#include <string>
#include <vector>

#include "service/SettingDefinition.h"

namespace service {
class Settings;
}

namespace app {

class CameraClient {
public:
    struct Options {
        // The user whose devices may ask for the camera; empty: the user of User.json (the user
        // signed in to the app with the same data directory).
        std::string UserId;
        // The name the practice screens list this camera client under.
        std::string DeviceName;
        // Ends the run after this many seconds of wall-clock time.
        std::optional<double> Seconds;
    };

    // The settings only the camera client reads, next to the built-in ones.
    static std::vector<service::SettingDefinition> SettingDefinitions();
    static const char* Usage();

    // The whole `stepback camera` command: `arguments` are the ones after "camera". Loads the
    // settings, installs the log (its own file in the data directory) and runs. Returns the
    // process exit code: 0 after a clean end, 1 when it could not start, 2 for bad arguments.
    static int Main(const std::vector<std::string>& arguments);

    // Runs the client until stopped. Main thread only; `settings` outlives the run.
    static int Run(const service::Settings& settings, const Options& options);
};

}  // namespace app
