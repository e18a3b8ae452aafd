#pragma once
// Makes the sample media of the seed catalogue with GStreamer on the service's first start and keeps
// them in its media directory: a short clip per video (a figure doing jumping jacks to a beat
// track, the title and a running timer; H.264 and AAC in MP4 with the index first, so players can
// seek over HTTP), a JPEG cover per video, JPEG avatars, and the sample music as MP3.
//
// Later starts keep every file whose recipe (size, length, colour, text, generator version) and
// byte count match the manifest ".sample-media.json" in the media directory, so a second Ensure
// writes nothing. Each file is written under a hidden temporary name and renamed when complete:
// an interrupted run never leaves a broken file under a final name.
//
//   auto seed = server::SeedCatalogue::Load(seedPath);
//   auto report = server::SampleMedia::Ensure(dataDir + "/media", seed.Value());

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "server/media/SeedCatalogue.h"
#include "service/Result.h"

namespace server {

// One file to make. Clip: an MP4 of Width x Height and Seconds with Text as its title. Picture: a
// cover (figure and title) or, with Avatar set, a flat disc of colour with Text as its letter.
// Music: an MP3 of Seconds.
struct SampleFile {
    enum class Kind { Clip, Picture, Music };
    Kind Type = Kind::Clip;
    std::string Name;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Seconds = 0;
    std::string Text;
    uint32_t Color = 0xFF808080u;
    bool Avatar = false;
};

struct SampleMediaReport {
    // Files written by this run, and files kept from an earlier one.
    std::vector<std::string> Generated;
    std::vector<std::string> Kept;
    std::chrono::milliseconds Elapsed{0};
};

class SampleMedia {
public:
    struct Options {
        // Files made at the same time; 0 picks from the machine's cores (at most 8).
        unsigned Threads = 0;
        std::chrono::milliseconds TimeoutPerFile{60000};
    };

    static constexpr const char* ManifestName = ".sample-media.json";

    // Every file the seed catalogue needs: the catalogue's clips and covers, the start page's
    // samples, the default video, creator and sign-in avatars, and the sample music.
    static std::vector<SampleFile> Plan(const SeedCatalogue& seed);

    // Makes what Plan lists and is not already valid in mediaDir (created when missing).
    static service::Result<SampleMediaReport> Ensure(const std::string& mediaDir, const SeedCatalogue& seed,
                                                     Options options);
    static service::Result<SampleMediaReport> Ensure(const std::string& mediaDir, const SeedCatalogue& seed) {
        return Ensure(mediaDir, seed, Options{});
    }
    static service::Result<SampleMediaReport> EnsureFiles(const std::string& mediaDir,
                                                          const std::vector<SampleFile>& files, Options options);

    // What decides whether a kept file is still right: every input of its generation.
    static std::string Recipe(const SampleFile& file);
};

}  // namespace server
