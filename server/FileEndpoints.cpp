// Uploads, media files, and the certificate authority's download page.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/Assert.h"
#include "server/FileEndpoints.h"
#include "server/MediaFiles.h"
#include "server/MultipartReader.h"
#include "server/RefusingSink.h"
#include "server/UploadSink.h"
#include "service/JsonWriter.h"

namespace server {
namespace {

bool IsGuid(std::string_view text) {
    static const std::regex pattern("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return std::regex_match(text.begin(), text.end(), pattern);
}

// The length of the well-formed UTF-8 sequence at the start of `text` (shortest form, no
// surrogates, at most U+10FFFF) and its code point, or 0 when it is not one.
size_t Utf8Sequence(std::string_view text, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

// Characters that are valid but make a name misleading or awkward in a listing: C1 controls,
// line and paragraph separators, bidirectional controls, the byte order mark, and the
// replacement character that the form parser may already have put in for a malformed byte.
bool IsUnsafeCharacter(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x200E || c == 0x200F || c == 0xFEFF || c == 0xFFFD;
}

// The last segment of a client's file name, with anything but letters, digits, ".", "-", "_" and
// safe non-ASCII characters turned into "_" (each byte of a malformed UTF-8 sequence too, so the
// stored name is the name the answer shows), no leading dot, at most 100 bytes.
std::string SafeFileName(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            char32_t codePoint = 0;
            const size_t length = Utf8Sequence(name.substr(i), codePoint);
            if (length == 0 || IsUnsafeCharacter(codePoint)) {
                out += '_';
                i += std::max<size_t>(length, 1);
            } else {
                out.append(name.substr(i, length));
                i += length;
            }
            continue;
        }
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        out += keep ? c : '_';
        ++i;
    }
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    if (out.size() > 100) {
        size_t cut = 100;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    if (out.empty()) out = "upload";
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ApiResponse FileEndpoints::CaFile(const std::string& caFile) {
    const std::string pem = caFile.empty() ? std::string() : ReadText(caFile);
    if (pem.empty()) return ApiResponse::NotFound("this service uses a certificate of its own, not the local authority");
    ApiResponse response = ApiResponse::Bytes(pem, "application/x-x509-ca-cert");
    response.Headers.emplace_back("Content-Disposition", "attachment; filename=\"stepback-ca.crt\"");
    return response;
}

ApiResponse FileEndpoints::CaPage(const std::string& caFile) {
    const bool available = !caFile.empty() && std::filesystem::exists(caFile);
    std::string body =
        "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>安装 Stepback 证书</title><style>body{font-family:sans-serif;max-width:34rem;margin:2rem auto;"
        "padding:0 1rem}</style></head><body><h1>安装 Stepback 本地证书</h1>";
    if (!available) {
        body += "<p>This service uses a certificate of its own; there is nothing to install.</p>";
    } else {
        body +=
            "<p><a href=\"/ca.crt\">下载证书 (download the certificate)</a></p>"
            "<p>手机第一次连接本机的 Stepback 服务前，需要信任这张证书一次：</p><ul>"
            "<li><b>iPhone / iPad</b>：用 Safari 打开本页并下载证书，在“设置 → 已下载描述文件”中安装，然后在"
            "“设置 → 通用 → 关于本机 → 证书信任设置”中打开对它的完全信任。</li>"
            "<li><b>Android</b>：下载证书后，在“设置 → 安全 → 加密与凭据 → 安装证书 → CA 证书”中选择它。</li>"
            "<li><b>电脑</b>：把证书导入浏览器或系统的受信任根证书颁发机构。</li></ul>"
            "<p>The file is the local certificate authority that this service made on its first start. Install "
            "it once on a phone (iOS: Settings, Profile Downloaded, then Settings, General, About, Certificate "
            "Trust Settings; Android: Settings, Security, Encryption and credentials, Install a certificate, CA "
            "certificate) so that the phone trusts this service's pages and connections.</p>";
    }
    body += "</body></html>";
    return ApiResponse::Html(std::move(body));
}

void FileEndpoints::Register(Router& router, EndpointContext& context) {
    EndpointContext* c = &context;

    router.Add("GET", "/video-game/files/{*}", [c](ApiRequest& request) {
        return MediaFiles::Serve(c->MediaDirectory, request.PathParameters[0], request.Range);
    });

    router.Add("GET", "/ca", [c](ApiRequest&) { return CaPage(c->CaCertificateFile); });
    router.Add("GET", "/ca.pem", [c](ApiRequest&) { return CaFile(c->CaCertificateFile); });
    router.Add("GET", "/ca.crt", [c](ApiRequest&) { return CaFile(c->CaCertificateFile); });

    // A phone video sent as a form with the parts "file" and "id" (a GUID). Stored per user; the
    // answer names the stored file. The token and the form's Content-Type are checked from the head;
    // the body then streams through an UploadSink into a temporary file, so an upload never sits in
    // memory and a refused one leaves nothing behind.
    RouteOptions upload;
    upload.BodyLimit = c->Options.UploadLimitBytes;
    // Check and MakeSink are called by Router::Admit on the listener thread that read the head,
    // the handler by Router::Answer on the same thread once the sink's Finish succeeded.
    upload.Check = [c](const ApiRequest& request) -> std::optional<ApiResponse> {
        if (auto refused = c->RefuseStranger(request)) return refused;
        if (auto boundary = MultipartReader::Boundary(request.ContentType); !boundary.Ok())
            return boundary.Failure().ToResponse();
        return std::nullopt;
    };
    upload.MakeSink = [c](const ApiRequest& request) -> std::unique_ptr<BodySink> {
        auto user = c->RequireUser(request);
        if (!user.Ok()) return std::make_unique<RefusingSink>(user.Failure());
        const std::string folder = (std::filesystem::path(c->UploadDirectory) / user.Value()).string();
        return std::make_unique<UploadSink>(folder, request.ContentType);
    };
    router.AddStreamed("POST", "/Upload", std::move(upload), [c](ApiRequest& request, BodySink& sink) {
        auto* received = dynamic_cast<UploadSink*>(&sink);
        ENGINE_ASSERT(received != nullptr, "/Upload: the route's MakeSink makes an UploadSink for every admitted request");
        auto user = c->RequireUser(request);
        if (!user.Ok()) return user.Failure().ToResponse();
        const std::string id(received->Id());
        if (!IsGuid(id)) return ApiResponse::BadRequest("id: not a GUID (8-4-4-4-12 hexadecimal digits)");
        const std::string storedName = id + "-" + SafeFileName(received->FileName());
        if (auto committed = received->Commit(storedName); !committed.Ok()) return committed.Failure().ToResponse();
        const int64_t size = received->FileBytes();
        auto record = c->Db.Query(
            "INSERT INTO uploads (name, user_id, bytes, created_ms) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT (name) DO UPDATE SET bytes = excluded.bytes, created_ms = excluded.created_ms");
        record->Bind(1, user.Value() + "/" + storedName).Bind(2, user.Value()).Bind(3, size).Bind(4, c->NowMs());
        if (!record->Run()) return ApiResponse::Error(500, "cannot record the upload");
        service::JsonWriter json;
        json.BeginObject();
        json.Key("Name");
        json.String(storedName);
        json.Key("Size");
        json.Int(size);
        json.EndObject();
        return ApiResponse::Json(json.Take());
    });
}

}  // namespace server
