// The API routes through the router alone, as the listener takes a request in two steps: what is
// refused from the head (no body read, no sink made), and /Upload's body streamed into a file that
// appears under its stored name only when the upload is accepted.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "server/Accounts.h"
#include "server/CatalogueEndpoints.h"
#include "server/Database.h"
#include "server/EndpointContext.h"
#include "server/FileEndpoints.h"
#include "server/InboxEndpoints.h"
#include "server/Migrations.h"
#include "server/SignInEndpoints.h"
#include "server/SignInThrottle.h"
#include "server/UploadSink.h"
#include "server/WriteRateLimiter.h"

namespace server::test {
namespace {

namespace fs = std::filesystem;

const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The boundary here has to match the --bnd delimiters that Form writes, or a body sent under this
// type would hold no part at all.
const std::string kType = "multipart/form-data; boundary=bnd";

// Builds the whole body by hand, file part before id part, so an upload's id arrives after its
// bytes. With the default name the first part's head is exactly 100 bytes long, and the tests
// below cut the body at offsets counted from that.
std::string Form(const std::string& file, const std::string& id = kId, const std::string& name = "clip.mp4") {
    return "--bnd\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
           "\"\r\nContent-Type: video/mp4\r\n\r\n" + file + "\r\n--bnd\r\nContent-Disposition: form-data; "
           "name=\"id\"\r\n\r\n" + id + "\r\n--bnd--\r\n";
}

// A folder that does not exist gives an empty list, because the error_code form of the iterator
// does not throw on opening. An empty result therefore means "no folder" or "nothing in it". Names
// are sorted since directory order is unspecified, and hidden names are listed too.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps the bytes as they are; a file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HeaderFirst : public ::testing::Test {
protected:
    // Builds a private folder, database and router for one test. The media folder is made here but
    // uploads is not, so a test can tell from its absence that no upload touched the disk.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "stepback-headfirst-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the folder's real name is known
        // only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        fs::create_directories(_folder / "media");
        auto opened = Database::Open((_folder / "stepback.db").string());
        ASSERT_TRUE(opened.Ok()) << opened.Error();
        _db = std::move(opened).Value();
        ASSERT_TRUE(Migrations::Migrate(*_db).Ok());
        _options.UploadLimitBytes = 8 * 1024 * 1024;
        _context = std::make_unique<EndpointContext>(EndpointContext{
            .Db = *_db,
            .Options = _options,
            .MediaDirectory = (_folder / "media").string(),
            .UploadDirectory = (_folder / "uploads").string(),
            .CaCertificateFile = "",
            .DefaultOrigin = "https://localhost:1",
            .Settings = {},
            .Links = nullptr,
            .SignIns = &_throttle,
            .Writes = &_writes,
            .AnswerCache = {},
        });
        CatalogueEndpoints::Register(_router, *_context);
        InboxEndpoints::Register(_router, *_context);
        FileEndpoints::Register(_router, *_context);
        SignInEndpoints::Register(_router, *_context);
        // Signing in comes last because it needs the migrated database; it also fills _userId, on
        // which UserFolder depends.
        _token = SignIn("una");
    }

    // The context was built from the database, so it goes first. The error_code keeps a failed
    // clean-up from throwing out of the test.
    void TearDown() override {
        _context.reset();
        _db.reset();
        std::error_code ec;
        fs::remove_all(_folder, ec);
    }

    // Issues a code and redeems it at the same moment, 1000, without passing through the router.
    // Each call overwrites _userId, so a second sign-in would point UserFolder at the new person
    // while _token still belonged to the first.
    std::string SignIn(const std::string& name) {
        Accounts accounts(*_db, 300);
        auto code = accounts.IssueCode(name, "secret-pass-1", "", 1000);
        EXPECT_TRUE(code.Ok());
        Catalogue catalogue(*_db, "https://localhost:1");
        auto user = accounts.Redeem(code.Value(), 1000, catalogue);
        EXPECT_TRUE(user.Ok());
        _userId = *user.Value().Id;
        return *user.Value().AccessToken;
    }

    // A request with no body, as it stands once its head has been read. An empty token leaves
    // Authorization unset, which is a different case from a bearer token that nobody was given.
    ApiRequest Head(const std::string& method, const std::string& path, const std::string& token,
                    const std::string& contentType = "application/json") {
        ApiRequest request;
        request.Method = method;
        request.Path = path;
        if (!token.empty()) request.Authorization = "Bearer " + token;
        request.ContentType = contentType;
        request.RemoteAddress = "127.0.0.1";
        request.FromLoopback = true;
        return request;
    }

    // Sends head and body in one step through Dispatch, where the tests that call Admit themselves
    // feed the sink by hand.
    ApiResponse Upload(const std::string& body, const std::string& token, const std::string& contentType = kType) {
        ApiRequest request = Head("POST", "/Upload", token, contentType);
        request.Body = body;
        return _router.Dispatch(request);
    }

    fs::path UserFolder() const { return _folder / "uploads" / _userId; }

    fs::path _folder;
    std::unique_ptr<Database> _db;
    ServiceOptions _options;
    SignInThrottle _throttle{SignInBackOffOptions{}};
    WriteRateLimiter _writes{WriteRateOptions{}};
    std::unique_ptr<EndpointContext> _context;
    Router _router;
    std::string _token;
    std::string _userId;
};

// Tries every route in the table with no token, with an unknown one and with a valid one, calling
// Admit alone so that no handler's answer can be mistaken for a refusal from the head.
TEST_F(HeaderFirst, SignedInRoutesRefuseStrangersFromTheHeadAlone) {
    const std::string me = _userId;
    struct Route {
        std::string Method;
        std::string Path;
        bool SignedIn;
    };
    // SignedIn is the expected outcome for strangers. The same path shape can differ: the videos
    // of a real user id need a token, those of "test" do not, and reading comments is open while
    // posting them is not.
    const Route routes[] = {
        {"GET", "/Workout/api/workout/users/" + me + "/videos", true},
        {"GET", "/Workout/api/workout/users/test/videos", false},
        {"POST", "/Workout/api/workout/videos/yoga-01/comments", true},
        {"GET", "/Workout/api/workout/videos/yoga-01/comments", false},
        {"PUT", "/Workout/api/workout/users/subscribe", true},
        {"PUT", "/Workout/api/workout/users/unsubscribe", true},
        {"PUT", "/Workout/api/workout/videos/like", true},
        {"PUT", "/Workout/api/workout/videos/remove-from-my-list", true},
        {"POST", "/Workout/api/workout/videos", true},
        {"GET", "/Workout/api/workout/users/" + me + "/messages", true},
        {"GET", "/Workout/api/workout/users/" + me + "/has-new-message", true},
        {"GET", "/Workout/api/workout/messages/m1", true},
        {"POST", "/Workout/api/workout/messages/m1/reply", true},
        {"POST", "/Workout/api/workout/users/messages", true},
        {"POST", "/Workout/api/workout/users/feedback", true},
        {"GET", "/Workout/api/Users/delete-account", true},
        {"POST", "/Upload", true},
        {"GET", "/Workout/api/workout/categories", false},
        {"GET", "/Workout/api/workout/users/" + me + "/profile", false},
        {"POST", "/signin/authorize", false},
        {"GET", "/Workout/api/users/wx-login", false},
        {"GET", "/ca.crt", false},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.Method + " " + route.Path);
        for (const std::string& token : {std::string(), std::string("not-a-token")}) {
            // /Upload gets a form type because another type is refused with 400 even for a
            // signed-in person, which would hide what the token decides.
            ApiRequest request = Head(route.Method, route.Path, token, route.Path == "/Upload" ? kType : "");
            Admission admission = _router.Admit(request);
            if (route.SignedIn) {
                // Has to be an ASSERT, since the lines after it dereference the refusal.
                ASSERT_TRUE(admission.Refusal.has_value()) << "token '" << token << "' route " << request.RouteIndex;
                EXPECT_EQ(admission.Refusal->Status, 401);
                EXPECT_NE(admission.Refusal->Body.find("Authorization"), std::string::npos);
                EXPECT_EQ(admission.Sink, nullptr);
            } else {
                // An unknown token on an open route does no harm: the request is admitted as if it
                // had none. The streamed text is evaluated only on failure, so an empty Refusal is
                // not dereferenced.
                EXPECT_FALSE(admission.Refusal.has_value()) << admission.Refusal->Body;
            }
        }
        // With the token the head is admitted, and the route's handler decides the rest.
        ApiRequest request = Head(route.Method, route.Path, _token, route.Path == "/Upload" ? kType : "");
        Admission admission = _router.Admit(request);
        EXPECT_FALSE(admission.Refusal.has_value()) << admission.Refusal->Body;
        // Admit writes the matched route into the request, so the index is read after the call and
        // from the same object.
        EXPECT_GE(request.RouteIndex, 0);
        EXPECT_EQ(admission.Sink != nullptr, route.Path == "/Upload");
    }
}

// The two 401 cases send a proper form type and the two 400 cases a valid token, so one thing is
// wrong in each and the status shows which check refused it.
TEST_F(HeaderFirst, UploadHeadsAreCheckedBeforeAnySinkIsMade) {
    struct Case {
        std::string Label;
        std::string Token;
        std::string ContentType;
        int Status;
    };
    const Case cases[] = {
        {"no token", "", kType, 401},
        {"a forged token", "forged", kType, 401},
        {"not a form", _token, "application/json", 400},
        {"a form without a boundary", _token, "multipart/form-data", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        ApiRequest request = Head("POST", "/Upload", c.Token, c.ContentType);
        Admission admission = _router.Admit(request);
        ASSERT_TRUE(admission.Refusal.has_value());
        EXPECT_EQ(admission.Refusal->Status, c.Status);
        EXPECT_EQ(admission.Sink, nullptr);
        // The whole request through Dispatch answers the same, and nothing reaches the disk.
        EXPECT_EQ(Upload(Form("video"), c.Token, c.ContentType).Status, c.Status);
    }
    // Looked at once, after four heads and four complete bodies have been refused; SetUp does not
    // make this folder, so its absence covers them all.
    EXPECT_FALSE(fs::exists(_folder / "uploads"));
    // The route's own limit, not the default one, applies to the body.
    ApiRequest request = Head("POST", "/Upload", _token, kType);
    // 8 * 1024 * 1024 = 8388608 bytes, the value SetUp put into the options.
    EXPECT_EQ(_router.Admit(request).BodyLimit, _options.UploadLimitBytes);
}

// Refusals that only the body can reveal. The head is valid in each case, so a sink exists and may
// have begun its file by the time the fault shows.
TEST_F(HeaderFirst, RefusedUploadsLeaveNoFileBehind) {
    const std::string good = Form("video-bytes");
    struct Case {
        std::string Label;
        std::string Body;
        std::string Named;
    };
    // The last line "--bnd--\r\n" is 9 bytes, so the first case loses just that. Cutting at 100
    // stops right where the file's bytes would begin. The "no id" body is cut at offset 113,
    // before the second delimiter, and closed again, which makes it a well-formed form with one
    // part.
    const Case cases[] = {
        {"no closing delimiter", good.substr(0, good.size() - 9), "closing boundary"},
        {"cut inside the file", good.substr(0, 100), "closing boundary"},
        {"no id", Form("video-bytes").substr(0, good.find("--bnd\r\nContent-Disposition: form-data; name=\"id\"")) +
                      "--bnd--\r\n",
         "id: missing part"},
        {"an id that is not a GUID", Form("video-bytes", "not-a-guid"), "GUID"},
        {"an overlong part head", "--bnd\r\nContent-Disposition: form-data; name=\"file\"\r\nX: " +
                                      std::string(10000, 'x') + "\r\n\r\nv\r\n--bnd--\r\n",
         "head is longer"},
        {"not a form at all", "just bytes", "no part of the form"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const ApiResponse answer = Upload(c.Body, _token);
        EXPECT_EQ(answer.Status, 400);
        // The status is 400 throughout, so the text is what proves that the intended check
        // answered.
        EXPECT_NE(answer.Body.find(c.Named), std::string::npos) << answer.Body;
        EXPECT_EQ(Entries(UserFolder()), std::vector<std::string>{});
    }
    // A client that goes away in the middle of its body: the sink is dropped without Finish.
    {
        ApiRequest request = Head("POST", "/Upload", _token, kType);
        Admission admission = _router.Admit(request);
        ASSERT_NE(admission.Sink, nullptr);
        // 120 bytes are the 100-byte head, the 11 bytes of "video-bytes" and the 9 of
        // "\r\n--bnd\r\n": the file part is complete, the id has not come.
        ASSERT_TRUE(admission.Sink->Append(good.substr(0, 120)).Ok());
        EXPECT_EQ(Entries(UserFolder()).size(), 1u);
    }
    // Leaving the block destroyed the admission and its sink with it, and that alone has to remove
    // the partial file.
    EXPECT_EQ(Entries(UserFolder()), std::vector<std::string>{});
    // Covers the six refused bodies and the abandoned one: no row may name a file that is not
    // there.
    auto count = _db->Query("SELECT COUNT(*) FROM uploads");
    ASSERT_TRUE(count->Step());
    EXPECT_EQ(count->ColumnInt(0), 0);
}

// Follows one upload from its first piece to the stored file and its row, then uses the same
// folder to check the sweep of old temporary files and replacement under the same id. The later
// steps rely on the file left by the earlier ones.
TEST_F(HeaderFirst, AnAcceptedUploadIsOneOwnerOnlyFileWithItsBytes) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::string content(2 * 1024 * 1024 + 17, '\0');
    for (auto& byte : content) byte = static_cast<char>(random());
    const std::string body = Form(content, kId, "../My clip!.mp4");
    // The client's "../" is dropped, the space and "!" become underscores, and the id goes in
    // front.
    const std::string stored = kId + "-My_clip_.mp4";

    // Piece by piece as the listener hands it over: the bytes are on disk, under a hidden name,
    // before the body is complete.
    ApiRequest request = Head("POST", "/Upload", _token, kType);
    Admission admission = _router.Admit(request);
    ASSERT_FALSE(admission.Refusal.has_value());
    ASSERT_NE(admission.Sink, nullptr);
    const size_t half = body.size() / 2;
    // The body is 2097377 bytes: a head of 107, the 2097169 of content and 101 after it. Half is
    // 1048688, sent as 64 full pieces and one of 112.
    for (size_t at = 0; at < half; at += 16384)
        ASSERT_TRUE(admission.Sink->Append(std::string_view(body).substr(at, std::min<size_t>(16384, half - at))).Ok());
    const auto partial = Entries(UserFolder());
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_TRUE(partial[0].starts_with(UploadSink::TemporaryPrefix)) << partial[0];
    // By now 1048688 - 107 = 1048581 content bytes have been handed over. The 16 allows for a few
    // the sink still holds back, as the end of a piece could be the start of a delimiter.
    EXPECT_GE(fs::file_size(UserFolder() / partial[0]) + 16, half - body.find("\r\n\r\n") - 4);
    ASSERT_TRUE(admission.Sink->Append(std::string_view(body).substr(half)).Ok());
    ASSERT_TRUE(admission.Sink->Finish().Ok());
    // Answer needs the request that Admit filled in and takes over the sink, which must be
    // finished first.
    const ApiResponse answer = _router.Answer(request, std::move(admission.Sink));
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    EXPECT_EQ(answer.Body, "{\"Name\":\"" + stored + "\",\"Size\":" + std::to_string(content.size()) + "}");

    EXPECT_EQ(Entries(UserFolder()), std::vector<std::string>{stored});
    EXPECT_EQ(ReadFile(UserFolder() / stored), content);
    struct stat info {};
    ASSERT_EQ(::stat((UserFolder() / stored).c_str(), &info), 0);
    // The mask strips the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(UserFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    auto record = _db->Query("SELECT name, bytes FROM uploads");
    ASSERT_TRUE(record->Step());
    EXPECT_EQ(record->ColumnText(0), _userId + "/" + stored);
    EXPECT_EQ(record->ColumnInt(1), static_cast<int64_t>(content.size()));

    // A temporary file that a crash left a day ago goes with the next upload; one of a running
    // upload stays.
    const fs::path leftover = UserFolder() / (std::string(UploadSink::TemporaryPrefix) + "0123456789abcdef.part");
    const fs::path running = UserFolder() / (std::string(UploadSink::TemporaryPrefix) + "fedcba9876543210.part");
    std::ofstream(leftover) << "half an upload";
    std::ofstream(running) << "an upload under way";
    // Both files were written just now, so age is the one thing that sets them apart; 25 hours is
    // just past a day.
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(25));
    ASSERT_EQ(Upload(Form("other", "1f8fad5b-d9cb-469f-a165-70867728950e", "b.mp4"), _token).Status, 200);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(running));
    // Cleared away by hand so that the last listing can expect exactly one name.
    fs::remove(running);
    fs::remove(UserFolder() / "1f8fad5b-d9cb-469f-a165-70867728950e-b.mp4");

    // The same id again replaces the file; the folder still holds one.
    const ApiResponse again = Upload(Form("short", kId, "My clip!.mp4"), _token);
    ASSERT_EQ(again.Status, 200) << again.Body;
    EXPECT_EQ(Entries(UserFolder()), std::vector<std::string>{stored});
    // Five bytes where two megabytes were: any remainder of the old content would show here.
    EXPECT_EQ(ReadFile(UserFolder() / stored), "short");
}

}  // namespace
}  // namespace server::test
