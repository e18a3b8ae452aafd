/*
 * Supplies the HTTP tests with scratch files, a bounded wait and pictures of known content.
 * RunUntil drives whatever step the caller passes, so the same loop can serve a bare context pump
 * or a whole app frame. PngBytes and JpegBytes encode the pixels of TestPixels in memory, so a
 * test can serve a picture and work out what its decoded pixels should be.
 */
#pragma once
// Helpers for the HTTP tests: a temporary directory, pumping a GLib context until something holds
// (in real time, since the network runs in real time), and small PNG and JPEG pictures.

#include <glib.h>
#include <png.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace testing_http {

// Owns a fresh directory and deletes it with everything in it at the end of the scope.
class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stepback-http-XXXXXX").string();
        // mkdtemp writes the final name into its argument, so it gets a writable copy with its own
        // terminator.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = ::mkdtemp(buffer.data());
        _path = made ? made : "";
    }
    ~TempDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    // A copy would delete the directory while the other object still uses it.
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& Path() const { return _path; }

private:
    std::string _path;
};

// Calls `step` (one pump, or one app frame) until `done` holds or `seconds` of real time passed.
inline bool RunUntil(const std::function<void()>& step, const std::function<bool()>& done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // `done` is asked before the deadline is checked, so a condition that already holds
        // succeeds without a step.
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        // Asked again here so that the step that finishes the work is not followed by a pause.
        // `done` therefore runs up to twice per round and should have no side effects.
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A file that cannot be opened reads as "", the same as an empty one.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the content can be read back as
    // soon as the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

// A width x height picture whose pixel (x, y) is (x * 10, y * 10, 77, 255).
inline std::vector<std::uint8_t> TestPixels(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // The values wrap past 255: x = 25 gives 250, but x = 26 gives 260 - 256 = 4.
            p[0] = static_cast<std::uint8_t>(x * 10);
            p[1] = static_cast<std::uint8_t>(y * 10);
            p[2] = 77;
            p[3] = 255;
        }
    return rgba;
}

inline std::string PngBytes(int width, int height) {
    auto rgba = TestPixels(width, height);
    png_image image;
    // libpng's simplified API requires the image's opaque pointer to be null before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer this call only reports the size needed; the second one writes, and sets
    // size to the bytes really used, hence the resize.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline std::string JpegBytes(int width, int height) {
    auto rgba = TestPixels(width, height);
    tjhandle handle = tjInitCompress();
    // A null buffer makes TurboJPEG allocate one, which must go back through tjFree after its
    // bytes are copied out.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // JPEG is lossy, so decoded pixels only come close to TestPixels, even at quality 95 with full
    // colour resolution.
    tjCompress2(handle, rgba.data(), width, 0, height, TJPF_RGBA, &jpeg, &size, TJSAMP_444, 95, 0);
    std::string out(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

}  // namespace testing_http
