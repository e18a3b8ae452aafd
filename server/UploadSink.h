#pragma once
// Where the body of an upload goes while it arrives: the form is read as it streams in, its "file"
// part is written to a hidden temporary file in the user's upload folder (owner-only), and the
// handler renames that file to its stored name with Commit once it accepts the upload. A sink that
// is refused, or destroyed before Commit (a client that went away), removes its temporary file;
// what a crash left behind is removed by a later upload to the folder once it is a day old.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/BodySink.h"
#include "server/MultipartReader.h"

namespace server {

class UploadSink : public BodySink {
public:
    // `folder` is the user's upload folder, made (0700) when the file part begins; `contentType`
    // the request's header, which names the form's boundary.
    UploadSink(std::string folder, std::string_view contentType);
    UploadSink(const UploadSink&) = delete;
    UploadSink& operator=(const UploadSink&) = delete;
    ~UploadSink() override;

    Outcome<Done> Append(std::string_view bytes) override;
    // Checks that the form is complete and makes the file's bytes durable (fsync).
    Outcome<Done> Finish() override;

    // After Finish: the form's "id", the file name the client gave and the file's size in bytes.
    std::string_view Id() const;
    const std::string& FileName() const { return _reader.FileName(); }
    int64_t FileBytes() const { return _bytes; }
    // Renames the finished file to `name` in the folder, replacing an older file of that name; from
    // then on the file is the caller's and the sink leaves it in place.
    Outcome<Done> Commit(const std::string& name);
    // The temporary file while it exists, else empty.
    const std::string& TemporaryPath() const { return _temporary; }

    // Temporary files begin with this; the leading dot keeps them out of every listing and
    // out of what the media routes serve.
    static constexpr std::string_view TemporaryPrefix = ".upload-";

private:
    Outcome<Done> Open();
    Outcome<Done> Write(std::string_view bytes);
    // Closes and removes the temporary file, if any.
    void Discard();

    std::string _folder;
    MultipartReader _reader;
    int _fd = -1;  // owned: the temporary file while it is written
    std::string _temporary;
    int64_t _bytes = 0;
    bool _finished = false;
};

}  // namespace server
