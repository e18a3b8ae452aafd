#pragma once
// A body sink that takes nothing: for a streamed route whose sink cannot be made for this request
// (say, its account went away between the head's check and the sink), so that the transport
// answers the refusal as soon as the body begins, without reading it.

#include <utility>

#include "server/BodySink.h"

namespace server {

class RefusingSink : public BodySink {
public:
    explicit RefusingSink(Refusal refusal) : _refusal(std::move(refusal)) {}

    Outcome<Done> Append(std::string_view) override { return _refusal; }
    Outcome<Done> Finish() override { return _refusal; }

private:
    Refusal _refusal;
};

}  // namespace server
