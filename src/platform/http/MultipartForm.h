#pragma once
// Builds multipart/form-data bodies (RFC 7578): one part per form field or file, each with its
// Content-Disposition, the whole framed by a random boundary that occurs in none of the parts.

#include <string>
#include <vector>

#include "platform/http/Http.h"

namespace platform {

class MultipartForm {
public:
    struct Encoded {
        // "multipart/form-data; boundary=..."
        std::string ContentType;
        std::string Body;
    };

    // A fresh random boundary that none of `parts` contains.
    static Encoded Encode(const std::vector<FormPart>& parts);
    // With a chosen boundary (tests); the caller makes sure no part contains it.
    static Encoded Encode(const std::vector<FormPart>& parts, const std::string& boundary);

    // A field name or file name made safe inside the quoted Content-Disposition parameters: '"',
    // CR and LF are percent-encoded as browsers do.
    static std::string QuoteParameter(const std::string& value);
};

}  // namespace platform
