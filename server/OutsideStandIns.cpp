// Local stand-ins for the outside services the app also uses: the QR-code picture generator and
// the short-video link parser (which knows only links to this service's own sample media).

#include "server/Endpoints.h"

#if STEPBACK_SERVER_MEDIA && __has_include("server/media/QrCodeImage.h")
#include "server/media/QrCodeImage.h"
#define STEPBACK_HAVE_QR 1
#endif

namespace server {

void OutsideStandIns::Register(Router& router, EndpointContext& context) {
    (void)context;
#if STEPBACK_HAVE_QR
    // The pairing QR code: data, error (L, M, Q, H), margin, size and output=image/jpeg.
    router.Add("GET", "/action/qrcode/generate", [](ApiRequest& request) {
        std::map<std::string, std::string> query(request.Query.begin(), request.Query.end());
        auto parsed = QrCodeImage::ParseQuery(query);
        if (!parsed.Ok()) return ApiResponse::BadRequest(parsed.Error());
        auto jpeg = QrCodeImage::MakeJpeg(parsed.Value());
        if (!jpeg.Ok()) return ApiResponse::BadRequest(jpeg.Error());
        ApiResponse response = ApiResponse::Bytes(std::string(jpeg.Value().begin(), jpeg.Value().end()), "image/jpeg");
        response.Headers.emplace_back("Cache-Control", "public, max-age=86400");
        return response;
    });
#else
    (void)router;
#endif
}

}  // namespace server
