// Local stand-ins for the outside services the app also uses: the QR-code picture generator and
// the short-video link parser (which knows only links to this service's own sample media).

#include "server/OutsideStandIns.h"

#include "server/media/LinkParser.h"
#include "server/media/QrCodeCache.h"
#include "server/media/QrCodeImage.h"
#include "service/Json.h"

namespace server {

void OutsideStandIns::Register(Router& router, EndpointContext& context,
                               const std::shared_ptr<QrCodeCache>& pictures) {
    EndpointContext* c = &context;
    // The link parser: /api?url=<share text or link>&minimal=false. Links to this service's own
    // sample clips answer the DouYinVideo form; anything else is 404.
    router.Add("GET", "/api", [c](ApiRequest& request) {
        const auto url = request.QueryValue("url");
        if (!url || url->empty()) return ApiResponse::BadRequest("url: missing");
        if (c->Links) {
            auto video = c->Links->Parse(*url, c->OriginOf(request) + "/video-game/files");
            if (!video.Ok()) return ApiResponse::NotFound("url: " + video.Error());
            return ApiResponse::Json(service::ToJson(video.Value()));
        }
        return ApiResponse::NotFound("url: this service knows no share links");
    });
    // The pairing QR code: data, error (L, M, Q, H), margin, size and output=image/jpeg.
    // Pictures are capped (QrCodeImage::MaxSide, MaxDataBytes) and kept in `pictures`, so that
    // repeated or large requests cannot keep the workers busy.
    router.Add("GET", "/action/qrcode/generate", [pictures](ApiRequest& request) {
        std::map<std::string, std::string> query(request.Query.begin(), request.Query.end());
        auto parsed = QrCodeImage::ParseQuery(query);
        if (!parsed.Ok()) return ApiResponse::BadRequest(parsed.Error());
        auto picture = pictures->Get(parsed.Value());
        if (!picture.Ok()) return ApiResponse::BadRequest(picture.Error());
        const auto& jpeg = *picture.Value().Jpeg;
        ApiResponse response = ApiResponse::Bytes(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
        response.Headers.emplace_back("Cache-Control", "public, max-age=86400");
        // Tells operators (and tests) whether the picture was made for this request.
        response.Headers.emplace_back("X-Stepback-Cache", picture.Value().FromCache ? "hit" : "miss");
        return response;
    });
}

}  // namespace server
