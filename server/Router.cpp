/*
 * Keeps routes in the order they were added and serves a request from the first one whose path and
 * method both fit. Admit splits the path, finds the route, runs its check and leaves the route's
 * index in the request; Answer uses that index to call the handler without matching again.
 * Dispatch runs both around a body held in memory. Routes are only ever appended, so an index from
 * Admit stays valid.
 */
#include "server/Router.h"

#include "engine/Assert.h"
#include "service/AsciiText.h"

namespace server {
namespace {

bool IsParameter(std::string_view segment) {
    return segment.size() >= 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

// Empty segments are dropped, so "/a//b/" and "/a/b" both give "a" and "b", and "/" gives none.
// The views point into `path`, which has to outlive them.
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

void Router::Add(std::string method, std::string_view pattern, Handler handler, RouteOptions options) {
    ENGINE_ASSERT(!pattern.empty() && pattern.front() == '/', "Router::Add: patterns start with '/'");
    ENGINE_ASSERT(!options.MakeSink, "Router::Add: a route with a sink is added with AddStreamed");
    Route route{std::move(method), {}, std::move(handler), nullptr, std::move(options)};
    // The pattern's segments are copied into strings, because the caller's pattern need not live
    // as long as the route.
    for (auto segment : Split(pattern)) route.Segments.emplace_back(segment);
    _routes.push_back(std::move(route));
}

void Router::AddStreamed(std::string method, std::string_view pattern, RouteOptions options, StreamedHandler handler) {
    ENGINE_ASSERT(!pattern.empty() && pattern.front() == '/', "Router::AddStreamed: patterns start with '/'");
    ENGINE_ASSERT(static_cast<bool>(options.MakeSink), "Router::AddStreamed: give the route a MakeSink");
    Route route{std::move(method), {}, nullptr, std::move(handler), std::move(options)};
    for (auto segment : Split(pattern)) route.Segments.emplace_back(segment);
    _routes.push_back(std::move(route));
}

bool Router::Match(const Route& route, const std::vector<std::string_view>& segments,
                   std::vector<std::string>* parameters) {
    const bool rest = !route.Segments.empty() && route.Segments.back() == "{*}";
    // "{*}" stands for at least one segment: "/files/{*}" has two, so "/files" is too short, while
    // "/files/a/b" fits and yields "a/b".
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
        } else if (!service::EqualsIgnoringAsciiCase(route.Segments[i], segments[i])) {
            return false;
        }
    }
    return true;
}

Admission Router::Admit(ApiRequest& request) const {
    Admission admission;
    request.RouteIndex = -1;
    const auto segments = Split(request.Path);
    std::string allowed;
    for (size_t index = 0; index < _routes.size(); ++index) {
        const Route& route = _routes[index];
        // The first pass captures nothing, since a route may fail halfway or fit with another
        // method; the parameters are filled once the route is settled.
        if (!Match(route, segments, nullptr)) continue;
        // Registration order decides between overlapping patterns: a "{name}" route added before a
        // literal one of the same method and length takes its requests. HEAD is served by a GET
        // route.
        if (route.Method == request.Method || (request.Method == "HEAD" && route.Method == "GET")) {
            request.PathParameters.clear();
            Match(route, segments, &request.PathParameters);
            if (route.Options.Check) {
                // The path parameters are already filled here, so a check can use them. A refusal
                // leaves RouteIndex at -1, which Answer asserts against.
                if (auto refusal = route.Options.Check(request)) {
                    admission.Refusal = std::move(*refusal);
                    return admission;
                }
            }
            request.RouteIndex = static_cast<int>(index);
            // Any negative limit means the router's default; 0 is a real limit that admits only an
            // empty body.
            admission.BodyLimit = route.Options.BodyLimit >= 0 ? route.Options.BodyLimit : _bodyLimit;
            if (route.Options.MakeSink) admission.Sink = route.Options.MakeSink(request);
            return admission;
        }
        // Several patterns can fit one path, so a method already listed is not added twice.
        if (allowed.find(route.Method) == std::string::npos) {
            if (!allowed.empty()) allowed += ", ";
            allowed += route.Method;
        }
    }
    if (!allowed.empty()) {
        ApiResponse response = ApiResponse::Error(405, request.Method + " is not allowed here; use " + allowed);
        response.Headers.emplace_back("Allow", allowed);
        admission.Refusal = std::move(response);
        return admission;
    }
    admission.Refusal = ApiResponse::NotFound("no such endpoint: " + request.Path);
    return admission;
}

ApiResponse Router::Answer(ApiRequest& request, std::unique_ptr<BodySink> sink) const {
    ENGINE_ASSERT(request.RouteIndex >= 0 && request.RouteIndex < static_cast<int>(_routes.size()),
                  "Router::Answer: call Admit first and answer only an admitted request");
    const Route& route = _routes[static_cast<size_t>(request.RouteIndex)];
    if (route.HandleStreamed) {
        ENGINE_ASSERT(sink != nullptr, "Router::Answer: a streamed route's answer needs the sink Admit made");
        // The handler borrows the sink, which is destroyed when Answer returns, so the handler
        // must not keep a reference to it.
        return route.HandleStreamed(request, *sink);
    }
    return route.Handle(request);
}

ApiResponse Router::Dispatch(ApiRequest& request) const {
    Admission admission = Admit(request);
    if (admission.Refusal) return std::move(*admission.Refusal);
    if (static_cast<int64_t>(request.Body.size()) > admission.BodyLimit)
        return ApiResponse::Error(413, "body: larger than this endpoint accepts");
    if (admission.Sink) {
        // The body goes in as one piece, and a refusal from Append or Finish becomes the response
        // without the handler running.
        if (auto appended = admission.Sink->Append(request.Body); !appended.Ok()) return appended.Failure().ToResponse();
        if (auto finished = admission.Sink->Finish(); !finished.Ok()) return finished.Failure().ToResponse();
    }
    return Answer(request, std::move(admission.Sink));
}

}  // namespace server
