/*
 * Saves 8-bit RGBA pictures as PNG files and loads PNG files back into the same form, through
 * libpng. Both saving calls meet in the raw-pointer one, which writes beside the target and
 * renames only after the rows are encoded and the file is closed. Saving uses libpng's row
 * interface with its longjmp errors, loading its simplified interface, which returns a status and
 * a message.
 */
#include "render/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/Assert.h"

namespace render {

// Pixels are found by row: at Width 10, (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. Bytes 255,
// 128, 0, 255 there give 0xFF8000FF.
std::uint32_t RgbaImage::At(int x, int y) const {
    ENGINE_ASSERT(x >= 0 && y >= 0 && x < Width && y < Height,
                  "RgbaImage::At: coordinates outside the picture; keep x below Width and y below Height");
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)) * 4;
    return (std::uint32_t(Pixels[i]) << 24) | (std::uint32_t(Pixels[i + 1]) << 16) |
           (std::uint32_t(Pixels[i + 2]) << 8) | std::uint32_t(Pixels[i + 3]);
}

namespace {

// Writes the whole picture to an open file. libpng reports errors by longjmp, so this function
// keeps nothing with a destructor alive and changes none of its arguments.
bool WritePngRows(std::FILE* file, png_uint_32 width, png_uint_32 height, const std::uint8_t* rgba,
                  std::ptrdiff_t stride) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp gives 0 now; an error in a later libpng call jumps back here with a nonzero value, so
    // both structs exist before this point and are freed in the branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Screenshots are written often by scripts: favour speed over the last few percent of size.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<std::ptrdiff_t>(y) * stride));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

engine::Result<void> PngWriter::Write(const std::string& path, int width, int height, const std::uint8_t* rgba, int stride) {
    if (width <= 0 || height <= 0 || !rgba) return engine::Failure("nothing to write to " + path);
    if (stride == 0) stride = width * 4;
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return engine::Failure("cannot write " + path + ": " + std::strerror(errno));
    const bool written = WritePngRows(file, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), rgba, stride);
    // Buffered bytes may reach the disk only at fclose, so its result counts as part of the write.
    const bool closed = std::fclose(file) == 0;
    if (!written) {
        std::remove(temporary.c_str());
        return engine::Failure("libpng failed writing " + path);
    }
    if (!closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Copied before std::remove, which can change errno.
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        return engine::Failure("cannot write " + path + ": " + reason);
    }
    return {};
}

engine::Result<void> PngWriter::Write(const std::string& path, const RgbaImage& image) {
    // Guards the row loop against reading past Pixels. A 0 by 0 picture without pixels passes here
    // and is refused by the other Write.
    if (image.Pixels.size() != static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4) {
        return engine::Failure("picture size does not match its pixels for " + path);
    }
    return Write(path, image.Width, image.Height, image.Pixels.data());
}

engine::Result<RgbaImage> PngWriter::Read(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return engine::Failure("cannot read PNG " + path + ": " + image.message);
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.Width = static_cast<int>(image.width);
    out.Height = static_cast<int>(image.height);
    // The format is set first because PNG_IMAGE_SIZE depends on it: four bytes a pixel for RGBA.
    out.Pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return engine::Failure("cannot decode PNG " + path + ": " + image.message);
    }
    return out;
}

}  // namespace render
