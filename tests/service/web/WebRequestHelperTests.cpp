/*
 * Drives the request helper and its picture cache against a TLS server on this machine, checking
 * what callers get back, what reaches the disk and what is logged. A typical test sets answers on
 * the server, starts a task with Run, then runs frames until a callback, a flag or a log line
 * shows the end. Client and server share one GLib context that the frames pump, so no answer can
 * arrive between two frames. Run takes a task as far as its first wait at once, so requests
 * started in a row are under way together, and several tests depend on that. Callbacks write to
 * locals by reference, so a test waits for its tasks before those locals go. The last tests check
 * address and redaction text on plain strings.
 */
#include <chrono>
#include <filesystem>
#include <thread>
#include <stdexcept>

#include "service/web/ServiceEndpoints.h"
#include "service/web/UrlText.h"
#include "service/web/WebFixture.h"

namespace {

using namespace testing_web;
using service::WebRequestHelper;
using testing_http::JpegBytes;
using testing_http::PngBytes;
using testing_http::ReadFile;
using testing_http::Stalled;

using WebRequestHelperTest = WebFixture;

// Runs `inner`, then `after` (a coroutine lambda with captures would outlive its closure).
engine::Task Then(engine::Task inner, std::function<void()> after) {
    // Both parameters are taken by value and so live in the coroutine's frame. References would
    // dangle, since the caller's temporaries die at the end of the Run statement, long before the
    // request finishes.
    co_await std::move(inner);
    // Reached once `inner` has run to its end, callbacks included. A test can therefore wait on a
    // flag set here even when it expects no callback at all.
    after();
}

// --- Typed Get -------------------------------------------------------------------------------

TEST_F(WebRequestHelperTest, TypedGetReportsEveryFailureToTheErrorCallbackAndTheLog) {
    // "/good" serves two rows below, with and without a throwing handler. "/notjson" has no row,
    // because its message is the parser's own and is matched in part after the loop.
    _server->Answer("/good", {200, R"({"id":"c1","name":"Yoga"})"});
    _server->Answer("/notjson", {200, "<html>"});
    _server->Answer("/missing", {404, "not here", "text/plain"});
    struct Case {
        std::string Path;
        bool Throw;
        std::string Error;    // what errorCallback must receive ("" = no call)
        std::string LogLine;  // what the error log line must be ("" = none)
    } cases[] = {
        {"/good", false, "", ""},
        {"/good", true, "handler failed", "error:" + _server->Url("/good") + ":handler failed:" +
                                               R"({"id":"c1","name":"Yoga"})"},
        {"/missing", false, "HTTP/1.1 404 Not Found", "error:" + _server->Url("/missing") + ":HTTP/1.1 404 Not Found"},
    };
    // The log is cleared for each row because all rows share one fixture; an error line left from
    // "/good" would otherwise be counted for "/missing".
    for (const auto& c : cases) {
        _log.clear();
        int successes = 0;
        std::vector<std::string> errors;
        bool done = false;
        Run(Then(WebRequestHelper::Get<service::Category>(
                     _server->Url(c.Path),
                     [&](service::Category category) {
                         ++successes;
                         EXPECT_EQ(category.Name, "Yoga");
                         // An exception from the success callback must come back as a failure of
                         // the request: the error callback gets "handler failed", and the log line
                         // has the address, that text and then the body. The success is still
                         // counted, as `successes` went up before the throw.
                         if (c.Throw) throw std::runtime_error("handler failed");
                     },
                     [&](const std::string& error) { errors.push_back(error); }),
                 [&] { done = true; }));
        // Waits for the whole task and not for a callback, since the first row must also prove
        // that the error callback stays silent.
        ASSERT_TRUE(FramesUntil([&] { return done; })) << c.Path;
        EXPECT_EQ(successes, c.Path == "/good" ? 1 : 0) << c.Path;
        if (c.Error.empty()) {
            EXPECT_TRUE(errors.empty()) << c.Path;
            EXPECT_TRUE(ErrorLines().empty()) << c.Path;
        } else {
            // The size is asserted first because the next line reads element 0; the same holds for
            // the error lines.
            ASSERT_EQ(errors.size(), 1u) << c.Path;
            EXPECT_EQ(errors[0], c.Error);
            ASSERT_EQ(ErrorLines().size(), 1u) << c.Path;
            EXPECT_EQ(ErrorLines()[0], c.LogLine);
        }
    }

    // A body that does not parse goes to the error callback with the parser's message.
    std::vector<std::string> errors;
    // Here the error callback itself marks the end, and a call of the success callback fails the
    // test on the spot.
    Run(WebRequestHelper::Get<service::Category>(
        _server->Url("/notjson"), [](service::Category) { ADD_FAILURE() << "no value expected"; },
        [&](const std::string& error) { errors.push_back(error); }));
    ASSERT_TRUE(FramesUntil([&] { return !errors.empty(); }));
    EXPECT_NE(errors[0].find("cannot read Category"), std::string::npos) << errors[0];
}

TEST_F(WebRequestHelperTest, StalledAnswerEndsWithTheTimeLimitText) {
    // The fixture's client waits 60 s for data by default, far beyond this test's 5 s limit, so a
    // second client with a limit of 0.3 s is made. It needs the same context, or the frames would
    // not drive it, and the same CA file to accept the server's certificate.
    platform::SoupHttpOptions options;
    options.Context = _context;
    options.CaFile = _certificates.CaCertificate;
    options.IdleSeconds = 0.3;
    auto impatient = platform::SoupHttp::Create(options);
    ASSERT_TRUE(impatient);
    // `_services` holds a plain pointer that owns nothing, so `impatient` has to live for as long
    // as it is installed here.
    _services.Http = impatient.Value().get();
    _server->Answer("/stall", Stalled());
    std::string error;
    // The success callback may be null. The error text names the host and the limit that ran out,
    // so 0.3 here shows that the swapped client was used.
    Run(WebRequestHelper::Get<bool>(_server->Url("/stall"), nullptr, [&](const std::string& e) { error = e; }));
    ASSERT_TRUE(FramesUntil([&] { return !error.empty(); }, 5));
    EXPECT_EQ(error, "Request timed out: no data from 127.0.0.1 for 0.3 s");
    // Puts the fixture's client back before `impatient` is destroyed at the end of the test, which
    // would leave the pointer dangling.
    _services.Http = _http.get();
}

// --- Text Post, typed Put ------------------------------------------------------------------------

TEST_F(WebRequestHelperTest, TextPostCallsBackOnlyOnStatus200) {
    // Echoes the body and the content type, so the callback's text shows what was sent. An empty
    // body still goes out as JSON, which gives "got  as application/json" with two spaces where
    // the body would be.
    _server->Handle("/ok", [](const testing_http::SeenRequest& seen) {
        return TinyAnswer{200, "got " + seen.Body + " as " + HeaderOf(seen, "content-type"), "text/plain"};
    });
    // Success means exactly 200, not the whole 2xx range: the 201 gives its body "new-id" to the
    // error callback. It is not logged as a failure, though, while the 500 is.
    _server->Answer("/created", {201, "new-id", "text/plain"});
    _server->Answer("/broken", {500, "server says no", "text/plain"});
    struct Case {
        std::string Path;
        std::string Json;
        std::string Callback;
        std::string Error;
        bool Logged;
    } cases[] = {
        {"/ok", "{\"a\":1}", "got {\"a\":1} as application/json", "", false},
        {"/ok", "", "got  as application/json", "", false},
        {"/created", "{}", "", "new-id", false},
        {"/broken", "{}", "", "server says no", true},
    };
    for (const auto& c : cases) {
        _log.clear();
        std::vector<std::string> callbacks, errors;
        Run(WebRequestHelper::Post(
            _server->Url(c.Path), c.Json, [&](const std::string& body) { callbacks.push_back(body); },
            [&](const std::string& body) { errors.push_back(body); }));
        // A row is over when one callback of either kind has run, so the condition also ends the
        // wait when the wrong one was called, and the comparisons below then show which.
        ASSERT_TRUE(FramesUntil([&] { return callbacks.size() + errors.size() == 1; })) << c.Path;
        // Twenty more milliseconds of frames let a wrong second callback arrive before the two
        // lists are compared.
        FramesFor(0.02);
        EXPECT_EQ(callbacks, c.Callback.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Callback});
        EXPECT_EQ(errors, c.Error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Error});
        EXPECT_EQ(LogContains("Error While Sending: HTTP/1.1 500 Internal Server Error"), c.Logged) << c.Path;
    }
}

TEST_F(WebRequestHelperTest, TypedPutWithATextResultAcceptsStringsOtherValuesAndEmptyBodies) {
    // A text result takes a JSON string without its quotes, an empty body as "", and a bare true
    // or 12 as written. An object or broken JSON gives no value: the callback is not run and an
    // error line is logged.
    struct Case {
        std::string Body;
        bool CallsBack;
        std::string Value;
    } cases[] = {
        {"\"liked\"", true, "liked"}, {"", true, ""}, {"true", true, "true"}, {"12", true, "12"},
        {"{\"a\":1}", false, ""},     {"[", false, ""},
    };
    for (const auto& c : cases) {
        // Setting the answer again replaces the one of the row before, so all bodies can use the
        // same address.
        _server->Answer("/toggle", {200, c.Body});
        _log.clear();
        int calls = 0;
        std::string value;
        bool done = false;
        Run(Then(WebRequestHelper::Put<std::string>(_server->Url("/toggle"), "{}",
                                                    [&](std::string v) {
                                                        ++calls;
                                                        value = v;
                                                    }),
                 [&] { done = true; }));
        // Waits on `done` because two of the rows end without a callback.
        ASSERT_TRUE(FramesUntil([&] { return done; })) << c.Body;
        EXPECT_EQ(calls, c.CallsBack ? 1 : 0) << c.Body;
        EXPECT_EQ(value, c.Value) << c.Body;
        // The log holds an error line exactly when the callback was not run, so a failed read
        // cannot pass unnoticed although no error callback is given.
        EXPECT_EQ(ErrorLines().empty(), c.CallsBack) << c.Body;
    }
}

// --- GetRequest ----------------------------------------------------------------------------------

TEST_F(WebRequestHelperTest, GetRequestOn404GivesAnEmptyAnswerAndTheStatusThenTheBody) {
    _server->Answer("/missing", {404, "{\"message\":\"no such code\"}"});
    _server->Answer("/fine", {200, "plain answer", "text/plain"});
    // Holds (answer, error) pairs. GetRequest has one callback for both outcomes, and the side
    // that does not apply is the empty string.
    std::vector<std::pair<std::string, std::string>> calls;
    Run(WebRequestHelper::GetRequest(_server->Url("/missing"),
                                     [&](const std::string& a, const std::string& e) { calls.emplace_back(a, e); }));
    Run(WebRequestHelper::GetRequest(_server->Url("/fine"),
                                     [&](const std::string& a, const std::string& e) { calls.emplace_back(a, e); }));
    ASSERT_TRUE(FramesUntil([&] { return calls.size() == 2; }));
    // The two requests run side by side and may end in either order. Sorting puts the pair with
    // the empty answer first, so index 0 is the 404 and index 1 is the good answer.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls[0].first, "");
    // The error is the status line, a line feed and then the body, so a caller can still read the
    // service's own message. The typed Get passes on just the status line for a 404.
    EXPECT_EQ(calls[0].second, "HTTP/1.1 404 Not Found\n{\"message\":\"no such code\"}");
    EXPECT_EQ(calls[1].first, "plain answer");
    EXPECT_EQ(calls[1].second, "");
    EXPECT_TRUE(LogContains("plain answer"));
    EXPECT_TRUE(LogContains("HTTP/1.1 404 Not Found\n{\"message\":\"no such code\"}"));
}

// --- Download ------------------------------------------------------------------------------------

TEST_F(WebRequestHelperTest, DownloadMakesItsDirectoryReportsProgressAndCallsBackWithThePath) {
    const std::string content(200 * 1024, 'v');
    _server->Answer("/clip.mp4", {200, content, "video/mp4"});
    _server->Answer("/gone.mp4", {404, "gone", "text/plain"});
    // Nothing in the test makes "File/sub", so the file can only be written if the download makes
    // the missing directories itself.
    const std::string target = _dir.Path() + "/data/File/sub/clip.mp4";
    std::string saved;
    std::vector<float> progress;
    Run(WebRequestHelper::Download(
        _server->Url("/clip.mp4"), target, [&](const std::string& path) { saved = path; },
        [&](float p) { progress.push_back(p); }));
    ASSERT_TRUE(FramesUntil([&] { return !saved.empty(); }));
    EXPECT_EQ(saved, target);
    EXPECT_EQ(ReadFile(target), content);
    // At least one report is required, since the loop below would also pass on an empty list. Each
    // value is a fraction from 0 to 1, not a percentage.
    ASSERT_FALSE(progress.empty());
    for (float p : progress) EXPECT_TRUE(p >= 0 && p <= 1) << p;

    bool called = false;
    Run(WebRequestHelper::Download(_server->Url("/gone.mp4"), _dir.Path() + "/data/File/gone.mp4",
                                   [&](const std::string&) { called = true; }, nullptr));
    // A failed Download calls nothing back, so the log line is the sign that it has ended. No file
    // may be left behind, or the error body "gone" could later be taken for the video.
    ASSERT_TRUE(FramesUntil([&] { return LogContains("Download error: HTTP/1.1 404 Not Found"); }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(std::filesystem::exists(_dir.Path() + "/data/File/gone.mp4"));
}

// Awaits the download of each (address, path) pair in turn and keeps whether each was saved.
engine::Task DownloadEach(std::vector<std::pair<std::string, std::string>> files, std::vector<bool>* saved) {
    // Strictly one after the other: the next download starts when the one before has given its
    // result, so saved[i] belongs to files[i]. The strings can be moved out because the coroutine
    // holds the vector by value; `saved` belongs to the caller and must outlive the task.
    for (auto& [url, path] : files) {
        auto download = WebRequestHelper::DownloadFile(std::move(url), std::move(path), nullptr);
        saved->push_back(co_await std::move(download));
    }
}

TEST_F(WebRequestHelperTest, AwaitedDownloadFileTellsWhetherEachFileWasSaved) {
    _server->Answer("/one.mp4", {200, "first", "video/mp4"});
    _server->Answer("/two.mp4", {200, "second", "video/mp4"});
    const std::string folder = _dir.Path() + "/data/File/";
    std::vector<bool> saved;
    // "/gone.mp4" has no answer set, which the server turns into a 404. It stands in the middle to
    // show that a failure gives false and does not stop the downloads after it.
    Run(DownloadEach({{_server->Url("/one.mp4"), folder + "one.mp4"},
                      {_server->Url("/gone.mp4"), folder + "gone.mp4"},
                      {_server->Url("/two.mp4"), folder + "two.mp4"}},
                     &saved));
    ASSERT_TRUE(FramesUntil([&] { return saved.size() == 3; }));
    EXPECT_EQ(saved, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(ReadFile(folder + "one.mp4"), "first");
    EXPECT_EQ(ReadFile(folder + "two.mp4"), "second");
    EXPECT_FALSE(std::filesystem::exists(folder + "gone.mp4"));
    EXPECT_TRUE(LogContains("Download error: HTTP/1.1 404 Not Found"));
}

// --- Picture cache -------------------------------------------------------------------------------

TEST_F(WebRequestHelperTest, CacheFileNameIsTheAddressWithoutSlashes) {
    EXPECT_EQ(WebRequestHelper::ImageCacheFileName("https://host.example/files/a.jpeg"), "https:host.examplefilesa.jpeg");
    EXPECT_EQ(WebRequestHelper::ImageCachePath("https://h/x/y.png"), _dir.Path() + "/data/Documents/https:hxy.png");
    // Without its slashes "/../" is "..", which like "." names a directory and not a file. Such
    // addresses get an empty name.
    EXPECT_EQ(WebRequestHelper::ImageCacheFileName("/../"), "");
    EXPECT_EQ(WebRequestHelper::ImageCacheFileName("."), "");
}

// The in-process service gets a new API port on every start: its pictures are cached under the
// address without that port, while every other host keeps its port in the name.
TEST_F(WebRequestHelperTest, CacheFileNameLeavesOutOnlyTheLocalServicesPort) {
    const std::string port = std::to_string(_server->Port());
    // Any port that is not the server's will do: 1, or 2 in case the server has 1.
    const std::string otherPort = std::to_string(_server->Port() == 1 ? 2 : 1);
    struct Case {
        std::string Url;
        std::string Name;
    };
    // The port goes when both host and port are those the Store was configured with. In the last
    // row the host fits but the port does not, so the port stays in the name. A query is kept as
    // part of the name, so two sizes of one picture get two files.
    const std::vector<Case> cases{
        {_server->Url("/files/a.png"), "https:127.0.0.1filesa.png"},
        {_server->Url("/a.png?size=2"), "https:127.0.0.1a.png?size=2"},
        // Loopback under another name is not the address the app's service was given.
        {"https://localhost:" + port + "/a.png", "https:localhost:" + port + "a.png"},
        {"https://host.example:8443/a.png", "https:host.example:8443a.png"},
        {"https://host.example/a.png", "https:host.examplea.png"},
        {"https://127.0.0.1:" + otherPort + "/a.png", "https:127.0.0.1:" + otherPort + "a.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(WebRequestHelper::ImageCacheFileName(c.Url), c.Name) << c.Url;
}

TEST_F(WebRequestHelperTest, APictureOfTheLocalServiceIsReusedByTheNextRunOnAnotherPort) {
    _server->Answer("/covers/c1.png", {200, PngBytes(3, 3), "image/png"});
    bool first = false;
    Run(WebRequestHelper::DownloadImageIfNotExist(_server->Url("/covers/c1.png"), [&] { first = true; }));
    ASSERT_TRUE(FramesUntil([&] { return first; }));
    EXPECT_EQ(_server->Hits("/covers/c1.png"), 1);

    // The next run: the same data folder, the service on another port.
    TinyServer next(_context, _certificates.Certificate, _certificates.Key);
    // The same answer is set here so that a wrong second download would succeed and show up as a
    // hit, not as a failed request.
    next.Answer("/covers/c1.png", {200, PngBytes(3, 3), "image/png"});
    // Both servers are alive at the same time, so they cannot share a port; the test would prove
    // nothing if they did.
    ASSERT_NE(next.Port(), _server->Port());
    // From here on the Store takes `next` for the app's service, so its port is the one left out
    // of cache names. The data folder is unchanged, and so the earlier file is found.
    ConfigureStore(next.Port(), _dir.Path() + "/data");
    const std::size_t started = _http->RequestsStarted();
    bool second = false;
    Run(WebRequestHelper::DownloadImageIfNotExist(next.Url("/covers/c1.png"), [&] { second = true; }));
    // Checked without a frame in between: for a cached picture the callback runs inside Run.
    EXPECT_TRUE(second);
    EXPECT_EQ(_http->RequestsStarted(), started);
    EXPECT_EQ(next.Hits("/covers/c1.png"), 0);
    // One file shows that both addresses led to the same name; a port kept in the name would have
    // given two.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(_dir.Path() + "/data/Documents")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// With the bound at 1 MB, three pictures of 400 KB do not fit: the one used least recently goes,
// which is not the one fetched first when that one was asked for again since.
TEST_F(WebRequestHelperTest, TheCacheBoundRemovesTheLeastRecentlyUsedPictures) {
    // Starts from the present settings, so the port and the data folder chosen in SetUp stay as
    // they are and just the bound changes.
    auto settings = service::Store::AppSettings();
    ASSERT_TRUE(settings.Set("picture_cache_mb", "1").Ok());
    service::Store::Configure(std::move(settings));
    // Two bodies make 800 KB and fit, the third makes 1200 KB and does not. The content is no
    // picture, which does not matter here because these requests store the file without decoding
    // it.
    const std::string body(400 * 1024, 'p');
    for (const char* path : {"/a.png", "/b.png", "/c.png"}) _server->Answer(path, {200, body, "image/png"});
    // Waits for each picture before the next is asked for, so the order of use is the order of the
    // calls.
    const auto fetch = [&](const char* path) {
        bool done = false;
        Run(WebRequestHelper::DownloadImageIfNotExist(_server->Url(path), [&] { done = true; }));
        EXPECT_TRUE(FramesUntil([&] { return done; })) << path;
    };
    // Looks at the file system alone and asks the helper for nothing but the path, so checking a
    // picture does not count as using it.
    const auto cached = [&](const char* path) {
        return std::filesystem::exists(WebRequestHelper::ImageCachePath(_server->Url(path)));
    };
    fetch("/a.png");
    fetch("/b.png");
    EXPECT_TRUE(cached("/a.png"));
    EXPECT_TRUE(cached("/b.png"));
    // "a" is asked for again (from the cache): now "b" is the least recently used.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pauses before and after this call keep the last uses clearly apart in time, in the order
    // b, a, c.
    fetch("/a.png");
    // Still one hit: the second request was served from the cache and yet has to count as a use.
    EXPECT_EQ(_server->Hits("/a.png"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The total is now 1200 KB. Removing "b" brings it to 800 KB, which is within the bound, so
    // the trimming stops after one file.
    fetch("/c.png");
    EXPECT_TRUE(cached("/a.png"));
    EXPECT_FALSE(cached("/b.png"));
    EXPECT_TRUE(cached("/c.png"));
    EXPECT_TRUE(LogContains("Picture cache: removed the 1 least recently used pictures to stay within 1 MB"));
    // Nothing is removed while the cache fits.
    EXPECT_EQ(WebRequestHelper::TrimPictureCache(), 0u);
    EXPECT_TRUE(cached("/a.png"));
}

TEST_F(WebRequestHelperTest, SameAddressInOneFrameDownloadsOnceAndCallsBackInRequestOrder) {
    _server->Answer("/avatar.png", {200, PngBytes(4, 4), "image/png"});
    _server->Answer("/cover.jpeg", {200, JpegBytes(8, 8), "image/jpeg"});
    const std::string avatar = _server->Url("/avatar.png");
    const std::string cover = _server->Url("/cover.jpeg");
    std::vector<std::string> order;
    Run(WebRequestHelper::DownloadImageIfNotExist(avatar, [&] { order.push_back("avatar 1"); }));
    Run(WebRequestHelper::DownloadImageIfNotExist(cover, [&] { order.push_back("cover"); }));
    Run(WebRequestHelper::DownloadImageIfNotExist(avatar, nullptr));
    Run(WebRequestHelper::DownloadImageIfNotExist(avatar, [&] { order.push_back("avatar 2"); }));
    // No frame has run yet, so both downloads are still open and the later avatar requests have
    // joined the first.
    EXPECT_TRUE(WebRequestHelper::IsDownloading(avatar));
    // The request with a null callback is counted as well, which makes three for the avatar; the
    // cover waits under its own address.
    EXPECT_EQ(WebRequestHelper::WaitingCallbacks(avatar), 3u);
    // Four requests but three entries, as the null callback adds none.
    ASSERT_TRUE(FramesUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(_server->Hits("/avatar.png"), 1);
    EXPECT_EQ(_server->Hits("/cover.jpeg"), 1);
    // Which of the two downloads ends first is open, so the place of "cover" is not checked in
    // itself. The avatar's callbacks run together when their download ends, so "avatar 2" must
    // come directly after "avatar 1".
    const auto avatarAt = std::find(order.begin(), order.end(), "avatar 1");
    ASSERT_NE(avatarAt, order.end());
    ASSERT_NE(avatarAt + 1, order.end());
    EXPECT_EQ(*(avatarAt + 1), "avatar 2");
    EXPECT_FALSE(WebRequestHelper::IsDownloading(avatar));
    EXPECT_TRUE(std::filesystem::exists(WebRequestHelper::ImageCachePath(avatar)));

    // Cached now: the callback runs at once, in the same frame, without any traffic.
    const std::size_t started = _http->RequestsStarted();
    std::shared_ptr<engine::Texture> texture;
    Run(WebRequestHelper::GetTextureFromUrl(avatar, &Screen(), [&](std::shared_ptr<engine::Texture> t) { texture = t; }));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_EQ(_http->RequestsStarted(), started);
    EXPECT_EQ(_server->Hits("/avatar.png"), 1);
}

TEST_F(WebRequestHelperTest, FailedPictureDownloadDropsItsWaitersAndTheNextRequestTriesAgain) {
    _server->Answer("/late.png", {503, "busy", "text/plain"});
    const std::string url = _server->Url("/late.png");
    int calls = 0;
    Run(WebRequestHelper::DownloadImageIfNotExist(url, [&] { ++calls; }));
    Run(WebRequestHelper::DownloadImageIfNotExist(url, [&] { ++calls; }));
    // No callback tells of the failure, so the end is read from IsDownloading. It is true as soon
    // as Run returns, so the wait cannot end before the download has begun.
    ASSERT_TRUE(FramesUntil([&] { return !WebRequestHelper::IsDownloading(url); }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(LogContains("Download error: HTTP/1.1 503 Service Unavailable"));
    EXPECT_TRUE(LogContains("dropped 2 waiting callbacks"));
    EXPECT_FALSE(std::filesystem::exists(WebRequestHelper::ImageCachePath(url)));

    // The failed download must leave no entry behind; otherwise this request would join a download
    // that is over and never be called back.
    _server->Answer("/late.png", {200, PngBytes(2, 2), "image/png"});
    Run(WebRequestHelper::DownloadImageIfNotExist(url, [&] { ++calls; }));
    ASSERT_TRUE(FramesUntil([&] { return calls == 1; }));
    // One hit for the two requests that shared the failed download, one for the new try.
    EXPECT_EQ(_server->Hits("/late.png"), 2);
}

TEST_F(WebRequestHelperTest, TextureCallbackIsSkippedWhenItsElementIsGoneAndRunsWhenItLives) {
    _server->Handle("/slow.png", [](const testing_http::SeenRequest&) {
        return TinyAnswer{200, PngBytes(3, 2), "image/png"};
    });
    const std::string url = _server->Url("/slow.png");
    engine::Node& gone = Screen().AddChild("Avatar");
    engine::Node& kept = Screen().AddChild("Cover");
    int goneCalls = 0;
    std::shared_ptr<engine::Texture> keptTexture;
    // Both wait on one download that the app-wide runner owns.
    Run(WebRequestHelper::GetTextureFromUrl(url, &gone, [&](std::shared_ptr<engine::Texture>) { ++goneCalls; }));
    Run(WebRequestHelper::GetTextureFromUrl(url, &kept, [&](std::shared_ptr<engine::Texture> t) { keptTexture = t; }));
    // Destroyed before a frame runs, so the answer cannot have come yet. The reference `gone` must
    // not be used after this line.
    gone.DestroyImmediate();
    ASSERT_TRUE(FramesUntil([&] { return keptTexture != nullptr; }));
    // This says something because the destroyed element asked first: waiting callbacks run in
    // request order, so its turn has passed by the time `keptTexture` is set.
    EXPECT_EQ(goneCalls, 0);
    EXPECT_EQ(keptTexture->Width(), 3);
    EXPECT_EQ(keptTexture->Height(), 2);
    EXPECT_EQ(_server->Hits("/slow.png"), 1);
}

TEST_F(WebRequestHelperTest, ClosingTheScreenThatStartedADownloadStillServesTheOthers) {
    _server->Answer("/shared.png", {200, PngBytes(2, 2), "image/png"});
    const std::string url = _server->Url("/shared.png");
    // A root among the survivors is outside the "Screen" scene, so its task goes on when that
    // scene is closed.
    engine::Node& survivor = _app->GetApp().Scenes().Survivors().CreateRoot("OtherScreen");
    bool otherGotIt = false;
    // The screen asks first and so starts the download, and the other one joins it. If the
    // download belonged to the screen's own task, closing the screen would end it and `otherGotIt`
    // would stay false.
    Run(WebRequestHelper::DownloadImageIfNotExist(url, nullptr));
    survivor.RunTask(WebRequestHelper::DownloadImageIfNotExist(url, [&] { otherGotIt = true; }));
    CloseScreen();
    ASSERT_TRUE(FramesUntil([&] { return otherGotIt; }));
    EXPECT_EQ(_server->Hits("/shared.png"), 1);
}

TEST_F(WebRequestHelperTest, UnreadableCachedPictureIsRemovedAndGivesAnEmptyTexture) {
    const std::string url = _server->Url("/broken.png");
    // Puts a bad file straight where the cache looks for this address, as if an error page had
    // been saved as a picture.
    testing_http::WriteFile(WebRequestHelper::ImageCachePath(url), "<html>oops</html>");
    auto texture = WebRequestHelper::GetTextureFromCache(url);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 8);
    EXPECT_EQ(texture->Height(), 8);
    EXPECT_FALSE(std::filesystem::exists(WebRequestHelper::ImageCachePath(url)));
}

TEST_F(WebRequestHelperTest, LoadImageGivesTheTextureOrNullAfterLoggingTheFailure) {
    _server->Answer("/qr.png", {200, PngBytes(6, 6), "image/png"});
    std::vector<std::shared_ptr<engine::Texture>> got;
    Run(WebRequestHelper::LoadImage(_server->Url("/qr.png"), [&](std::shared_ptr<engine::Texture> t) { got.push_back(t); }));
    ASSERT_TRUE(FramesUntil([&] { return got.size() == 1; }));
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->Width(), 6);
    // Unlike a cached picture's waiters, LoadImage's callback also runs on failure, with null, so
    // its caller always learns that the load has ended.
    Run(WebRequestHelper::LoadImage(_server->Url("/nothing.png"), [&](std::shared_ptr<engine::Texture> t) { got.push_back(t); }));
    ASSERT_TRUE(FramesUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], nullptr);
    EXPECT_TRUE(LogContains("Failed to load image: HTTP/1.1 404 Not Found"));
    // LoadImage bypasses the picture cache: the code was loaded with success above and still no
    // file was written.
    EXPECT_FALSE(std::filesystem::exists(WebRequestHelper::ImageCachePath(_server->Url("/qr.png"))));
}

// Awaits the pictures of `urls` one after the other into `got`.
engine::Task FetchEach(std::vector<std::string> urls, std::vector<std::shared_ptr<engine::Texture>>* got) {
    // Adds one entry per address, null for a failure, so the results keep the order and the number
    // of `urls`. `got` belongs to the caller and must outlive the task.
    for (std::string& url : urls) {
        auto fetch = WebRequestHelper::FetchPicture(std::move(url));
        got->push_back(co_await std::move(fetch));
    }
}

TEST_F(WebRequestHelperTest, AwaitedFetchPictureGivesEachTextureOrNullAfterLoggingTheFailure) {
    _server->Answer("/a.png", {200, PngBytes(6, 6), "image/png"});
    _server->Answer("/b.png", {200, PngBytes(3, 5), "image/png"});
    std::vector<std::shared_ptr<engine::Texture>> got;
    // The missing picture stands between two good ones with different sizes, so the sizes show
    // both that the loop went on and that no result slipped to another place.
    Run(FetchEach({_server->Url("/a.png"), _server->Url("/nothing.png"), _server->Url("/b.png")}, &got));
    ASSERT_TRUE(FramesUntil([&] { return got.size() == 3; }));
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->Width(), 6);
    EXPECT_EQ(got[1], nullptr);
    ASSERT_TRUE(got[2]);
    EXPECT_EQ(got[2]->Width(), 3);
    EXPECT_EQ(got[2]->Height(), 5);
    EXPECT_TRUE(LogContains("Failed to load image: HTTP/1.1 404 Not Found"));
}

// --- Authorization and the access token ------------------------------------------------------------

TEST_F(WebRequestHelperTest, BearerTokenGoesOnlyToTheOwnServiceAndNeverToTheLog) {
    // The answers below offer the token three ways into the log: as a JSON member, in the plain
    // text of an error, and in a body that cannot be parsed and may be quoted in a message.
    const std::string token = "tok-5f2c9a7e1b";
    TinyServer outside(_context);  // another origin: plain http on another port
    outside.Answer("/parse", {200, "\"x\""});
    _server->Answer("/Workout/api/users/wx-login", {200, R"({"Id":"u1","AccessToken":")" + token + R"(","Name":"N"})"});
    _server->Answer("/Workout/api/Users/delete-account", {400, "bad token " + token, "text/plain"});
    _server->Answer("/Workout/api/workout/users/u1/profile", {200, "not json " + token});

    // Signed out: no header anywhere.
    bool done = false;
    Run(Then(WebRequestHelper::Get<std::string>(outside.Url("/parse"), nullptr, nullptr), [&] { done = true; }));
    ASSERT_TRUE(FramesUntil([&] { return done; }));
    EXPECT_EQ(HeaderOf(outside.Seen().back(), "authorization"), "");

    // The sign-in answer carries the token; its logged body must not.
    std::string answer;
    Run(WebRequestHelper::GetRequest(service::Endpoints::WxLogin("code-1"),
                                     [&](const std::string& a, const std::string&) { answer = a; }));
    ASSERT_TRUE(FramesUntil([&] { return !answer.empty(); }));
    EXPECT_EQ(HeaderOf(_server->Seen().back(), "authorization"), "");
    auto user = service::FromJson<service::User>(answer);
    ASSERT_TRUE(user.Ok());
    // From here on the Store has a signed-in user, and requests to the app's own service are
    // expected to carry the token.
    EXPECT_TRUE(service::Store::UpdateUser(std::make_shared<service::User>(user.Value())));

    // Signed in: the own service gets the bearer header on every kind of request, outsiders never.
    int finished = 0;
    std::string deleteError, profileError;
    Run(WebRequestHelper::Get<std::string>(service::Endpoints::DeleteAccount("u1", token), nullptr,
                                           [&](const std::string& e) { deleteError = e; ++finished; }));
    Run(WebRequestHelper::Get<service::UserDetail>(service::Endpoints::UserProfile("u1"), nullptr,
                                                   [&](const std::string& e) { profileError = e; ++finished; }));
    Run(WebRequestHelper::Post(service::Endpoints::Feedback(), "{}", nullptr, [&](const std::string&) { ++finished; }));
    // The token is also sent under the unrelated name "x", so emptying known parameters is not
    // enough; the token's text itself has to be removed from the log.
    Run(WebRequestHelper::GetRequest(service::Endpoints::WxLogin("code-2") + "&x=" + token,
                                     [&](const std::string&, const std::string&) { ++finished; }));
    Run(Then(WebRequestHelper::Get<std::string>(outside.Url("/parse"), nullptr, nullptr), [&] { ++finished; }));
    ASSERT_TRUE(FramesUntil([&] { return finished == 5; }));
    // The sign-in with "code-1" was sent before there was a token, so it is left out. The total of
    // five is that request and the four sent to the own service after it.
    for (const auto& seen : _server->Seen()) {
        if (seen.Query.find("code-1") != std::string::npos) continue;
        EXPECT_EQ(HeaderOf(seen, "authorization"), "Bearer " + token) << seen.Path;
    }
    EXPECT_EQ(HeaderOf(outside.Seen().back(), "authorization"), "");
    EXPECT_EQ(_server->Seen().size(), 5u);
    EXPECT_EQ(deleteError, "HTTP/1.1 400 Bad Request");
    EXPECT_FALSE(profileError.empty());
    // The logged address keeps the parameter's name and loses its value, so a maintainer can still
    // see which request failed.
    EXPECT_TRUE(LogContains("error:" + service::Store::ApiServiceUrl() +
                            "/api/Users/delete-account?unionId=u1&accessToken=:HTTP/1.1 400 Bad Request"));

    // Without this check the loop would pass on an empty log.
    ASSERT_FALSE(_log.empty());
    for (const auto& line : _log) EXPECT_EQ(line.Text.find(token), std::string::npos) << line.Text;
}

// --- Closing a screen during a toggle ---------------------------------------------------------------

TEST_F(WebRequestHelperTest, ClosingTheScreenDuringAToggleLeavesTheUserUnchanged) {
    auto user = SignIn("u1", "token-abc");
    // The file as written by the sign-in, to be compared with its content after the closed and the
    // completed toggle.
    const std::string before = ReadFile(service::Store::UserDataPath());
    _server->Answer("/Workout/api/workout/videos/like", {200, "\"liked\""});
    service::Video video;
    video.Id = "v1";
    // The inner callback holds its own copies of the shared pointer and the video, so it does not
    // depend on this test's locals when the answer arrives.
    auto toggle = [&] {
        return WebRequestHelper::Put<std::string>(service::Endpoints::Like(), "{\"VideoId\":\"v1\",\"UserId\":\"u1\"}",
                                                  [user, video](std::string) {
                                                      user->Liked.push_back(video);
                                                      (void)service::Store::UpdateUser(user);
                                                  });
    };
    Run(toggle());
    CloseScreen();
    // Gives the answer time to arrive. The user must still be unchanged, because the callback
    // belonged to a task that went with the screen.
    FramesFor(0.3);
    EXPECT_TRUE(user->Liked.empty());
    EXPECT_EQ(ReadFile(service::Store::UserDataPath()), before);

    // The same toggle on a screen that stays open changes the user.
    OpenScreen();
    Run(toggle());
    // The list is filled and the user saved in the same callback, with no frame between, so the
    // file is already written when this wait ends.
    ASSERT_TRUE(FramesUntil([&] { return !user->Liked.empty(); }));
    EXPECT_NE(ReadFile(service::Store::UserDataPath()), before);
}

// --- Addresses and redaction ---------------------------------------------------------------------

TEST(UrlText, EscapesOriginsAndRedactions) {
    using service::UrlText;
    EXPECT_EQ(UrlText::EscapeComponent("abc-._~09"), "abc-._~09");
    // Letters, digits and "-._~" stay; other characters become a percent sign and two upper-case
    // hex digits, with a space as %20 and not "+". Outside ASCII each UTF-8 byte is escaped, so
    // the one character below gives three groups.
    EXPECT_EQ(UrlText::EscapeComponent("a/b?c=d&e#f g"), "a%2Fb%3Fc%3Dd%26e%23f%20g");
    EXPECT_EQ(UrlText::EscapeComponent("最"), "%E6%9C%80");

    // An origin is scheme, host and port in one fixed spelling: lower case, with the default port
    // written out (443 or 80), so equal origins are equal strings. Text before "@" is user
    // information and not the host, so the fourth address belongs to 127.0.0.1. Without a web
    // scheme the result is empty.
    EXPECT_EQ(UrlText::Origin("https://127.0.0.1:8443/Workout/api"), "https://127.0.0.1:8443");
    EXPECT_EQ(UrlText::Origin("HTTPS://Host.Example/x"), "https://host.example:443");
    EXPECT_EQ(UrlText::Origin("http://[::1]/x"), "http://[::1]:80");
    EXPECT_EQ(UrlText::Origin("https://evil.example@127.0.0.1:1/"), "https://127.0.0.1:1");
    EXPECT_EQ(UrlText::Origin("file:///etc/passwd"), "");
    EXPECT_EQ(UrlText::Origin("no scheme"), "");

    struct Case {
        std::string In, Out;
    } urls[] = {
        {"https://h/a?unionId=u&accessToken=s3cr3t", "https://h/a?unionId=u&accessToken="},
        {"https://h/a?ACCESSTOKEN=s3cr3t&b=1#frag", "https://h/a?ACCESSTOKEN=&b=1#frag"},
        {"https://h/a?access_token=s3cr3t", "https://h/a?access_token="},
        {"https://h/a?b=accessToken", "https://h/a?b=accessToken"},
        {"https://h/a", "https://h/a"},
    };
    // The name is matched in any case, with or without the underscore, and its value is emptied up
    // to the next "&" or "#". In "b=accessToken" the word is a value, so nothing is changed.
    for (const auto& c : urls) EXPECT_EQ(UrlText::WithoutAccessToken(c.In), c.Out);

    struct Body {
        std::string In, Out;
    } bodies[] = {
        {R"({"Id":"u","AccessToken":"s3\"cr3t","Name":"n"})", R"({"Id":"u","AccessToken":"","Name":"n"})"},
        {R"({"accessToken" : "s3cr3t"})", R"({"accessToken" : ""})"},
        {R"([{"access_token":"a"},{"AccessToken":null}])", R"([{"access_token":""},{"AccessToken":null}])"},
        {R"({"Name":"AccessToken"})", R"({"Name":"AccessToken"})"},
        {"not json at all", "not json at all"},
    };
    // The string's real end has to be found: in the first body the escaped quote belongs to the
    // value, and stopping there would leave "cr3t" behind. Spacing and null stay as they are, a
    // value that reads "AccessToken" is no member, and text that is not JSON comes back unchanged.
    for (const auto& c : bodies) EXPECT_EQ(UrlText::WithoutAccessTokenMembers(c.In), c.Out);
    EXPECT_EQ(UrlText::Scrub("a tok b tok", "tok"), "a *** b ***");
    // An empty secret, as when nobody is signed in, must leave the text alone; an empty search
    // text would match at every position.
    EXPECT_EQ(UrlText::Scrub("abc", ""), "abc");
}

TEST_F(WebRequestHelperTest, EndpointsEscapeTheirValues) {
    const std::string api = service::Store::ApiServiceUrl();
    EXPECT_EQ(service::Endpoints::UserVideos("test", service::OrderType::Index),
              api + "/api/workout/users/test/videos?type=Index");
    // The slashes and the question mark are escaped, so the value stays one path segment and
    // cannot climb to another address or begin a query. The dots need no escape once the slashes
    // are gone.
    EXPECT_EQ(service::Endpoints::CategoryVideos("c/../x?y"), api + "/api/workout/categories/c%2F..%2Fx%3Fy");
    // A raw "&" would end the token at "a" and start a new parameter "b".
    EXPECT_EQ(service::Endpoints::DeleteAccount("u1", "a&b"),
              api + "/api/Users/delete-account?unionId=u1&accessToken=a%26b");
    EXPECT_EQ(service::Endpoints::WxLogin("c0de"), api + "/api/users/wx-login?code=c0de");
    EXPECT_EQ(service::Endpoints::ConnectionCode(), service::Store::HttpServiceUrl() + "ConnectionCode");
    EXPECT_TRUE(WebRequestHelper::IsOwnService(service::Endpoints::Categories()));
    // Same scheme and port, and a loopback address too, but a different host, so it must not count
    // as the own service and get the token.
    EXPECT_FALSE(WebRequestHelper::IsOwnService("https://127.0.0.2:" + std::to_string(_server->Port()) + "/x"));
}

}  // namespace
