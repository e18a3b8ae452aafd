// Local stand-ins for the outside services the app also uses: the QR-code picture generator and
// the short-video link parser (which knows only links to this service's own sample media).

#include "server/OutsideStandIns.h"

#include "service/Json.h"

#if STEPBACK_SERVER_MEDIA
#include "server/media/LinkParser.h"
#include "server/media/QrCodeImage.h"
#endif

namespace server {

void OutsideStandIns::Register(Router& router, EndpointContext& context) {
    EndpointContext* c = &context;
    // The link parser: /api?url=<share text or link>&minimal=false. Links to this service's own
    // sample clips answer the DouYinVideo form; anything else is 404.
    router.Add("GET", "/api", [c](ApiRequest& request) {
        const auto url = request.QueryValue("url");
        if (!url || url->empty()) return ApiResponse::BadRequest("url: missing");
#if STEPBACK_SERVER_MEDIA
        if (c->Links) {
            auto video = c->Links->Parse(*url, c->OriginOf(request) + "/video-game/files");
            if (!video.Ok()) return ApiResponse::NotFound("url: " + video.Error());
            return ApiResponse::Json(service::ToJson(video.Value()));
        }
#endif
        (void)c;
        return ApiResponse::NotFound("url: this service knows no share links");
    });
#if STEPBACK_SERVER_MEDIA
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
