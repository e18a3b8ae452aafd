#include "server/Router.h"

#include <cassert>

namespace server {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsParameter(std::string_view segment) {
    return segment.size() >= 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

std::vector<std::string_view> Router::Split(std::string_view path) {
    std::vector<std::string_view> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return segments;
}

void Router::Add(std::string method, std::string_view pattern, Handler handler) {
    assert(!pattern.empty() && pattern.front() == '/' && "Router::Add: patterns start with '/'");
    Route route{std::move(method), {}, std::move(handler)};
    for (auto segment : Split(pattern)) route.Segments.emplace_back(segment);
    _routes.push_back(std::move(route));
}

bool Router::Match(const Route& route, const std::vector<std::string_view>& segments,
                   std::vector<std::string>* parameters) {
    const bool rest = !route.Segments.empty() && route.Segments.back() == "{*}";
    if (rest ? segments.size() < route.Segments.size() : route.Segments.size() != segments.size()) return false;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (rest && i + 1 == route.Segments.size()) {
            if (parameters) {
                std::string joined;
                for (size_t k = i; k < segments.size(); ++k) {
                    if (k > i) joined += '/';
                    joined += segments[k];
                }
                parameters->push_back(std::move(joined));
            }
            return true;
        }
        if (IsParameter(route.Segments[i])) {
            if (parameters) parameters->emplace_back(segments[i]);
        } else if (!EqualsIgnoringCase(route.Segments[i], segments[i])) {
            return false;
        }
    }
    return true;
}

ApiResponse Router::Dispatch(ApiRequest& request) const {
    const auto segments = Split(request.Path);
    std::string allowed;
    for (const auto& route : _routes) {
        if (!Match(route, segments, nullptr)) continue;
        if (route.Method == request.Method || (request.Method == "HEAD" && route.Method == "GET")) {
            request.PathParameters.clear();
            Match(route, segments, &request.PathParameters);
            return route.Handle(request);
        }
        if (allowed.find(route.Method) == std::string::npos) {
            if (!allowed.empty()) allowed += ", ";
            allowed += route.Method;
        }
    }
    if (!allowed.empty()) {
        ApiResponse response = ApiResponse::Error(405, request.Method + " is not allowed here; use " + allowed);
        response.Headers.emplace_back("Allow", allowed);
        return response;
    }
    return ApiResponse::NotFound("no such endpoint: " + request.Path);
}

}  // namespace server
