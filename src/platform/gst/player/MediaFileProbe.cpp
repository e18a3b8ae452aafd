#include "platform/gst/player/MediaFileProbe.h"

#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/Log.h"

namespace platform {
namespace {

constexpr std::size_t ProbeBytes = 64 * 1024;
// An ID3v2 tag can hold a cover picture of several megabytes; past this the file is not looked at.
constexpr std::size_t LargestTag = 16 * 1024 * 1024;

std::string LowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The length of an ID3v2 tag at the start of `head` (header, body and footer), or 0 when there is none.
std::size_t Id3v2Length(const std::vector<unsigned char>& head) {
    if (head.size() < 10 || head[0] != 'I' || head[1] != 'D' || head[2] != '3') return 0;
    // The body's size is four bytes of seven bits each.
    for (int i = 6; i < 10; ++i)
        if (head[i] & 0x80) return 0;
    const std::size_t body = (std::size_t(head[6]) << 21) | (std::size_t(head[7]) << 14) | (std::size_t(head[8]) << 7) | head[9];
    const bool footer = (head[5] & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

std::vector<unsigned char> ReadAt(std::ifstream& file, std::size_t offset) {
    std::vector<unsigned char> bytes(ProbeBytes);
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

bool GstReady() {
    static const bool ready = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok) engine::Log::Error(std::string("Media probe: GStreamer did not start: ") + (error ? error->message : "unknown"));
        if (error) g_error_free(error);
        return ok;
    }();
    return ready;
}

}  // namespace

MediaFileKind MediaFileProbe::KindOfMediaType(std::string_view mediaType, std::string_view extension) {
    auto starts = [&](std::string_view prefix) { return mediaType.substr(0, prefix.size()) == prefix; };
    // Ogg carries either; its finder does not say which, the name does.
    if (mediaType == "application/ogg" || mediaType == "application/x-ogg")
        return extension == "ogv" ? MediaFileKind::Video : MediaFileKind::Audio;
    if (starts("video/")) return MediaFileKind::Video;
    if (starts("audio/")) return MediaFileKind::Audio;
    // Advanced Systems Format (wmv, wma) is reported as its container.
    if (mediaType == "video/x-ms-asf" || mediaType == "application/vnd.ms-asf")
        return extension == "wma" ? MediaFileKind::Audio : MediaFileKind::Video;
    return MediaFileKind::Other;
}

MediaFileKind MediaFileProbe::Probe(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return MediaFileKind::Missing;
    std::ifstream file(path, std::ios::binary);
    if (!file) return MediaFileKind::Missing;
    if (!GstReady()) return MediaFileKind::Other;
    std::vector<unsigned char> head = ReadAt(file, 0);
    if (head.empty()) return MediaFileKind::Other;
    if (const std::size_t tag = Id3v2Length(head); tag > 0) {
        // Whatever follows the tag is what the file holds (MP3 frames, mostly).
        if (tag > LargestTag) return MediaFileKind::Other;
        head = ReadAt(file, tag);
        if (head.empty()) return MediaFileKind::Other;
    }
    const std::string extension = LowerExtension(path);
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    // Owned here; the caps are unreferenced below.
    GstCaps* caps = gst_type_find_helper_for_data_with_extension(nullptr, head.data(), head.size(),
                                                                 extension.empty() ? nullptr : extension.c_str(), &probability);
    if (!caps) return MediaFileKind::Other;
    MediaFileKind kind = MediaFileKind::Other;
    if (gst_caps_get_size(caps) > 0) {
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        const std::string mediaType = gst_structure_get_name(structure);
        kind = KindOfMediaType(mediaType, extension);
        engine::Log::Info("Media probe: " + mediaType + " (" + std::to_string(int(probability)) + "%)");
    }
    gst_caps_unref(caps);
    return kind;
}

}  // namespace platform
