// Delay buffer benchmark: runs the practice screen's delay buffer (H.264 through GStreamer) on
// four sources at 1280x720 and 1920x1080, 30 fps:
//   skimage   a slow pan and zoom across the photographs of Debian's python3-skimage data files,
//             with moderate sensor-like noise;
//   detailed  the same across the photographs of Debian's lomiri-wallpapers-16.04 (large, detailed
//             pictures of landscapes, plants and streets), with the same noise as skimage: the
//             detail alone makes it need a higher rate than skimage at the same quantizer, so the
//             two compare the sources rather than the noise;
//   detailed-noisy the detailed photographs with twice that noise, the harder case;
//   synthetic the synthetic camera.
// For each source and size it prints today's one-line summary at the 10 s delay,
//
//   delay-buffer 1280x720@30: raw-rgba 110.6 MB/s, raw-i420 41.5 MB/s, stored 0.7 MB/s, psnr 40.1 dB,
//     max-delay 731 s in 512 MB, main-thread 0.8 ms/step, age-error-p99 12 ms      (on one line)
//
// then a quality-by-delay table: for the delays 10, 60, 300 and 600 s the stored rate, PSNR and
// SSIM (luma, 8x8 windows) against the raw frame each shown frame stands for, the memory the delay
// holds at that rate, and the coder's CPU time per second of video (encoder, decoder and the
// colour conversions, on all their threads; process CPU time less the benchmark's own threads).
// The summary runs twice: under a manual clock (time steps by one frame period per capture step,
// coding waited for; gives the stored rate and the quality) and under the real clock (capture
// steps paced at 30 per second as on the screen; gives the main-thread time). The age error is the
// worse of the two runs' 99th percentiles. A table row runs under the manual clock with the delay
// at 10 s and the replay window at the row's delay: the buffer then plans its stream exactly as
// for that delay, and a 600 s row takes seconds rather than ten minutes; its memory is the rate
// times the delay. Details go to stderr.
// Options: --seconds N (measured run after the delay has filled, default 60), --table-seconds N
// (default 20), --delay N (summary delay, default 10), --delays LIST (table, default 10,60,300,600;
// "none" for no table), --source skimage|detailed|detailed-noisy|synthetic|all (may repeat), --size WxH (may
// repeat), --kbps N (fixed bit rate cap), --crf N (fixed quality factor), --key-seconds N, --chroma
// 420|444, --preset NAME (else the plan's; never stepped down), --x264-options K=V:K=V (else the
// plan's; "none" for none), --images DIR (skimage), --detailed-images DIR,
// --detailed-noise N (the detailed source's noise, default 1; detailed-noisy has twice it), --no-summary.
// MB here is 10^6 bytes, for the budget as for the rates.

#include <png.h>
#include <turbojpeg.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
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

// Large photographs are decoded at a reduced scale (the JPEG decoder filters as it scales) so that
// their longer side is at most `maxSide`: detail enough for 1920x1080, at a fraction of the memory.
bool LoadJpeg(const std::string& path, Photo& photo, int maxSide) {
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
        int factors = 0;
        const tjscalingfactor* scaling = tjGetScalingFactors(&factors);
        int scaledWidth = width, scaledHeight = height;
        // The factors come largest first: take the largest that brings the picture within maxSide.
        for (int f = 0; f < factors; ++f) {
            const int w = TJSCALED(width, scaling[f]);
            const int h = TJSCALED(height, scaling[f]);
            if (scaling[f].num <= scaling[f].denom && std::max(w, h) <= maxSide) {
                scaledWidth = w;
                scaledHeight = h;
                break;
            }
        }
        photo.width = scaledWidth;
        photo.height = scaledHeight;
        photo.rgb.resize(static_cast<std::size_t>(scaledWidth) * scaledHeight * 3);
        ok = tjDecompress2(handle, bytes.data(), bytes.size(), photo.rgb.data(), scaledWidth, 0, scaledHeight, TJPF_RGB, 0) == 0;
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
        const bool ok = path.ends_with(".png") ? LoadPng(path, photo) : path.ends_with(".jpg") && LoadJpeg(path, photo, 2800);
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

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// CPU time of the benchmark's own helper threads (picture rendering), which is not the coder's.
std::atomic<long long> helperCpuMicros{0};

// Runs `work(begin, end)` over rows in parallel bands.
void ParallelRows(int rows, const std::function<void(int, int)>& work) {
    const int bands = 6;
    std::vector<std::thread> threads;
    for (int b = 0; b < bands; ++b) {
        const int begin = rows * b / bands;
        const int end = rows * (b + 1) / bands;
        threads.emplace_back([&, begin, end] {
            const double start = ThreadCpuSeconds();
            work(begin, end);
            helperCpuMicros += static_cast<long long>((ThreadCpuSeconds() - start) * 1e6);
        });
    }
    for (auto& t : threads) t.join();
}

// The name and CPU seconds of each live thread (GStreamer names streaming threads after their
// source pad; the coder's own threads inherit the name). GStreamer's pool reuses its threads from
// one stream to the next, so a run counts what each thread added since its start.
struct ThreadTime {
    std::string name;
    double seconds = 0;
};
std::map<std::string, ThreadTime> ThreadTimes() {
    std::map<std::string, ThreadTime> times;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(entry.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        std::ifstream statFile(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::atof(field.c_str());
            if (i == 15) stime = std::atof(field.c_str());
        }
        times[entry.path().filename().string()] = {comm, (utime + stime) / ticks};
    }
    return times;
}

// CPU seconds added since `before` by the threads now named with `prefix`.
double NamedThreadsCpuSeconds(const std::map<std::string, ThreadTime>& before, const std::string& prefix) {
    double total = 0;
    for (const auto& [id, time] : ThreadTimes()) {
        if (!time.name.starts_with(prefix)) continue;
        const auto earlier = before.find(id);
        total += time.seconds - (earlier != before.end() ? earlier->second.seconds : 0.0);
    }
    return total;
}

// A pan and zoom across the photographs, eight seconds each, with sensor-like noise; frame n
// depends only on n.
class NaturalSequence {
public:
    // `noise` scales the sensor-like noise: 1 for a luminance sigma of about 2.
    NaturalSequence(const std::vector<Photo>& photos, int width, int height, int noise)
        : _photos(photos), _width(width), _height(height), _noise(noise) {}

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
                    const int luma = _noise * (static_cast<int>(state & 0xFF) + static_cast<int>((state >> 8) & 0xFF) - 255) / 48;
                    for (int c = 0; c < 3; ++c) {
                        const double top = p00[c] * (1 - fx) + p10[c] * fx;
                        const double bottom = p01[c] * (1 - fx) + p11[c] * fx;
                        const int chroma = _noise * (static_cast<int>((state >> (16 + 5 * c)) & 0x1F) - 16) / 8;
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
    int _noise;
};

using Source = std::function<void(std::int64_t, std::vector<std::uint8_t>&)>;

struct RunResult {
    double storedBytesPerSecond = 0;
    double psnr = 0;
    double minPsnr = 0;
    double ssim = 0;
    double minSsim = 0;
    double mainThreadMedianMs = 0;
    double ageErrorP99Ms = 0;
    double coderCpu = 0;    // CPU seconds per second of video: everything the coder ran
    double encoderCpu = 0;  // of which the encoder's streaming thread and x264's threads
    double decoderCpu = 0;  // of which the decoder's streaming thread and its threads
    double longestKeyInterval = 0;
    int bitrateKbps = 0;
    std::string coding;  // preset and colour resolution, as the stream ran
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

// Mean SSIM of the luma (BT.601) of two RGBA pictures over 8x8 windows four pixels apart, the
// windows and constants x264's own SSIM uses.
double Ssim(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int height) {
    std::vector<float> ya(static_cast<std::size_t>(width) * height), yb(ya.size());
    for (std::size_t i = 0; i < ya.size(); ++i) {
        ya[i] = 0.299f * a[i * 4] + 0.587f * a[i * 4 + 1] + 0.114f * a[i * 4 + 2];
        yb[i] = 0.299f * b[i * 4] + 0.587f * b[i * 4 + 1] + 0.114f * b[i * 4 + 2];
    }
    constexpr double C1 = (0.01 * 255) * (0.01 * 255);
    constexpr double C2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0;
    int windows = 0;
    for (int y = 0; y + 8 <= height; y += 4) {
        for (int x = 0; x + 8 <= width; x += 4) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int j = 0; j < 8; ++j) {
                const float* pa = &ya[static_cast<std::size_t>(y + j) * width + x];
                const float* pb = &yb[static_cast<std::size_t>(y + j) * width + x];
                for (int i = 0; i < 8; ++i) {
                    sa += pa[i];
                    sb += pb[i];
                    saa += pa[i] * pa[i];
                    sbb += pb[i] * pb[i];
                    sab += pa[i] * pb[i];
                }
            }
            const double n = 64;
            const double ma = sa / n, mb = sb / n;
            const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
            sum += ((2 * ma * mb + C1) * (2 * cov + C2)) / ((ma * ma + mb * mb + C1) * (va + vb + C2));
            ++windows;
        }
    }
    return windows ? sum / windows : 1.0;
}

struct Options {
    double seconds = 60;
    double tableSeconds = 20;
    double delay = 10;
    std::vector<double> delays{10, 60, 300, 600};
    std::vector<std::string> sources;
    std::vector<std::pair<int, int>> sizes;
    int kbps = 0;
    int crf = -1;
    double keySeconds = -1;
    int chroma = 0;  // 420 or 444; 0: as the buffer chooses
    std::string preset;  // empty: the plan's
    std::string encoderOptions;  // empty: the plan's; "none" for none
    std::string images;
    std::string detailedImages;
    int detailedNoise = 1;
    bool summary = true;
};

// A codec wrapper that can fix the bit rate, the quality factor, the key-picture spacing or the
// colour resolution, for calibration and for comparing the choices.
class CalibratedCodec final : public platform::DelayCodec {
public:
    CalibratedCodec(platform::DelayCodec& inner, const Options& options) : _inner(inner), _options(options) {}
    std::unique_ptr<platform::DelayStream> Open(const platform::DelayStreamConfig& config) override {
        auto fixed = config;
        if (_options.kbps > 0) fixed.BitrateKbps = _options.kbps;
        if (_options.crf >= 0) fixed.Quality = _options.crf;
        if (_options.keySeconds > 0) fixed.KeyPictureSeconds = _options.keySeconds;
        if (_options.chroma) fixed.FullChroma = _options.chroma == 444;
        if (!_options.preset.empty()) fixed.Preset = _options.preset;
        if (!_options.encoderOptions.empty()) fixed.EncoderOptions = _options.encoderOptions == "none" ? "" : _options.encoderOptions;
        auto stream = _inner.Open(fixed);
        _stream = stream.get();
        return stream;
    }
    platform::DelayStream* Stream() const { return _stream; }

private:
    platform::DelayCodec& _inner;
    const Options& _options;
    platform::DelayStream* _stream = nullptr;
};

// One run: `delay` is the buffer's delay, `replay` its replay window (what the stream is planned
// for when longer than the delay), `seconds` the measured part after the delay has filled.
RunResult Run(const Source& source, int width, int height, std::size_t budget, const Options& options, bool manual,
              double delay, double replay, double seconds) {
    // Pinned: the figures must not depend on how loaded the machine happens to be.
    platform::GstDelayCodec gst("superfast", platform::GstDelayCodec::PresetChoice::Pinned);
    CalibratedCodec codec(gst, options);
    practice::DelayBuffer buffer(codec, budget, replay);
    buffer.SetDelay(delay);
    std::vector<std::uint8_t> texture(static_cast<std::size_t>(width) * height * 4);
    std::vector<std::uint8_t> raw;
    std::vector<double> stepMs;
    std::vector<double> ageErrors;
    double mseSum = 0;
    double ssimSum = 0;
    int measured = 0;
    double minPsnr = 99;
    double minSsim = 1;
    RunResult result;
    const double total = delay + seconds;
    const int steps = static_cast<int>(total * Fps);
    std::int64_t lastIndex = -1;
    const auto threadsStart = ThreadTimes();
    const double cpuStart = ProcessCpuSeconds();
    const double mainCpuStart = ThreadCpuSeconds();
    const long long helperStart = helperCpuMicros.load();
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
        if (now < delay + 1.0 / Fps) continue;  // still filling
        stepMs.push_back(ms);
        ++result.steps;
        if (const auto* shown = buffer.Shown()) {
            ++result.shownSteps;
            ageErrors.push_back(std::abs(now - shown->CaptureTime - delay) * 1000.0);
            // Every 13th picture: 13 shares no factor with the key-picture spacing, so key and
            // other pictures are sampled in their proportion.
            if (manual && changed && result.shownSteps % 13 == 0) {
                source(static_cast<std::int64_t>(std::llround(shown->CaptureTime * Fps)), raw);
                const double mse = Mse(*shown->Rgba, raw);
                const double ssim = Ssim(*shown->Rgba, raw, width, height);
                mseSum += mse;
                ssimSum += ssim;
                ++measured;
                minPsnr = std::min(minPsnr, Psnr(mse));
                minSsim = std::min(minSsim, ssim);
            }
        } else {
            ageErrors.push_back(delay * 1000.0);  // nothing shown when something was due
        }
    }
    // Read while the stream's threads still live: their times go with them.
    const double encoder = NamedThreadsCpuSeconds(threadsStart, "encsrc");
    const double decoder = NamedThreadsCpuSeconds(threadsStart, "decsrc");
    const double processCpu = ProcessCpuSeconds() - cpuStart;
    const double mainCpu = ThreadCpuSeconds() - mainCpuStart;
    const double helperCpu = (helperCpuMicros.load() - helperStart) / 1e6;
    result.coderCpu = std::max(0.0, processCpu - mainCpu - helperCpu) / total;
    result.encoderCpu = encoder / total;
    result.decoderCpu = decoder / total;
    if (auto* stream = codec.Stream()) {
        result.dropped = stream->DroppedPictures();
        result.longestKeyInterval = stream->LongestKeyInterval();
        result.bitrateKbps = stream->BitrateKbps();
    }
    const bool fullChroma = options.chroma ? options.chroma == 444 : buffer.Plan().FullChroma;
    result.coding = (options.preset.empty() ? std::string(buffer.Plan().Preset) : options.preset) + (fullChroma ? " 444" : " 420");
    result.storedBytesPerSecond = buffer.EncodedBytes() / total;
    result.psnr = measured ? Psnr(mseSum / measured) : 0;
    result.minPsnr = measured ? minPsnr : 0;
    result.ssim = measured ? ssimSum / measured : 0;
    result.minSsim = measured ? minSsim : 0;
    result.mainThreadMedianMs = Percentile(stepMs, 0.5);
    result.ageErrorP99Ms = Percentile(ageErrors, 0.99);
    return result;
}

std::size_t BudgetMb(int height) { return height > 720 ? 1024 : 512; }

void Summary(const std::string& label, const Source& source, int width, int height, const Options& options) {
    const std::size_t budgetMb = BudgetMb(height);
    const std::size_t budget = budgetMb * 1000 * 1000;
    const double replay = practice::DelayBudget::DefaultReplaySeconds;
    const auto manual = Run(source, width, height, budget, options, true, options.delay, replay, options.seconds);
    const auto real = Run(source, width, height, budget, options, false, options.delay, replay, options.seconds);
    const double pixels = static_cast<double>(width) * height * Fps;
    const double storedMb = manual.storedBytesPerSecond / 1e6;
    std::fprintf(stderr,
                 "# %s %dx%d: %s, %d kbit/s cap; manual clock: psnr %.2f dB (min %.2f), ssim %.4f (min %.4f), age-error-p99 %.1f ms, "
                 "main-thread %.2f ms, peak stored %.1f MB, coder %.2f s/s (encoder %.2f, decoder %.2f), longest key interval "
                 "%.2f s, dropped %llu; real clock: age-error-p99 %.1f ms, main-thread %.2f ms, stored %.2f MB/s, coder %.2f s/s "
                 "(encoder %.2f, decoder %.2f), dropped %llu, steps %d shown %d\n",
                 label.c_str(), width, height, manual.coding.c_str(), manual.bitrateKbps, manual.psnr, manual.minPsnr, manual.ssim, manual.minSsim,
                 manual.ageErrorP99Ms, manual.mainThreadMedianMs, manual.peakStoredBytes / 1e6, manual.coderCpu, manual.encoderCpu,
                 manual.decoderCpu, manual.longestKeyInterval, static_cast<unsigned long long>(manual.dropped), real.ageErrorP99Ms,
                 real.mainThreadMedianMs, real.storedBytesPerSecond / 1e6, real.coderCpu, real.encoderCpu, real.decoderCpu,
                 static_cast<unsigned long long>(real.dropped), real.steps, real.shownSteps);
    std::printf(
        "delay-buffer %dx%d@%d: raw-rgba %.1f MB/s, raw-i420 %.1f MB/s, stored %.1f MB/s, psnr %.1f dB, max-delay %.0f s in "
        "%zu MB, main-thread %.1f ms/step, age-error-p99 %.0f ms\n",
        width, height, Fps, pixels * 4 / 1e6, pixels * 1.5 / 1e6, storedMb, manual.psnr,
        storedMb > 0 ? static_cast<double>(budgetMb) / storedMb : 0.0, budgetMb, real.mainThreadMedianMs,
        std::max(manual.ageErrorP99Ms, real.ageErrorP99Ms));
    std::fflush(stdout);
}

void Table(const std::string& label, const Source& source, int width, int height, const Options& options) {
    const std::size_t budgetMb = BudgetMb(height);
    const std::size_t budget = budgetMb * 1000 * 1000;
    std::printf("# %s %dx%d in %zu MB: delay s | coding | cap kbit/s | stored MB/s | memory MB | psnr dB (min) | ssim (min) | "
                "coder cpu s/s (encoder, decoder) | key interval s\n",
                label.c_str(), width, height, budgetMb);
    for (double delay : options.delays) {
        // The delay stays at the summary's; the replay window makes the stream's plan the delay's
        // (a delay within the default window is planned as the window, as on the screen).
        const auto run = Run(source, width, height, budget, options, true, std::min(delay, options.delay),
                             std::max(delay, practice::DelayBudget::DefaultReplaySeconds), options.tableSeconds);
        const double rate = run.storedBytesPerSecond / 1e6;
        std::printf("delay-table %s %dx%d %4.0f | %s | %6d | %5.2f | %6.0f | %5.2f (%5.2f) | %.4f (%.4f) | %.2f (%.2f, %.2f) | %.2f\n",
                    label.c_str(), width, height, delay, run.coding.c_str(), run.bitrateKbps, rate, rate * delay, run.psnr, run.minPsnr, run.ssim,
                    run.minSsim, run.coderCpu, run.encoderCpu, run.decoderCpu, run.longestKeyInterval);
        std::fflush(stdout);
    }
}

std::vector<Photo> Photographs(std::string& folder, const char* script, const char* name) {
    if (folder.empty()) {
        folder = std::string(STEPBACK_BENCH_DATA_DIR "/") + name;
        const std::string fetch = std::string("sh '" STEPBACK_BENCH_SOURCE_DIR "/") + script + "' '" + folder + "'";
        if (std::system(fetch.c_str()) != 0) std::fprintf(stderr, "could not fetch the %s photographs\n", name);
    }
    std::vector<Photo> photos;
    if (std::filesystem::is_directory(folder)) photos = LoadPhotos(folder);
    if (photos.empty()) std::fprintf(stderr, "no photographs in %s; the %s sequence is skipped\n", folder.c_str(), name);
    return photos;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--seconds") options.seconds = std::atof(next().c_str());
        else if (arg == "--table-seconds") options.tableSeconds = std::atof(next().c_str());
        else if (arg == "--delay") options.delay = std::atof(next().c_str());
        else if (arg == "--delays") {
            options.delays.clear();
            std::istringstream list(next());
            std::string item;
            while (std::getline(list, item, ','))
                if (std::atof(item.c_str()) > 0) options.delays.push_back(std::atof(item.c_str()));
        } else if (arg == "--source") options.sources.push_back(next());
        else if (arg == "--kbps") options.kbps = std::atoi(next().c_str());
        else if (arg == "--crf") options.crf = std::atoi(next().c_str());
        else if (arg == "--key-seconds") options.keySeconds = std::atof(next().c_str());
        else if (arg == "--chroma") options.chroma = std::atoi(next().c_str());
        else if (arg == "--preset") options.preset = next();
        else if (arg == "--x264-options") options.encoderOptions = next();
        else if (arg == "--images") options.images = next();
        else if (arg == "--detailed-images") options.detailedImages = next();
        else if (arg == "--detailed-noise") options.detailedNoise = std::atoi(next().c_str());
        else if (arg == "--no-summary") options.summary = false;
        else if (arg == "--size") {
            int w = 0, h = 0;
            if (std::sscanf(next().c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) options.sizes.push_back({w, h});
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (options.chroma != 0 && options.chroma != 420 && options.chroma != 444) {
        std::fprintf(stderr, "--chroma takes 420 or 444\n");
        return 2;
    }
    if (options.sizes.empty()) options.sizes = {{1280, 720}, {1920, 1080}};
    if (options.sources.empty() || std::find(options.sources.begin(), options.sources.end(), "all") != options.sources.end())
        options.sources = {"skimage", "detailed", "detailed-noisy", "synthetic"};
    engine::Log::SetLevel(engine::LogLevel::Warning);

    auto measure = [&](const std::string& label, int w, int h, const Source& source) {
        if (options.summary) Summary(label, source, w, h, options);
        if (!options.delays.empty()) Table(label, source, w, h, options);
    };
    for (const auto& name : options.sources) {
        if (name == "skimage" || name == "detailed" || name == "detailed-noisy") {
            const bool skimage = name == "skimage";
            auto photos = skimage ? Photographs(options.images, "fetch_skimage_data.sh", "skimage")
                                  : Photographs(options.detailedImages, "fetch_lomiri_data.sh", "lomiri");
            if (photos.empty()) continue;
            std::printf("# %s: %zu photographs of %s\n", name.c_str(), photos.size(),
                        skimage ? "python3-skimage" : "lomiri-wallpapers-16.04");
            for (auto [w, h] : options.sizes) {
                const int noise = skimage ? 1 : name == "detailed" ? options.detailedNoise : 2 * options.detailedNoise;
                NaturalSequence sequence(photos, w, h, noise);
                measure(name, w, h, [&](std::int64_t i, std::vector<std::uint8_t>& out) { sequence.Render(i, out); });
            }
        } else if (name == "synthetic") {
            std::printf("# synthetic camera\n");
            for (auto [w, h] : options.sizes) {
                platform::SyntheticPicture picture(w, h, Fps);
                measure(name, w, h, [&](std::int64_t i, std::vector<std::uint8_t>& out) {
                    out.resize(static_cast<std::size_t>(w) * h * 4);
                    picture.Render(i, out);
                });
            }
        } else {
            std::fprintf(stderr, "unknown source %s\n", name.c_str());
            return 2;
        }
    }
    return 0;
}
