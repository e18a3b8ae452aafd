// The streaming form reader: the same result however the body is cut into pieces, delimiters
// told from lookalikes in the data, and every kind of malformed form refused with a 400 that
// names the problem.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server/MultipartReader.h"

namespace server::test {
namespace {

const std::string kType = "multipart/form-data; boundary=bnd";

struct Read {
    bool Ok = false;
    int Status = 0;
    std::string Message;
    bool Begun = false;
    std::string FileName;
    std::string File;
    std::optional<std::string> Id;

    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& read) {
    return out << "{ok " << read.Ok << ", " << read.Status << " '" << read.Message << "', file '" << read.FileName
               << "' " << read.File.size() << " bytes, id " << read.Id.value_or("(none)") << "}";
}

// Feeds `body` in the pieces that `cuts` (ascending offsets) make of it.
Read Feed(const std::string& contentType, const std::string& body, const std::vector<size_t>& cuts,
          MultipartReader::Limits limits = {}) {
    Read read;
    MultipartReader reader(
        contentType,
        MultipartReader::StreamedPart{"file",
                                      [&](const std::string& name) {
                                          read.Begun = true;
                                          read.FileName = name;
                                          return Outcome<Done>(Done{});
                                      },
                                      [&](std::string_view bytes) {
                                          read.File.append(bytes);
                                          return Outcome<Done>(Done{});
                                      }},
        {"id"}, limits);
    Outcome<Done> outcome = Done{};
    size_t at = 0;
    for (size_t i = 0; i <= cuts.size() && outcome.Ok(); ++i) {
        const size_t end = i < cuts.size() ? cuts[i] : body.size();
        outcome = reader.Append(std::string_view(body).substr(at, end - at));
        at = end;
    }
    if (outcome.Ok()) outcome = reader.Finish();
    read.Ok = outcome.Ok();
    if (!read.Ok) {
        read.Status = outcome.Failure().Status;
        read.Message = outcome.Failure().Message;
        // What was written before a refusal is of no interest; the refusal is.
        read.File.clear();
        read.Begun = false;
        read.FileName.clear();
    } else if (auto id = reader.Field("id")) {
        read.Id = std::string(*id);
    }
    return read;
}

// The result of every way of cutting the body in two, and of feeding it a byte at a time, must be
// the result of feeding it whole.
void ExpectSameAtEveryCut(const std::string& contentType, const std::string& body, const std::string& label,
                          MultipartReader::Limits limits = {}) {
    const Read whole = Feed(contentType, body, {}, limits);
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        const Read split = Feed(contentType, body, {cut}, limits);
        ASSERT_EQ(split, whole) << label << ": cut at " << cut;
    }
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < body.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(Feed(contentType, body, everyByte, limits), whole) << label << ": a byte at a time";
}

std::string Part(const std::string& disposition, const std::string& content, const std::string& newline = "\r\n") {
    return "--bnd" + newline + "Content-Disposition: " + disposition + newline + newline + content + newline;
}

std::string Form(const std::string& file, const std::string& id = "0f8fad5b-d9cb-469f-a165-70867728950e",
                 const std::string& newline = "\r\n") {
    return Part("form-data; name=\"file\"; filename=\"clip.mp4\"", file, newline) +
           Part("form-data; name=\"id\"", id, newline) + "--bnd--" + newline;
}

TEST(MultipartReader, ReadsWellFormedFormsAlikeAtEveryCut) {
    struct Case {
        std::string Label;
        std::string ContentType;
        std::string Body;
        std::string FileName;
        std::string File;
        std::string Id;
    };
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string binary("\0\r\n\r\r\n\xff-\n", 9);
    const Case cases[] = {
        {"CRLF", kType, Form("video-bytes"), "clip.mp4", "video-bytes", id},
        {"bare LF", kType, Form("video-bytes", id, "\n"), "clip.mp4", "video-bytes", id},
        {"lookalikes without a line break before them", kType, Form("--bnd--x--bnd\r--bnd"), "clip.mp4",
         "--bnd--x--bnd\r--bnd", id},
        {"lookalikes after a line break that no delimiter can follow", kType,
         Form("a\r\n--bndX\n--bnd-y\r\n--bnd \tz\r\n--bnd\rq"), "clip.mp4",
         "a\r\n--bndX\n--bnd-y\r\n--bnd \tz\r\n--bnd\rq", id},
        {"binary content with line breaks at its ends", kType, Form(binary), "clip.mp4", binary, id},
        {"an empty file", kType, Form(""), "clip.mp4", "", id},
        {"id before file, preamble, padding and epilogue", kType,
         "ignored preamble\r\n--bnd  \t\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n" + id +
             "\r\n--bnd\r\ncontent-disposition: form-data; name=\"file\"; filename=\"b.mp4\"\r\n"
             "Content-Type: video/mp4\r\n\r\nxyz\r\n--bnd--\r\nignored epilogue\r\n--bnd\r\n",
         "b.mp4", "xyz", id},
        {"a quoted file name with a semicolon and escapes", kType,
         Part("form-data; name=\"file\"; filename=\"a;b \\\"c\\\\.mp4\"", "q") + Part("form-data; name=id", id) +
             "--bnd--",
         "a;b \"c\\.mp4", "q", id},
        {"unquoted parameters", kType,
         Part("form-data; name=file; filename=clip.mp4", "q") + Part("form-data; name=id", id) + "--bnd--",
         "clip.mp4", "q", id},
        {"filename* is preferred and decoded", kType,
         Part("form-data; name=\"file\"; filename=\"plain.mp4\"; filename*=UTF-8''%E7%BB%83%FF.mp4", "q") +
             Part("form-data; name=\"id\"", id) + "--bnd--",
         "\xe7\xbb\x83\xff.mp4", "q", id},
        {"other parts and a second file part are skipped", kType,
         Part("form-data; name=\"note\"", std::string(5000, 'n')) + Form("first").substr(0, Form("first").size() - 9) +
             Part("form-data; name=\"file\"; filename=\"second.mp4\"", "second") +
             Part("form-data; name=\"id\"", "not-this-one") + "--bnd--\r\n",
         "clip.mp4", "first", id},
        {"a quoted boundary and type in capitals", "Multipart/Form-Data; charset=utf-8; Boundary=\"bnd\"",
         Form("v"), "clip.mp4", "v", id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const Read whole = Feed(c.ContentType, c.Body, {});
        ASSERT_TRUE(whole.Ok) << whole;
        EXPECT_TRUE(whole.Begun);
        EXPECT_EQ(whole.FileName, c.FileName);
        EXPECT_EQ(whole.File, c.File);
        EXPECT_EQ(whole.Id, c.Id);
        ExpectSameAtEveryCut(c.ContentType, c.Body, c.Label);
    }
}

TEST(MultipartReader, RefusesMalformedFormsWithA400NamingTheProblem) {
    struct Case {
        std::string Label;
        std::string ContentType;
        std::string Body;
        std::string Named;
    };
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const Case cases[] = {
        {"not a form", "application/json", "{}", "multipart/form-data is required"},
        {"no boundary", "multipart/form-data", Form("v"), "boundary is missing"},
        {"an overlong boundary", "multipart/form-data; boundary=" + std::string(71, 'b'), Form("v"),
         "longer than 70"},
        {"no delimiter at all", kType, "just some bytes\r\n--other\r\n", "no part of the form"},
        {"no closing delimiter", kType, Form("video").substr(0, Form("video").size() - 9), "closing boundary"},
        {"cut inside the file", kType, Form("video").substr(0, 70), "closing boundary"},
        {"an unclosed delimiter at the end", kType, Form("v").substr(0, Form("v").size() - 4), "closing boundary"},
        {"no file part", kType, Part("form-data; name=\"id\"", id) + "--bnd--\r\n", "file: missing part"},
        {"no id", kType, Part("form-data; name=\"file\"; filename=\"a.mp4\"", "v") + "--bnd--\r\n",
         "id: missing part"},
        {"an empty form", kType, "--bnd--\r\n", "file: missing part"},
        {"an oversized part head", kType,
         "--bnd\r\nContent-Disposition: form-data; name=\"file\"\r\nX-Padding: " + std::string(9000, 'p') +
             "\r\n\r\nv\r\n--bnd--\r\n",
         "head is longer than 8192 bytes"},
        {"a part head that never ends", kType, "--bnd\r\nX-Padding: " + std::string(9000, 'p'),
         "head is longer than 8192 bytes"},
        {"an id over its cap", kType, Form("v", std::string(1025, 'i')), "id: longer than 1024 bytes"},
        {"an unclosed quoted file name", kType,
         Part("form-data; name=\"file\"; filename=\"a.mp4", "v") + Part("form-data; name=\"id\"", id) + "--bnd--",
         "not closed"},
        {"a header line without a colon", kType,
         "--bnd\r\nContent-Disposition form-data\r\n\r\nv\r\n--bnd--\r\n", "no ':'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const Read whole = Feed(c.ContentType, c.Body, {});
        ASSERT_FALSE(whole.Ok);
        EXPECT_EQ(whole.Status, 400);
        EXPECT_NE(whole.Message.find(c.Named), std::string::npos) << whole.Message;
        // Long bodies are cut at a sample of places; short ones at every byte.
        if (c.Body.size() < 2000) ExpectSameAtEveryCut(c.ContentType, c.Body, c.Label);
        else
            for (size_t cut = 0; cut <= c.Body.size(); cut += 97) EXPECT_EQ(Feed(c.ContentType, c.Body, {cut}), whole);
    }
}

TEST(MultipartReader, StreamsTheFileWithoutHoldingItAndStopsAtTheWritersRefusal) {
    std::mt19937 random(11);
    std::string content(3 * 1024 * 1024, '\0');
    for (auto& byte : content) byte = static_cast<char>(random());
    const std::string body = Form(content);
    const size_t headBytes = body.find("\r\n\r\n") + 4;

    std::string written;
    size_t writes = 0;
    bool refuseFromNowOn = false;
    auto makeReader = [&]() {
        return MultipartReader(kType,
                               MultipartReader::StreamedPart{"file", [](const std::string&) { return Outcome<Done>(Done{}); },
                                                             [&](std::string_view bytes) -> Outcome<Done> {
                                                                 if (refuseFromNowOn) return Refusal{500, "disk full"};
                                                                 written.append(bytes);
                                                                 ++writes;
                                                                 return Done{};
                                                             }},
                               {"id"}, {});
    };
    MultipartReader reader = makeReader();
    std::uniform_int_distribution<size_t> pieceSize(1, 70000);
    size_t at = 0;
    while (at < body.size()) {
        const size_t n = std::min(pieceSize(random), body.size() - at);
        ASSERT_TRUE(reader.Append(std::string_view(body).substr(at, n)).Ok());
        at += n;
        // Of the file's bytes that came in, at most a delimiter's length ("\r\n--bnd") is held back.
        if (at > headBytes && at < headBytes + content.size()) {
            EXPECT_GE(written.size() + 7, at - headBytes) << "after " << at << " bytes";
        }
    }
    ASSERT_TRUE(reader.Finish().Ok());
    EXPECT_EQ(written, content);
    EXPECT_GT(writes, 40u);

    // A writer's refusal ends the form: it is answered, and nothing more is written.
    written.clear();
    MultipartReader refused = makeReader();
    ASSERT_TRUE(refused.Append(std::string_view(body).substr(0, 200000)).Ok());
    refuseFromNowOn = true;
    auto stopped = refused.Append(std::string_view(body).substr(200000, 200000));
    ASSERT_FALSE(stopped.Ok());
    EXPECT_EQ(stopped.Failure().Status, 500);
    const size_t before = written.size();
    refuseFromNowOn = false;
    EXPECT_FALSE(refused.Append(std::string_view(body).substr(400000)).Ok());
    EXPECT_FALSE(refused.Finish().Ok());
    EXPECT_EQ(written.size(), before);
}

}  // namespace
}  // namespace server::test
