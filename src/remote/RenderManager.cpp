/*
 * Looks one camera up by exact name in the platform's device list and answers with its sizes, or
 * with a fixed list when the device reports none.
 */
#include "remote/RenderManager.h"

#include "engine/Log.h"

namespace remote {

std::vector<platform::CameraResolution> RenderManager::GetResolutions(platform::Camera& camera,
                                                                      const std::string& cameraName) {
    const std::vector<platform::CameraDevice> devices = camera.Devices();
    if (devices.empty()) return {};
    const std::string name = cameraName.empty() ? devices.front().Name : cameraName;
    const platform::CameraDevice* found = nullptr;
    for (const auto& device : devices) {
        if (device.Name != name) continue;
        // The search goes on past the first match only to warn of a second one; `found` points
        // into `devices`, which therefore has to live until the sizes are copied out.
        if (found) {
            engine::Log::Warning("GetResolutions: more than one camera is named " + name + "; the first is used");
            break;
        }
        found = &device;
    }
    if (!found) {
        engine::Log::Warning("GetResolutions: no camera is named " + name);
        return {};
    }
    if (!found->Resolutions.empty()) return found->Resolutions;
    return {{640, 480, 0}, {1280, 720, 0}, {1920, 1080, 0}, {2560, 1440, 0}};
}

}  // namespace remote
