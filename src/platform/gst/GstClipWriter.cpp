#include "platform/gst/GstClipWriter.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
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

}  // namespace

std::string GstClipWriter::NumberedPath(const std::string& path, int n) {
    const std::filesystem::path p(path);
    return (p.parent_path() / (p.stem().string() + "_" + std::to_string(n) + p.extension().string())).string();
}

GstClipWriter::GstClipWriter(std::vector<Packet> packets, int refreshRate, std::string path)
    : _packets(std::move(packets)), _refreshRate(refreshRate > 0 ? refreshRate : 30), _path(std::move(path)) {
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

    GError* gerror = nullptr;
    // The pipeline comes back floating from the parser; it is sunk into our owner.
    auto pipeline = GstRef<GstElement>::Sink(gst_parse_launch(
        "appsrc name=src format=time max-bytes=0 block=true caps=video/x-h264,stream-format=byte-stream,alignment=au "
        "! h264parse ! mp4mux ! filesink name=file",
        &gerror));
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
    if (gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
        ::unlink(temporary.c_str());
        return engine::Failure("The clip writer did not start.");
    }
    const GstClockTime period = gst_util_uint64_scale_int(GST_SECOND, 1, _refreshRate);
    for (std::size_t i = 0; i < _packets.size(); ++i) {
        // A shallow copy shares the coded bytes with the kept packet and gets times of its own:
        // the clip starts at 0 and each picture lasts until the next one was captured.
        GstBuffer* buffer = gst_buffer_copy(_packets[i].Buffer.Get());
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
