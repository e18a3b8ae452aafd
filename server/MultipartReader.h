#pragma once
// Reads a multipart/form-data body (RFC 7578) as it arrives, in pieces of any size, in bounded
// memory: one named part's bytes go to a writer as they come (an upload's file), a few small
// named fields are kept in memory up to a cap, and every other part is skipped. Malformed input
// (no boundary, an overlong part head, no closing delimiter, a missing part) is a 400 refusal
// that names the problem.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Outcome.h"

namespace server {

class MultipartReader {
public:
    struct Limits {
        // One part's head (its header lines); the head of a real form part is a few hundred bytes.
        size_t MaxHeadBytes = 8 * 1024;
        // A kept field's value.
        size_t MaxFieldBytes = 1024;
    };

    // The part whose bytes are streamed. Begin is called once, when its head is read (with the
    // client's file name, possibly empty), then Write for each piece of its content in order; a
    // refusal from either stops the reading. Both are called on the thread that calls Append.
    struct StreamedPart {
        std::string Name;
        std::function<Outcome<Done>(const std::string& fileName)> Begin;
        std::function<Outcome<Done>(std::string_view bytes)> Write;
    };

    // `contentType` is the request's Content-Type header, which names the boundary. `fields` are
    // the names of the small parts to keep. The streamed part and every field are required:
    // Finish refuses a form without one of them. Of parts with the same name the first counts.
    MultipartReader(std::string_view contentType, StreamedPart streamed, std::vector<std::string> fields,
                    Limits limits);

    // The boundary a multipart/form-data Content-Type names, or the 400 that says what is wrong.
    static Outcome<std::string> Boundary(std::string_view contentType);

    // The next piece of the body. After a refusal every further call answers the same refusal.
    Outcome<Done> Append(std::string_view bytes);
    // The body is complete: refuses a form without its closing delimiter or without a required part.
    Outcome<Done> Finish();

    // The kept field's value, once its part is complete.
    std::optional<std::string_view> Field(std::string_view name) const;
    // The streamed part's file name as the client gave it (filename* preferred, decoded).
    const std::string& FileName() const { return _fileName; }
    bool HasStreamedPart() const { return _streamedSeen; }

private:
    enum class State { Preamble, Head, Data, Epilogue };
    enum class Target { Discard, Streamed, Field };
    // What follows "\n--boundary" at an offset of the pending bytes.
    enum class Follows { NeedMore, Close, Open, NotDelimiter };

    Outcome<Done> Process();
    Outcome<Done> ProcessContent();
    Outcome<Done> ProcessHead();
    Outcome<Done> Emit(std::string_view bytes);
    Follows Classify(size_t after, size_t& next) const;
    Outcome<Done> Fail(Refusal refusal);

    Limits _limits;
    StreamedPart _streamed;
    std::string _delimiter;  // "\n--" + boundary; a CR before it belongs to it too
    std::optional<Refusal> _failure;
    State _state = State::Preamble;
    Target _target = Target::Discard;
    std::string _pending;
    std::string _fieldName;
    std::map<std::string, std::optional<std::string>, std::less<>> _fields;  // nullopt: not seen yet
    std::string _fileName;
    bool _streamedSeen = false;
};

}  // namespace server
