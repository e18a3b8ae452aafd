/*
 * Encodes form fields and files into one multipart/form-data body and the content type that goes
 * with it. The first Encode draws random boundaries until none occurs in a part's data, then hands
 * over to the second, which writes the parts in order. Content type and body belong together,
 * since both carry the same boundary.
 */
#include "platform/http/MultipartForm.h"

#include <random>

namespace platform {
namespace {

std::string RandomBoundary() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device device;
    // The 62 characters in digits have indexes 0 to 61, and both ends are included here.
    std::uniform_int_distribution<int> pick(0, 61);
    std::string boundary = "----StepbackFormBoundary";
    for (int i = 0; i < 24; ++i) boundary += digits[pick(device)];
    return boundary;
}

}  // namespace

std::string MultipartForm::QuoteParameter(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

MultipartForm::Encoded MultipartForm::Encode(const std::vector<FormPart>& parts) {
    for (;;) {
        std::string boundary = RandomBoundary();
        bool clash = false;
        for (const auto& part : parts) clash = clash || part.Data.find(boundary) != std::string::npos;
        if (!clash) return Encode(parts, boundary);
    }
}

MultipartForm::Encoded MultipartForm::Encode(const std::vector<FormPart>& parts, const std::string& boundary) {
    Encoded encoded;
    encoded.ContentType = "multipart/form-data; boundary=" + boundary;
    // Only an estimate to spare reallocations: with the 48-character random boundary, a file
    // part's fixed text takes 150 bytes, within the 160 allowed. Longer escaped names just make
    // the string grow.
    std::size_t size = boundary.size() + 8;
    for (const auto& part : parts) size += part.Data.size() + part.Name.size() + part.FileName.size() + 160;
    encoded.Body.reserve(size);
    for (const auto& part : parts) {
        std::string& b = encoded.Body;
        b += "--" + boundary + "\r\n";
        b += "Content-Disposition: form-data; name=\"" + QuoteParameter(part.Name) + "\"";
        if (!part.FileName.empty()) b += "; filename=\"" + QuoteParameter(part.FileName) + "\"";
        b += "\r\n";
        if (!part.ContentType.empty()) b += "Content-Type: " + part.ContentType + "\r\n";
        else if (!part.FileName.empty()) b += "Content-Type: application/octet-stream\r\n";
        b += "\r\n";
        b += part.Data;
        b += "\r\n";
    }
    // The two extra dashes mark the end of the form; with no parts this line is the whole body.
    encoded.Body += "--" + boundary + "--\r\n";
    return encoded;
}

std::string_view HttpMethodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get: return "GET";
        case HttpMethod::Post: return "POST";
        case HttpMethod::Put: return "PUT";
    }
    return "GET";
}

}  // namespace platform
