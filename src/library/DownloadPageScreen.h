#pragma once
// Builds the overlay screen "DownloadPage": the top bar with its close button, the share text's
// input with the download button and progress, and the phone video's part (the picked cover, add
// to my list, upload with its progress), with the DownloadManager and the shared add flow on its
// "Canvas".

namespace engine {
class Scene;
}

namespace library {

class DownloadPageScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace library
