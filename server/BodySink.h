#pragma once
// Where a request body goes when it is not collected in memory: the transport hands each piece
// to the sink as it arrives (after the head was admitted and before the answer is made), then
// calls Finish once. Made per request by the router for the routes that stream (the upload).

#include <string_view>

#include "server/Outcome.h"

namespace server {

class BodySink {
public:
    virtual ~BodySink() = default;
    // A refusal stops the body: the transport answers it and closes the connection.
    virtual Outcome<Done> Append(std::string_view bytes) = 0;
    // The whole body is in. A refusal is answered as it is.
    virtual Outcome<Done> Finish() = 0;
};

}  // namespace server
