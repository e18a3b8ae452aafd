#pragma once
// Finds the handler of a request by method and path pattern. Patterns are paths whose segments
// are literals, matched without regard to ASCII case (so "/api/Users" and "/api/users" are the
// same), or "{name}", which matches one non-empty segment and is handed to the handler in
// ApiRequest::PathParameters; a last segment "{*}" matches the rest of the path (one or more
// segments), handed on as one parameter with its slashes. A path that matches with another method answers 405 with Allow;
// no match at all answers 404.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ApiRequest.h"
#include "server/ApiResponse.h"

namespace server {

class Router {
public:
    using Handler = std::function<ApiResponse(ApiRequest&)>;

    void Add(std::string method, std::string_view pattern, Handler handler);
    ApiResponse Dispatch(ApiRequest& request) const;

private:
    struct Route {
        std::string Method;
        std::vector<std::string> Segments;
        Handler Handle;
    };

    static std::vector<std::string_view> Split(std::string_view path);
    static bool Match(const Route& route, const std::vector<std::string_view>& segments,
                      std::vector<std::string>* parameters);

    std::vector<Route> _routes;
};

}  // namespace server
