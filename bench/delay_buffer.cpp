// Delay buffer benchmark: runs the practice screen's delay buffer (H.264 through GStreamer) on a
// natural-image sequence (a slow pan and zoom across the photographs of Debian's python3-skimage
// data files, with moderate sensor-like noise) and on the synthetic camera, at 1280x720 and
// 1920x1080, 30 fps, and prints one line per resolution and source:
//
//   delay-buffer 1280x720@30: raw-rgba 110.6 MB/s, raw-i420 41.5 MB/s, stored 0.7 MB/s, psnr 40.1 dB,
//     max-delay 731 s in 512 MB, main-thread 0.8 ms/step, age-error-p99 12 ms      (on one line)
//
// Each resolution runs twice: under a manual clock (time steps by one frame period per capture
// step, coding waited for; gives the stored rate and the PSNR against the raw frame each shown
// frame stands for) and under the real clock (capture steps paced at 30 per second as on the
// screen; gives the main-thread time). The age error is the worse of the two runs' 99th
// percentiles. Details go to stderr. Options: --seconds N (measured run after the delay has
// filled, default 60), --delay N (default 10), --source natural|synthetic|all, --size WxH (may
// repeat), --kbps N (fixed bit rate, for calibration), --preset NAME, --images DIR.
// MB here is 10^6 bytes, for the budget as for the rates.

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "engine/Log.h"
#include "platform/camera/SyntheticPicture.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayBuffer.h"
#include "practice/DelayBudget.h"

namespace {

constexpr int Fps = 30;

struct Photo {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

bool LoadPng(const std::string& path, Photo& photo) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    photo.width = static_cast<int>(image.width);
    photo.height = static_cast<int>(image.height);
    photo.rgb.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, photo.rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok;
}

bool LoadJpeg(const std::string& path, Photo& photo) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    bool ok = tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace) == 0;
    if (ok) {
        photo.width = width;
        photo.height = height;
        photo.rgb.resize(static_cast<std::size_t>(width) * height * 3);
        ok = tjDecompress2(handle, bytes.data(), bytes.size(), photo.rgb.data(), width, 0, height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(handle);
    return ok;
}

std::vector<Photo> LoadPhotos(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<Photo> photos;
    for (const auto& path : paths) {
        Photo photo;
        const bool ok = path.ends_with(".png") ? LoadPng(path, photo) : path.ends_with(".jpg") && LoadJpeg(path, photo);
        if (ok && photo.width >= 64 && photo.height >= 64) photos.push_back(std::move(photo));
    }
    return photos;
}

std::uint32_t Hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Runs `work(begin, end)` over rows in parallel bands.
void ParallelRows(int rows, const std::function<void(int, int)>& work) {
    const int bands = 6;
    std::vector<std::thread> threads;
    for (int b = 0; b < bands; ++b) {
        const int begin = rows * b / bands;
        const int end = rows * (b + 1) / bands;
        threads.emplace_back([&, begin, end] { work(begin, end); });
    }
    for (auto& t : threads) t.join();
}

// A pan and zoom across the photographs, eight seconds each, with sensor-like noise; frame n
// depends only on n.
class NaturalSequence {
public:
    NaturalSequence(const std::vector<Photo>& photos, int width, int height) : _photos(photos), _width(width), _height(height) {}

    void Render(std::int64_t index, std::vector<std::uint8_t>& rgba) const {
        rgba.resize(static_cast<std::size_t>(_width) * _height * 4);
        const double t = static_cast<double>(index) / Fps;
        const double perPhoto = 8.0;
        const auto& photo = _photos[static_cast<std::size_t>(t / perPhoto) % _photos.size()];
        const double phase = std::fmod(t, perPhoto) / perPhoto;
        // Cover the frame, then zoom in from 1.0 to 1.3 while the window drifts across the photo.
        const double cover = std::max(static_cast<double>(_width) / photo.width, static_cast<double>(_height) / photo.height);
        const double scale = cover * (1.0 + 0.3 * phase);
        const double viewW = _width / scale;
        const double viewH = _height / scale;
        const double x0 = (photo.width - viewW) * (0.2 + 0.6 * phase);
        const double y0 = (photo.height - viewH) * (0.7 - 0.4 * phase);
        ParallelRows(_height, [&](int begin, int end) {
            std::uint32_t state = Hash(static_cast<std::uint32_t>(index) * 2654435761U ^ static_cast<std::uint32_t>(begin) * 40503U) | 1U;
            for (int y = begin; y < end; ++y) {
                const double sy = std::clamp(y0 + (y + 0.5) / scale - 0.5, 0.0, photo.height - 1.001);
                const int iy = static_cast<int>(sy);
                const double fy = sy - iy;
                std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * _width * 4;
                for (int x = 0; x < _width; ++x) {
                    const double sx = std::clamp(x0 + (x + 0.5) / scale - 0.5, 0.0, photo.width - 1.001);
                    const int ix = static_cast<int>(sx);
                    const double fx = sx - ix;
                    const std::uint8_t* p00 = photo.rgb.data() + (static_cast<std::size_t>(iy) * photo.width + ix) * 3;
                    const std::uint8_t* p10 = p00 + 3;
                    const std::uint8_t* p01 = p00 + static_cast<std::size_t>(photo.width) * 3;
                    const std::uint8_t* p11 = p01 + 3;
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    // Moderate noise: a luminance part (sigma about 2) and a little per channel.
                    const int luma = (static_cast<int>(state & 0xFF) + static_cast<int>((state >> 8) & 0xFF) - 255) / 48;
                    for (int c = 0; c < 3; ++c) {
                        const double top = p00[c] * (1 - fx) + p10[c] * fx;
                        const double bottom = p01[c] * (1 - fx) + p11[c] * fx;
                        const int chroma = (static_cast<int>((state >> (16 + 5 * c)) & 0x1F) - 16) / 8;
                        out[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(top * (1 - fy) + bottom * fy + 0.5) + luma + chroma, 0, 255));
                    }
                    out[x * 4 + 3] = 255;
                }
            }
        });
    }

private:
    const std::vector<Photo>& _photos;
    int _width;
    int _height;
};

using Source = std::function<void(std::int64_t, std::vector<std::uint8_t>&)>;

struct RunResult {
    double storedBytesPerSecond = 0;
    double psnr = 0;
    double minPsnr = 0;
    double mainThreadMedianMs = 0;
    double ageErrorP99Ms = 0;
    std::size_t peakStoredBytes = 0;
    int steps = 0;
    int shownSteps = 0;
    std::uint64_t dropped = 0;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * values.size())) - 1;
    return values[std::min(index, values.size() - 1)];
}

double Mse(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            const double d = static_cast<double>(a[i + c]) - b[i + c];
            sum += d * d;
        }
        count += 3;
    }
    return count ? sum / count : 0;
}

double Psnr(double mse) { return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse); }

struct Options {
    double seconds = 60;
    double delay = 10;
    std::string source = "all";
    std::vector<std::pair<int, int>> sizes;
    int kbps = 0;
    int crf = -1;
    std::string preset = "superfast";
    std::string images;
};

// A codec wrapper that can fix the bit rate, for calibrating the target quality.
class FixedRateCodec final : public platform::DelayCodec {
public:
    FixedRateCodec(platform::DelayCodec& inner, int kbps, int crf) : _inner(inner), _kbps(kbps), _crf(crf) {}
    std::unique_ptr<platform::DelayStream> Open(const platform::DelayStreamConfig& config) override {
        auto fixed = config;
        if (_kbps > 0) fixed.BitrateKbps = _kbps;
        if (_crf >= 0) fixed.Quality = _crf;
        return _inner.Open(fixed);
    }

private:
    platform::DelayCodec& _inner;
    int _kbps;
    int _crf;
};

RunResult Run(const Source& source, int width, int height, std::size_t budget, const Options& options, bool manual) {
    platform::GstDelayCodec gst(options.preset);
    FixedRateCodec codec(gst, options.kbps, options.crf);
    practice::DelayBuffer buffer(codec, budget);
    buffer.SetDelay(options.delay);
    std::vector<std::uint8_t> texture(static_cast<std::size_t>(width) * height * 4);
    std::vector<std::uint8_t> raw;
    std::vector<double> stepMs;
    std::vector<double> ageErrors;
    double mseSum = 0;
    int mseCount = 0;
    double minPsnr = 99;
    RunResult result;
    const double total = options.delay + options.seconds;
    const int steps = static_cast<int>(total * Fps);
    std::int64_t lastIndex = -1;
    const auto realStart = std::chrono::steady_clock::now();
    auto realNow = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count(); };
    for (int step = 0; step < steps; ++step) {
        double now;
        if (manual) {
            now = static_cast<double>(step) / Fps;
        } else {
            // Capture steps at a fixed interval, as the screen's capture task runs.
            const double at = static_cast<double>(step) / Fps;
            while (realNow() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
            now = realNow();
        }
        // The camera's newest picture at this time.
        const auto index = static_cast<std::int64_t>(std::floor(now * Fps + 1e-9));
        platform::CameraPicture picture;
        if (index != lastIndex) {
            auto pixels = std::make_shared<std::vector<std::uint8_t>>();
            source(index, *pixels);
            picture = {width, height, static_cast<double>(index) / Fps, std::move(pixels)};
            lastIndex = index;
        }
        if (manual) buffer.WaitUntilDecoded(now, 2.0);

        const auto begin = std::chrono::steady_clock::now();
        if (picture.Rgba) buffer.Push(picture, Fps);
        const bool changed = buffer.Update(now);
        if (changed) std::memcpy(texture.data(), buffer.Shown()->Rgba->data(), texture.size());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();

        result.peakStoredBytes = std::max(result.peakStoredBytes, buffer.StoredBytes());
        if (now < options.delay + 1.0 / Fps) continue;  // still filling
        stepMs.push_back(ms);
        ++result.steps;
        if (const auto* shown = buffer.Shown()) {
            ++result.shownSteps;
            ageErrors.push_back(std::abs(now - shown->CaptureTime - options.delay) * 1000.0);
            if (manual && changed && result.shownSteps % 15 == 0) {
                source(static_cast<std::int64_t>(std::llround(shown->CaptureTime * Fps)), raw);
                const double mse = Mse(*shown->Rgba, raw);
                mseSum += mse;
                ++mseCount;
                minPsnr = std::min(minPsnr, Psnr(mse));
            }
        } else {
            ageErrors.push_back(options.delay * 1000.0);  // nothing shown when something was due
        }
    }
    result.storedBytesPerSecond = buffer.EncodedBytes() / total;
    result.psnr = mseCount ? Psnr(mseSum / mseCount) : 0;
    result.minPsnr = mseCount ? minPsnr : 0;
    result.mainThreadMedianMs = Percentile(stepMs, 0.5);
    result.ageErrorP99Ms = Percentile(ageErrors, 0.99);
    return result;
}

void Report(const std::string& label, const Source& source, int width, int height, const Options& options) {
    const std::size_t budgetMb = height > 720 ? 1024 : 512;
    const std::size_t budget = budgetMb * 1000 * 1000;
    const auto manual = Run(source, width, height, budget, options, true);
    const auto real = Run(source, width, height, budget, options, false);
    const double pixels = static_cast<double>(width) * height * Fps;
    const double storedMb = manual.storedBytesPerSecond / 1e6;
    const auto plan = practice::DelayBudget::Plan(width, height, Fps, options.delay, budget);
    std::fprintf(stderr,
                 "# %s %dx%d: %d kbit/s planned; manual clock: psnr %.2f dB (min %.2f), age-error-p99 %.1f ms, "
                 "main-thread %.2f ms, peak stored %.1f MB; real clock: age-error-p99 %.1f ms, main-thread %.2f ms, "
                 "stored %.2f MB/s, steps %d shown %d\n",
                 label.c_str(), width, height, options.kbps > 0 ? options.kbps : plan.BitrateKbps, manual.psnr, manual.minPsnr,
                 manual.ageErrorP99Ms, manual.mainThreadMedianMs, manual.peakStoredBytes / 1e6, real.ageErrorP99Ms,
                 real.mainThreadMedianMs, real.storedBytesPerSecond / 1e6, real.steps, real.shownSteps);
    std::printf(
        "delay-buffer %dx%d@%d: raw-rgba %.1f MB/s, raw-i420 %.1f MB/s, stored %.1f MB/s, psnr %.1f dB, max-delay %.0f s in "
        "%zu MB, main-thread %.1f ms/step, age-error-p99 %.0f ms\n",
        width, height, Fps, pixels * 4 / 1e6, pixels * 1.5 / 1e6, storedMb, manual.psnr,
        storedMb > 0 ? static_cast<double>(budgetMb) / storedMb : 0.0, budgetMb, real.mainThreadMedianMs,
        std::max(manual.ageErrorP99Ms, real.ageErrorP99Ms));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--seconds") options.seconds = std::atof(next().c_str());
        else if (arg == "--delay") options.delay = std::atof(next().c_str());
        else if (arg == "--source") options.source = next();
        else if (arg == "--kbps") options.kbps = std::atoi(next().c_str());
        else if (arg == "--crf") options.crf = std::atoi(next().c_str());
        else if (arg == "--preset") options.preset = next();
        else if (arg == "--images") options.images = next();
        else if (arg == "--size") {
            int w = 0, h = 0;
            if (std::sscanf(next().c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) options.sizes.push_back({w, h});
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (options.sizes.empty()) options.sizes = {{1280, 720}, {1920, 1080}};
    engine::Log::SetLevel(engine::LogLevel::Warning);

    std::vector<Photo> photos;
    if (options.source != "synthetic") {
        if (options.images.empty()) {
            options.images = STEPBACK_BENCH_DATA_DIR "/skimage";
            const std::string fetch = "sh '" STEPBACK_BENCH_SOURCE_DIR "/fetch_skimage_data.sh' '" + options.images + "'";
            if (std::system(fetch.c_str()) != 0) std::fprintf(stderr, "could not fetch the skimage photographs\n");
        }
        if (std::filesystem::is_directory(options.images)) photos = LoadPhotos(options.images);
        if (photos.empty()) {
            std::fprintf(stderr, "no photographs in %s; natural-image sequence skipped\n", options.images.c_str());
        }
    }
    if (!photos.empty() && options.source != "synthetic") {
        std::printf("# natural images (%zu photographs of python3-skimage)\n", photos.size());
        for (auto [w, h] : options.sizes) {
            NaturalSequence sequence(photos, w, h);
            Report("natural", [&](std::int64_t i, std::vector<std::uint8_t>& out) { sequence.Render(i, out); }, w, h, options);
        }
    }
    if (options.source != "natural") {
        std::printf("# synthetic camera\n");
        for (auto [w, h] : options.sizes) {
            platform::SyntheticPicture picture(w, h, Fps);
            Report("synthetic",
                   [&](std::int64_t i, std::vector<std::uint8_t>& out) {
                       out.resize(static_cast<std::size_t>(w) * h * 4);
                       picture.Render(i, out);
                   },
                   w, h, options);
        }
    }
    return 0;
}
