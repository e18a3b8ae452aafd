/*
 * Turns a query into a checked request and a request into a greyscale JPEG held in memory.
 * ParseQuery stops at the first bad value and leaves the defaults of QrRequest for absent keys.
 * MakeJpeg checks the ranges again, since it can be called without ParseQuery, then encodes the
 * data, paints each dark module as a square of pixels and compresses the result. No state is kept
 * between calls.
 */
#include "server/media/QrCodeImage.h"

#include <cerrno>
#include <charconv>
#include <memory>

#include <qrencode.h>
#include <turbojpeg.h>

namespace server {
namespace {

using service::Fail;
using service::Result;

constexpr int JpegQuality = 92;

// A whole decimal number without sign or spaces, within [low, high].
Result<int> ParseBounded(const std::string& key, const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is no digit, so "12a" leaves ptr short of end.
    // It would accept "-5", hence the sign check. A number too large for int sets ec and is
    // refused here as well.
    if (text.empty() || ec != std::errc() || ptr != end || text[0] == '-' || text[0] == '+')
        return Fail("query value " + key + "=" + text + " is not a whole number");
    if (value < low || value > high)
        return Fail("query value " + key + "=" + text + " must be " + std::to_string(low) + " to " +
                    std::to_string(high));
    return value;
}

QRecLevel ToQrencode(QrErrorLevel level) {
    switch (level) {
        case QrErrorLevel::L: return QR_ECLEVEL_L;
        case QrErrorLevel::M: return QR_ECLEVEL_M;
        case QrErrorLevel::Q: return QR_ECLEVEL_Q;
        case QrErrorLevel::H: return QR_ECLEVEL_H;
    }
    // Reached only by a value outside the enumeration, for instance one made by a cast.
    return QR_ECLEVEL_L;
}

}  // namespace

Result<QrErrorLevel> QrCodeImage::ParseErrorLevel(std::string_view text) {
    // Exactly one character is accepted, so "" and "LL" both fall through to the error.
    if (text.size() == 1) {
        switch (text[0]) {
            case 'L': case 'l': return QrErrorLevel::L;
            case 'M': case 'm': return QrErrorLevel::M;
            case 'Q': case 'q': return QrErrorLevel::Q;
            case 'H': case 'h': return QrErrorLevel::H;
            default: break;
        }
    }
    return Fail("query value error=" + std::string(text) + " must be one of L, M, Q, H");
}

Result<QrRequest> QrCodeImage::ParseQuery(const std::map<std::string, std::string>& query) {
    QrRequest request;
    const auto data = query.find("data");
    if (data == query.end() || data->second.empty()) return Fail("query value data is missing or empty");
    request.Data = data->second;
    if (const auto it = query.find("error"); it != query.end()) {
        auto level = ParseErrorLevel(it->second);
        if (!level) return Fail(level.Error());
        request.ErrorLevel = level.Value();
    }
    if (const auto it = query.find("margin"); it != query.end()) {
        auto margin = ParseBounded("margin", it->second, 0, MaxMargin);
        if (!margin) return Fail(margin.Error());
        request.Margin = margin.Value();
    }
    if (const auto it = query.find("size"); it != query.end()) {
        auto size = ParseBounded("size", it->second, 1, MaxSize);
        if (!size) return Fail(size.Error());
        request.Size = size.Value();
    }
    if (const auto it = query.find("output"); it != query.end() && it->second != "image/jpeg")
        return Fail("query value output=" + it->second + " is not offered; only image/jpeg is");
    // The type is checked but not stored, as it has no effect on the picture.
    if (const auto it = query.find("type"); it != query.end()) {
        auto type = ParseBounded("type", it->second, 0, 1000);
        if (!type) return Fail(type.Error());
    }
    return request;
}

Result<std::vector<uint8_t>> QrCodeImage::MakeJpeg(const QrRequest& request) {
    return MakeJpeg(request.Data, request.ErrorLevel, request.Margin, request.Size);
}

Result<std::vector<uint8_t>> QrCodeImage::MakeJpeg(std::string_view data, QrErrorLevel errorLevel, int margin,
                                                   int size) {
    if (data.empty()) return Fail("the QR code's data is empty");
    // Checking the length first also keeps it well within int for the cast in the encoder call.
    if (data.size() > MaxDataBytes)
        return Fail("the QR code's data has " + std::to_string(data.size()) + " bytes; at most " +
                    std::to_string(MaxDataBytes) + " are encoded");
    if (margin < 0 || margin > MaxMargin)
        return Fail("margin " + std::to_string(margin) + " must be 0 to " + std::to_string(MaxMargin));
    if (size < 1 || size > MaxSize) return Fail("size " + std::to_string(size) + " must be 1 to " + std::to_string(MaxSize));

    // Ownership: QRcode_encodeData allocates the code, freed by the unique_ptr.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                          ToQrencode(errorLevel)),
        &QRcode_free);
    if (!code) {
        // libqrencode reports data too long for the level through errno, so it is read before any
        // other call could change it.
        if (errno == ERANGE) return Fail("the QR code's data does not fit at this error-correction level");
        return Fail("the QR code cannot be made");
    }
    // The library was given version 0 and chose the smallest symbol that fits, so the width is
    // known only now. The quiet zone counts on both sides: 21 modules with margin 4 make 29.
    const int modules = code->width + 2 * margin;
    // Dividing checks the limit before the side is computed. With size 40, 1024 / 40 is 25, so 29
    // modules are refused; with size 4 up to 256 modules pass, exactly 1024 pixels.
    if (modules > MaxSide / size)
        return Fail("the picture would be " + std::to_string(modules * size) + " pixels wide; at most " +
                    std::to_string(MaxSide) + " are made");
    const int side = modules * size;

    // One byte per pixel, all white, so the quiet zone needs no drawing and only dark modules are
    // painted.
    std::vector<unsigned char> pixels(static_cast<size_t>(side) * side, 0xFF);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of a module's byte says dark or light; the other bits carry
            // information about its role and must be masked off.
            if ((code->data[y * code->width + x] & 1) == 0) continue;
            for (int dy = 0; dy < size; ++dy) {
                // With margin 4 and size 4, module (0, 0) covers rows and columns 16 to 19.
                unsigned char* row = pixels.data() + static_cast<size_t>((margin + y) * size + dy) * side;
                std::fill_n(row + (margin + x) * size, size, 0x00);
            }
        }
    }

    tjhandle handle = tjInitCompress();
    if (handle == nullptr) return Fail("the JPEG encoder cannot start");
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    // The third argument pair is width and row pitch, equal because a grey pixel is one byte. The
    // null pointer makes TurboJPEG allocate the output itself.
    const int rc = tjCompress2(handle, pixels.data(), side, side, side, TJPF_GRAY, &jpeg, &jpegSize, TJSAMP_GRAY,
                               JpegQuality, TJFLAG_ACCURATEDCT);
    std::vector<uint8_t> out;
    if (rc == 0) out.assign(jpeg, jpeg + jpegSize);
    // Ownership: TurboJPEG allocated the output buffer; it is freed here after copying.
    tjFree(jpeg);
    tjDestroy(handle);
    // The result is checked after the releases above, so a failed compression leaks neither buffer
    // nor handle.
    if (rc != 0) return Fail("the JPEG encoder failed");
    return out;
}

}  // namespace server
