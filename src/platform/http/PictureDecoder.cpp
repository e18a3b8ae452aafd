/*
 * Turns PNG or JPEG bytes into RGBA pixels and loads them into a texture. DecodeFile reads the
 * bytes and calls Decode, which makes a texture and calls DecodeInto, where the leading bytes
 * choose the libpng or the TurboJPEG path. Both paths read the header, check the size, decode into
 * a temporary buffer and touch the texture last.
 */
#include "platform/http/PictureDecoder.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform {
namespace {

// The limit bounds the pixel buffer: 16384 x 16384 at 4 bytes each is 1 GiB. A side of exactly
// MaxSide still passes.
engine::Result<void> CheckSize(long width, long height) {
    if (width <= 0 || height <= 0) return engine::Failure("picture has no pixels");
    if (width > PictureDecoder::MaxSide || height > PictureDecoder::MaxSide)
        return engine::Failure("picture of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels is larger than " + std::to_string(PictureDecoder::MaxSide) +
                               " on a side");
    return {};
}

engine::Result<void> DecodePng(engine::Texture& texture, std::span<const std::uint8_t> data) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return engine::Failure(std::string("cannot read PNG: ") + image.message);
    auto size = CheckSize(image.width, image.height);
    if (!size) {
        // Giving up between begin and finish leaves libpng's read state allocated, so it is
        // released here.
        png_image_free(&image);
        return size;
    }
    // Has to be set before PNG_IMAGE_SIZE, which computes from it. It also makes libpng convert
    // grey, palette and 16-bit pictures to 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return engine::Failure("cannot read PNG: " + message);
    }
    return texture.LoadPixels(static_cast<int>(image.width), static_cast<int>(image.height), pixels);
}

engine::Result<void> DecodeJpeg(engine::Texture& texture, std::span<const std::uint8_t> data) {
    tjhandle handle = tjInitDecompress();
    if (!handle) return engine::Failure("cannot read JPEG: no decoder");
    // The decoder handle is released on every path below.
    struct Release {
        tjhandle h;
        ~Release() { tjDestroy(h); }
    } release{handle};
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto* bytes = const_cast<unsigned char*>(data.data());
    if (tjDecompressHeader3(handle, bytes, static_cast<unsigned long>(data.size()), &width, &height,
                            &subsampling, &colorspace) != 0)
        return engine::Failure(std::string("cannot read JPEG: ") + tjGetErrorStr2(handle));
    auto size = CheckSize(width, height);
    if (!size) return size;
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    // The pitch of 0 means tightly packed rows. A non-zero result can be a mere warning, so the
    // pixels are kept unless the error is fatal.
    if (tjDecompress2(handle, bytes, static_cast<unsigned long>(data.size()), pixels.data(), width, 0,
                      height, TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0 &&
        tjGetErrorCode(handle) == TJERR_FATAL)
        return engine::Failure(std::string("cannot read JPEG: ") + tjGetErrorStr2(handle));
    return texture.LoadPixels(width, height, pixels);
}

}  // namespace

bool PictureDecoder::IsPng(std::span<const std::uint8_t> data) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return data.size() >= 8 && std::memcmp(data.data(), signature, 8) == 0;
}

bool PictureDecoder::IsJpeg(std::span<const std::uint8_t> data) {
    return data.size() >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

engine::Result<void> PictureDecoder::DecodeInto(engine::Texture& texture, std::span<const std::uint8_t> data) {
    if (IsPng(data)) return DecodePng(texture, data);
    if (IsJpeg(data)) return DecodeJpeg(texture, data);
    if (data.empty()) return engine::Failure("cannot read picture: no data");
    return engine::Failure("cannot read picture: neither PNG nor JPEG");
}

engine::Result<std::shared_ptr<engine::Texture>> PictureDecoder::Decode(std::span<const std::uint8_t> data) {
    // The 8 x 8 size is a placeholder that LoadPixels replaces with the picture's own.
    auto texture = engine::Texture::Create(8, 8);
    auto decoded = DecodeInto(*texture, data);
    if (!decoded) return engine::Failure(decoded.Error());
    return texture;
}

engine::Result<std::shared_ptr<engine::Texture>> PictureDecoder::DecodeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return engine::Failure("cannot open picture " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = Decode(bytes);
    // The path is added at the end, as in "cannot read picture: no data (a.png)".
    if (!decoded) return engine::Failure(decoded.Error() + " (" + path + ")");
    return decoded;
}

}  // namespace platform
