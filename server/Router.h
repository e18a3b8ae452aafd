#pragma once
// Finds the handler of a request by method and path pattern. Patterns are paths whose segments
// are literals, matched without regard to ASCII case (so "/api/Users" and "/api/users" are the
// same), or "{name}", which matches one non-empty segment and is handed to the handler in
// ApiRequest::PathParameters; a last segment "{*}" matches the rest of the path (one or more
// segments), handed on as one parameter with its slashes. A path that matches with another method answers 405 with Allow;
// no match at all answers 404.
//
// Requests are taken in two steps, as the listener reads them: Admit with the head alone finds the
// route and decides the body's fate (refused, collected up to the route's limit, or streamed into
// the route's sink) before a byte of it is read; Answer then runs the handler. Dispatch does both
// for a request whose body is already in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ApiRequest.h"
#include "server/ApiResponse.h"
#include "server/HttpHandler.h"

namespace server {

// What a route asks of a request before its body is read.
struct RouteOptions {
    // The largest body; -1: the router's default (SetBodyLimit).
    int64_t BodyLimit = -1;
    // Checked with the head alone; an answer refuses the request before its body is read (the
    // token of a route that wants a signed-in user, say). Empty: nothing to check.
    std::function<std::optional<ApiResponse>(const ApiRequest&)> Check;
    // Set: the body streams into the sink this makes, which Answer's handler gets back.
    std::function<std::unique_ptr<BodySink>(const ApiRequest&)> MakeSink;
};

class Router {
public:
    using Handler = std::function<ApiResponse(ApiRequest&)>;
    // The handler of a route with a sink: gets the sink after its Finish succeeded.
    using StreamedHandler = std::function<ApiResponse(ApiRequest&, BodySink&)>;

    void Add(std::string method, std::string_view pattern, Handler handler, RouteOptions options = {});
    void AddStreamed(std::string method, std::string_view pattern, RouteOptions options, StreamedHandler handler);
    // The body limit of routes that set none.
    void SetBodyLimit(int64_t bytes) { _bodyLimit = bytes; }

    // The head-only step: 404 or 405, the route's check, then the body's limit and sink. Fills
    // PathParameters and RouteIndex for Answer.
    Admission Admit(ApiRequest& request) const;
    // Runs the handler of the route Admit chose; `sink` is the admission's sink, or null.
    ApiResponse Answer(ApiRequest& request, std::unique_ptr<BodySink> sink) const;
    // Admit and Answer for a request whose body is already in ApiRequest::Body (tests, the
    // in-process callers); a streamed route gets the body through its sink here too.
    ApiResponse Dispatch(ApiRequest& request) const;

private:
    struct Route {
        std::string Method;
        std::vector<std::string> Segments;
        Handler Handle;
        StreamedHandler HandleStreamed;
        RouteOptions Options;
    };

    static std::vector<std::string_view> Split(std::string_view path);
    static bool Match(const Route& route, const std::vector<std::string_view>& segments,
                      std::vector<std::string>* parameters);

    std::vector<Route> _routes;
    int64_t _bodyLimit = 1024 * 1024;
};

}  // namespace server
