#pragma once
// The QR-code pictures of the service's /action/qrcode/generate endpoint: the data encoded with
// libqrencode at the asked error-correction level, drawn with `size` pixels per module and a
// quiet zone of `margin` modules around it, as a greyscale JPEG (TurboJPEG). Bad query values get
// an error that names the value and the accepted range.
//
//   auto request = server::QrCodeImage::ParseQuery(query);   // data, error, margin, size, output
//   if (request) jpeg = server::QrCodeImage::MakeJpeg(request.Value());

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "service/Result.h"

namespace server {

enum class QrErrorLevel { L = 0, M = 1, Q = 2, H = 3 };

struct QrRequest {
    std::string Data;
    QrErrorLevel ErrorLevel = QrErrorLevel::L;
    int Margin = 4;
    int Size = 4;
};

class QrCodeImage {
public:
    static constexpr int MaxMargin = 40;
    static constexpr int MaxSize = 40;
    // Largest picture side in pixels: a phone screen shows no more, and a 4,000-pixel picture took
    // the worker 85 ms, long enough for a few such requests to hold up everyone else.
    static constexpr int MaxSide = 1024;
    // Longer data is refused before encoding: pairing links are under 200 bytes, and every level
    // holds this much (a version 40 code at level H takes 1,273 bytes).
    static constexpr size_t MaxDataBytes = 1024;

    // "L", "M", "Q" or "H" (either case).
    static service::Result<QrErrorLevel> ParseErrorLevel(std::string_view text);

    // Reads the endpoint's query values: data (required, not empty), error (default L), margin
    // (default 4), size (default 4), output (when present it must be image/jpeg), type (when
    // present a whole number; there is only one picture type). Other keys are ignored, such as the
    // bare number clients append to avoid caches.
    static service::Result<QrRequest> ParseQuery(const std::map<std::string, std::string>& query);

    static service::Result<std::vector<uint8_t>> MakeJpeg(const QrRequest& request);
    static service::Result<std::vector<uint8_t>> MakeJpeg(std::string_view data, QrErrorLevel errorLevel, int margin,
                                                          int size);
};

}  // namespace server
