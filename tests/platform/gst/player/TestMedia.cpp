/*
 * Makes media files on demand by building a GStreamer pipeline description and running it to its
 * end. Each object owns a randomly named temporary folder, into which the files go and with which
 * they are deleted. Video and AudioOnly use the file name as a cache key and return an empty
 * string when the pipeline fails, so callers check for that before opening the path.
 */
#include "platform/gst/player/TestMedia.h"

#include <gst/gst.h>

#include <fstream>
#include <random>

#include "support/GstPipeline.h"

namespace testing_media {

TestMedia::TestMedia() {
    gst_init(nullptr, nullptr);
    std::random_device random;
    _folder = std::filesystem::temp_directory_path() / ("stepback-player-" + std::to_string(random()));
    std::filesystem::create_directories(_folder);
}

TestMedia::~TestMedia() {
    // The overload with an error code does not throw on a failed removal, which in a destructor
    // would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
}

bool TestMedia::Run(const std::string& description, std::string* error) {
    return test::support::RunGstPipeline(description, error);
}

std::string TestMedia::Video(const std::string& name, int seconds, int width, int height) {
    const std::filesystem::path path = _folder / name;
    // Only the name is compared: asking again with another length or size returns the first file
    // unchanged.
    if (std::filesystem::exists(path)) return path.string();
    const int frames = seconds * 30;
    // The sound is cut to whole buffers: one second gives 44100 / 1024 = 43 buffers, about 0.998
    // s, beside 30 pictures.
    const int audioBuffers = seconds * 44100 / 1024;
    // A key frame comes at least every 15 pictures, half a second, which keeps seeks short.
    // faststart puts the index ahead of the media data, so playback can begin before the whole
    // file has arrived.
    const std::string description =
        "videotestsrc num-buffers=" + std::to_string(frames) + " pattern=ball ! video/x-raw,width=" + std::to_string(width) +
        ",height=" + std::to_string(height) +
        ",framerate=30/1 ! videoconvert ! video/x-raw,format=I420 ! x264enc speed-preset=ultrafast key-int-max=15 ! "
        "h264parse ! mp4mux name=mux faststart=true ! filesink location=\"" + path.string() +
        "\" audiotestsrc num-buffers=" + std::to_string(audioBuffers) +
        " samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! avenc_aac ! aacparse ! mux.";
    std::string error;
    if (!Run(description, &error)) return {};
    return path.string();
}

std::string TestMedia::AudioOnly(const std::string& name, int seconds, const std::string& wave) {
    const std::filesystem::path path = _folder / name;
    if (std::filesystem::exists(path)) return path.string();
    const int audioBuffers = seconds * 44100 / 1024;
    const std::string description = "audiotestsrc wave=" + wave + " num-buffers=" + std::to_string(audioBuffers) +
                                    " samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! vorbisenc ! oggmux ! "
                                    "filesink location=\"" + path.string() + "\"";
    if (!Run(description)) return {};
    return path.string();
}

std::string TestMedia::NotMedia(const std::string& name) {
    const std::filesystem::path path = _folder / name;
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 4096; ++i) out << "this is a plain text file, not a video\n";
    return path.string();
}

}  // namespace testing_media
