#include "platform/gst/GstClipWriter.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "engine/Log.h"

namespace platform {

namespace {

// The longest a clip may take to write before it is given up; a minute at 1080p takes well under
// a second.
constexpr GstClockTime WriteTimeout = 60 * GST_SECOND;

// Moves `temporary` to `path`, or to the first numbered name that is free, without ever
// replacing a file: link() fails on a name that exists.
engine::Result<std::string> PlaceFile(const std::string& temporary, const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = n == 1 ? path : GstClipWriter::NumberedPath(path, n);
        if (::link(temporary.c_str(), candidate.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return candidate;
        }
        if (errno == EEXIST) continue;
        // A folder that takes no hard links (some removable media): a rename after checking the
        // name is the best it allows.
        if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
            std::error_code error;
            if (std::filesystem::exists(candidate, error)) continue;
            if (std::rename(temporary.c_str(), candidate.c_str()) == 0) return candidate;
        }
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return engine::Failure(engine::ErrorKind::Io, "The clip cannot be stored as " + candidate + ": " + reason + ".");
    }
    ::unlink(temporary.c_str());
    return engine::Failure(engine::ErrorKind::Io, "The recording folder has too many clips named like " + path + ".");
}

// The NAL units of a byte-stream access unit: offset and size of each one's bytes after its start
// code. Emulation prevention keeps 00 00 01 out of the units themselves, so the search is exact.
std::vector<std::pair<std::size_t, std::size_t>> NalUnits(const std::uint8_t* data, std::size_t size) {
    std::vector<std::pair<std::size_t, std::size_t>> units;
    std::size_t start = std::string::npos;
    std::size_t at = 2;
    while (at < size) {
        const auto* one = static_cast<const std::uint8_t*>(std::memchr(data + at, 1, size - at));
        if (!one) break;
        at = static_cast<std::size_t>(one - data);
        if (data[at - 1] == 0 && data[at - 2] == 0) {
            // The zero before a four-byte start code belongs to it, not to the unit before.
            std::size_t codeStart = at - 2;
            if (codeStart > 0 && data[codeStart - 1] == 0) --codeStart;
            if (start != std::string::npos) units.emplace_back(start, codeStart - start);
            start = at + 1;
        }
        at += 1;
    }
    if (start != std::string::npos && start < size) units.emplace_back(start, size - start);
    return units;
}

// MP4's decoder configuration (avcC) from a sequence and a picture parameter set.
GstRef<GstBuffer> DecoderConfiguration(const std::vector<std::uint8_t>& sps, const std::vector<std::uint8_t>& pps) {
    std::vector<std::uint8_t> avcc{1, sps[1], sps[2], sps[3], 0xFF, 0xE1, static_cast<std::uint8_t>(sps.size() >> 8),
                                   static_cast<std::uint8_t>(sps.size())};
    avcc.insert(avcc.end(), sps.begin(), sps.end());
    avcc.push_back(1);
    avcc.push_back(static_cast<std::uint8_t>(pps.size() >> 8));
    avcc.push_back(static_cast<std::uint8_t>(pps.size()));
    avcc.insert(avcc.end(), pps.begin(), pps.end());
    // memdup gives a new buffer of our own.
    return GstRef<GstBuffer>::Adopt(gst_buffer_new_memdup(avcc.data(), avcc.size()));
}

// One access unit in the length-prefixed form (four-byte lengths), without access unit
// delimiters; the parameter sets stay in band as the stream had them. A new buffer of our own.
GstBuffer* LengthPrefixed(GstBuffer* unit) {
    GstMapInfo map;
    if (!gst_buffer_map(unit, &map, GST_MAP_READ)) return nullptr;
    const auto nals = NalUnits(map.data, map.size);
    std::size_t size = 0;
    for (const auto& [offset, length] : nals) size += 4 + length;
    GstBuffer* out = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo outMap;
    if (!gst_buffer_map(out, &outMap, GST_MAP_WRITE)) {
        gst_buffer_unmap(unit, &map);
        gst_buffer_unref(out);
        return nullptr;
    }
    std::size_t at = 0;
    for (const auto& [offset, length] : nals) {
        if (length > 0 && (map.data[offset] & 0x1F) == 9) continue;
        outMap.data[at] = static_cast<std::uint8_t>(length >> 24);
        outMap.data[at + 1] = static_cast<std::uint8_t>(length >> 16);
        outMap.data[at + 2] = static_cast<std::uint8_t>(length >> 8);
        outMap.data[at + 3] = static_cast<std::uint8_t>(length);
        std::memcpy(outMap.data + at + 4, map.data + offset, length);
        at += 4 + length;
    }
    gst_buffer_unmap(out, &outMap);
    gst_buffer_unmap(unit, &map);
    gst_buffer_set_size(out, static_cast<gssize>(at));
    if (GST_BUFFER_FLAG_IS_SET(unit, GST_BUFFER_FLAG_DELTA_UNIT)) GST_BUFFER_FLAG_SET(out, GST_BUFFER_FLAG_DELTA_UNIT);
    return out;
}

// The parameter sets of a key access unit; false when it has none.
bool ParameterSets(GstBuffer* unit, std::vector<std::uint8_t>& sps, std::vector<std::uint8_t>& pps) {
    GstMapInfo map;
    if (!gst_buffer_map(unit, &map, GST_MAP_READ)) return false;
    for (const auto& [offset, length] : NalUnits(map.data, map.size)) {
        if (length < 4) continue;
        const int type = map.data[offset] & 0x1F;
        if (type == 7 && sps.empty()) sps.assign(map.data + offset, map.data + offset + length);
        if (type == 8 && pps.empty()) pps.assign(map.data + offset, map.data + offset + length);
    }
    gst_buffer_unmap(unit, &map);
    return !sps.empty() && !pps.empty();
}

}  // namespace

std::string GstClipWriter::NumberedPath(const std::string& path, int n) {
    const std::filesystem::path p(path);
    return (p.parent_path() / (p.stem().string() + "_" + std::to_string(n) + p.extension().string())).string();
}

GstClipWriter::GstClipWriter(std::vector<Packet> packets, int width, int height, int refreshRate, std::string path)
    : _packets(std::move(packets)), _width(width), _height(height), _refreshRate(refreshRate > 0 ? refreshRate : 30), _path(std::move(path)) {
    if (!_packets.empty()) {
        _firstTime = _packets.front().Time;
        _lastTime = _packets.back().Time;
        _count = _packets.size();
    }
    _thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "clip-writer");
        auto outcome = Write();
        if (outcome) engine::Log::Info("A clip of " + std::to_string(_count) + " pictures was saved as " + *outcome);
        else engine::Log::Error(outcome.Error());
        {
            std::lock_guard guard(_lock);
            _outcome = std::move(outcome);
        }
        // The packets are not needed once written: their memory goes back now, not with the handle.
        _packets.clear();
        _done = true;
    });
}

GstClipWriter::~GstClipWriter() {
    if (_thread.joinable()) _thread.join();
}

engine::Result<std::string> GstClipWriter::Outcome() const {
    std::lock_guard guard(_lock);
    return _outcome;
}

engine::Result<std::string> GstClipWriter::Write() {
    if (_packets.empty()) return engine::Failure(engine::ErrorKind::Invalid, "There is no picture to save in that stretch.");
    std::error_code error;
    const std::filesystem::path target = std::filesystem::absolute(_path, error);
    const std::filesystem::path folder = target.parent_path();
    std::filesystem::create_directories(folder, error);
    if (error) return engine::Failure(engine::ErrorKind::Io, "The recording folder " + folder.string() + " cannot be made: " + error.message() + ".");
    // The temporary file is hidden and named apart, so that nothing lists it while it grows.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return engine::Failure(engine::ErrorKind::Io, "The recording folder " + folder.string() + " cannot be written: " + std::strerror(errno) + ".");
    ::fchmod(fd, 0644);
    ::close(fd);

    std::vector<std::uint8_t> sps, pps;
    if (!ParameterSets(_packets.front().Buffer.Get(), sps, pps)) {
        ::unlink(temporary.c_str());
        return engine::Failure(engine::ErrorKind::Invalid, "The stored pictures do not start with their parameter sets.");
    }
    GError* gerror = nullptr;
    // The pipeline comes back floating from the parser; it is sunk into our owner.
    auto pipeline = GstRef<GstElement>::Sink(gst_parse_launch("appsrc name=src format=time max-bytes=0 block=true ! video/x-h264,stream-format=avc,alignment=au ! mp4mux ! filesink name=file", &gerror));
    if (gerror) {
        const std::string message = gerror->message;
        g_error_free(gerror);
        ::unlink(temporary.c_str());
        return engine::Failure(engine::ErrorKind::Unavailable, "The clip cannot be written: " + message + ".");
    }
    // gst_bin_get_by_name gives a reference of our own.
    const auto source = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline.Get()), "src"));
    const auto file = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline.Get()), "file"));
    g_object_set(file.Get(), "location", temporary.c_str(), nullptr);
    const auto configuration = DecoderConfiguration(sps, pps);
    // The caps are ours; the source takes its own reference.
    const auto caps = GstRef<GstCaps>::Adopt(gst_caps_new_simple(
        "video/x-h264", "stream-format", G_TYPE_STRING, "avc", "alignment", G_TYPE_STRING, "au", "codec_data", GST_TYPE_BUFFER,
        configuration.Get(), "width", G_TYPE_INT, _width, "height", G_TYPE_INT, _height, "framerate", GST_TYPE_FRACTION, _refreshRate, 1,
        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
    g_object_set(source.Get(), "caps", caps.Get(), nullptr);
    if (gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
        ::unlink(temporary.c_str());
        return engine::Failure("The clip writer did not start.");
    }
    const GstClockTime period = gst_util_uint64_scale_int(GST_SECOND, 1, _refreshRate);
    for (std::size_t i = 0; i < _packets.size(); ++i) {
        // The clip starts at 0 and each picture lasts until the next one was captured.
        GstBuffer* buffer = LengthPrefixed(_packets[i].Buffer.Get());
        if (!buffer) break;
        const auto pts = static_cast<GstClockTime>(std::llround((_packets[i].Time - _firstTime) * GST_SECOND));
        GST_BUFFER_PTS(buffer) = pts;
        GST_BUFFER_DTS(buffer) = pts;
        GST_BUFFER_DURATION(buffer) =
            i + 1 < _packets.size() ? static_cast<GstClockTime>(std::llround((_packets[i + 1].Time - _packets[i].Time) * GST_SECOND)) : period;
        // push_buffer takes the copy.
        if (gst_app_src_push_buffer(GST_APP_SRC(source.Get()), buffer) != GST_FLOW_OK) break;
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source.Get()));
    // The bus and the popped message are ours.
    const auto bus = GstRef<GstBus>::Adopt(gst_element_get_bus(pipeline.Get()));
    const auto message = GstRef<GstMessage>::Adopt(gst_bus_timed_pop_filtered(
        bus.Get(), WriteTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    std::string failure;
    if (!message) {
        failure = "writing took too long";
    } else if (GST_MESSAGE_TYPE(message.Get()) == GST_MESSAGE_ERROR) {
        GError* cause = nullptr;
        gst_message_parse_error(message.Get(), &cause, nullptr);
        failure = cause ? cause->message : "unknown error";
        if (cause) g_error_free(cause);
    }
    gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return engine::Failure(engine::ErrorKind::Io, "The clip could not be written: " + failure + ".");
    }
    return PlaceFile(temporary, target.string());
}

}  // namespace platform
