/*
 * Encodes a packed 8-bit RGBA picture through libpng's C interface and reports failures as an
 * engine::Result. Write checks the size, makes the folder, encodes into a sibling file and renames
 * that to the target. A libpng error goes through OnPngError, which stores its text in the
 * PngErrorState on Write's stack and jumps back into Write, so the cleanup after the encoding runs
 * either way.
 */
#include "platform/gst/cover/CoverPngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

// libpng reports errors by longjmp; the handler keeps the message for the result.
struct PngErrorState {
    std::string Message;
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state) state->Message = message ? message : "unknown libpng error";
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

engine::Result<void> CoverPngFile::Write(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba) {
    // Widened before multiplying, so the product cannot overflow int: 1920 x 1080 needs 8,294,400
    // bytes. A longer span passes and its tail is ignored.
    if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * std::size_t(height) * 4)
        return engine::Failure(engine::ErrorKind::Invalid, "the picture has no pixels to write");
    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return engine::Failure(engine::ErrorKind::Io, "cannot make " + target.parent_path().string() + ": " + ec.message());
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return engine::Failure(engine::ErrorKind::Io, "cannot create " + temporary + ": " + std::strerror(errno));

    PngErrorState errorState;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errorState, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;
    if (png && info) {
        // The direct call returns 0; after a libpng error setjmp returns again with 1, which skips
        // the block and leaves `written` false.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, file);
            // Covers are written once and read often; a light compression keeps the worker quick.
            png_set_compression_level(png, 3);
            png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (int y = 0; y < height; ++y)
                png_write_row(png, const_cast<png_bytep>(rgba.data() + std::size_t(y) * std::size_t(width) * 4));
            png_write_end(png, info);
            written = true;
        }
    } else {
        errorState.Message = "libpng could not start";
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    // stdio may still hold bytes, so a full disk can show up only here or in fclose. The file is
    // closed on failure too, before it is removed.
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !flushed || !closed) {
        std::remove(temporary.c_str());
        return engine::Failure(engine::ErrorKind::Io,
                               "cannot write " + path + ": " + (errorState.Message.empty() ? std::strerror(errno) : errorState.Message));
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return engine::Failure(engine::ErrorKind::Io, "cannot rename " + temporary + " to " + path + ": " + ec.message());
    }
    return {};
}

}  // namespace platform
