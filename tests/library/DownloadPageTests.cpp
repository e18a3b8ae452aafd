// The link-import page "DownloadPage": what the clipboard's text does when the page opens, the
// service's stand-in parser with its sample clip, and a parser of the test's own on 127.0.0.1 that
// answers with a cut-off video, a slow one, or an id that names a path; none of them may leave a
// file under its final name. Also adding a phone video from the page.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/InputField.h"
#include "engine/Text.h"
#include "library/LibraryTexts.h"
#include "library/SelectVideoController.h"
#include "library/VideoItemController.h"
#include "LibraryTestSupport.h"

namespace library::testing {
namespace {

namespace fs = std::filesystem;

// Ends with a slash so that an object's name can be appended directly.
constexpr const char* Import = "Canvas/Page/Scroll/Content/Import/";

// A plain-HTTP link parser and file host on 127.0.0.1: /api answers a DouYinVideo naming its own
// /cover.png and /clip.mp4; the clip is sent in the way the test chose.
class StandInParser {
public:
    // CutOff closes the connection long before the promised length; Slow does send all of it, with
    // pauses.
    enum class Clip { CutOff, Slow };

    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // thread starts last because Serve uses the listener and the port.
    StandInParser(Clip clip, std::string awemeId) : _clip(clip), _awemeId(std::move(awemeId)) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listener, 8) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "the stand-in parser cannot listen";
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { Serve(); });
    }
    ~StandInParser() {
        // The flag is set before the shutdown, which wakes a blocked accept. A clip being sent
        // sees the flag before its next chunk, so the join need not wait for the whole body.
        _stopping = true;
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    // Counts accepted connections. Each answer closes its connection, so this equals the number of
    // fetches.
    int Requests() const { return _requests; }

private:
    // Handles one client at a time on its own thread; while a slow clip is being sent, further
    // connections wait in the listen queue.
    void Serve() {
        while (!_stopping) {
            const int client = ::accept(_listener, nullptr, nullptr);
            if (client < 0) return;
            ++_requests;
            std::string head;
            char buffer[4096];
            // One recv may return only part of the request head, so reading goes on until the
            // blank line or until the client closes.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, std::size_t(n));
            }
            // Skips the four characters of "GET " and stops at the next space: for "GET /clip.mp4
            // HTTP/1.1" that space is at 13, and 13 - 4 = 9 characters give "/clip.mp4".
            const std::string path = head.substr(4, head.find(' ', 4) - 4);
            // A prefix match, because a query may follow the path. The id goes into the JSON
            // exactly as the test gave it, path parts included.
            if (path.rfind("/api", 0) == 0) {
                const std::string body = "{\"aweme_id\":\"" + _awemeId + "\",\"cover_data\":{\"cover\":{\"url_list\":[\"" + Url() +
                                         "/cover.png\"]}},\"video_data\":{\"nwm_video_url_HQ\":\"" + Url() + "/clip.mp4\"}}";
                Send(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
            } else if (path == "/cover.png") {
                Send(client, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 4\r\n\r\nPNG!");
            } else {
                // A body that promises 400 kB: cut off after 40 kB, or sent slowly for seconds.
                Send(client, "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\nContent-Length: 400000\r\n\r\n");
                const std::string chunk(20000, 'v');
                // CutOff sends 2 chunks of 20000 bytes, 40000 of the promised 400000. Slow sends
                // 20 chunks, the full length, over about 20 x 0.3 = 6 s.
                for (int i = 0; i < (_clip == Clip::CutOff ? 2 : 20) && !_stopping; ++i) {
                    if (!Send(client, chunk)) break;
                    if (_clip == Clip::Slow) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
            }
            ::close(client);
        }
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process. A partial write also counts as failure, which ends the chunk
    // loop.
    static bool Send(int client, const std::string& data) {
        return ::send(client, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
    }

    Clip _clip;
    std::string _awemeId;
    int _listener = -1;
    int _port = 0;
    // Atomic because the test thread and the server thread both use them.
    std::atomic<bool> _stopping{false};
    std::atomic<int> _requests{0};
    std::thread _thread;
};

class DownloadPageTest : public LibraryTest {
protected:
    void OpenPage() {
        _app->LoadScene("DownloadPage");
        Frames(1);
    }
    std::string InputText() { return In("DownloadPage", std::string(Import) + "inputField")->Get<engine::InputField>().GetText(); }
    std::string Progress() { return In("DownloadPage", std::string(Import) + "downloadProgress")->Get<engine::Text>().Content(); }
    bool DownloadButtonShown() { return In("DownloadPage", std::string(Import) + "DownloadBtn")->ActiveSelf(); }
    // The error code keeps a folder that does not exist yet from throwing and yields an empty
    // list. Sorting is needed because directory order is unspecified.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(service::Store::Data().PathOf("File"), ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DownloadPageTest, AClipboardWithoutALinkWaitsForTheButton) {
    struct Case {
        const char* clipboard;
        const char* input;
    };
    for (const Case& c : {Case{"", ""}, Case{"只是一些文字，没有链接", "只是一些文字，没有链接"}}) {
        _clipboard.SetText(c.clipboard);
        OpenPage();
        EXPECT_EQ(InputText(), c.input);
        EXPECT_TRUE(DownloadButtonShown());
        // Gives a download that wrongly started by itself time to show in the progress text or the
        // folder.
        FramesFor(0.3);
        EXPECT_EQ(Progress(), "");
        EXPECT_TRUE(Files().empty());
        // Without the unload, the next round would not meet a freshly opened page with its own
        // clipboard text.
        _app->Scenes().UnloadScene("DownloadPage");
        Frames(2);
    }
}

class SampleMediaTest : public DownloadPageTest {
protected:
    // gtest calls this once before the suite's first test, so it hides the inherited version for
    // this class and the ones derived from it.
    static void SetUpTestSuite() { StartService(true); }
};

TEST_F(SampleMediaTest, TheSampleClipArrivesByTheButtonAndAnUnknownLinkIsToldOf) {
    OpenPage();
    // The button sends the whole text, words and all; the stand-in finds the link in it.
    In("DownloadPage", std::string(Import) + "inputField")->Get<engine::InputField>().SetText(
        "看看 " + Origin() + "/video-game/files/hiit-01.mp4 复制此链接");
    Click("DownloadPage", std::string(Import) + "DownloadBtn");
    ASSERT_TRUE(FramesUntil([&] { return Progress() == "正在下载中，100%"; }, 60)) << Progress();
    EXPECT_EQ(Files(), (std::vector<std::string>{"hiit-01.mp4", "hiit-01.png"}));
    // The size check rules out an empty or stub file under the right name.
    EXPECT_GT(fs::file_size(service::Store::Data().PathOf("File") + "/hiit-01.mp4"), 10000u);
    _app->Scenes().UnloadScene("DownloadPage");
    Frames(2);

    // A link the parser does not know, from the clipboard: the button hides, the user is told.
    _clipboard.SetText("快来看 https://example.invalid/share/123 复制此链接");
    OpenPage();
    EXPECT_FALSE(DownloadButtonShown());
    ASSERT_TRUE(FramesUntil([&] { return ToastsOf(LibraryTexts::LinkNotParsed) == 1; }));
    // Still the two files from the first import: the unknown link added none.
    EXPECT_EQ(Files().size(), 2u);
}

class StandInParserTest : public DownloadPageTest {
protected:
    // Left empty so that gtest's automatic call does nothing. The parser's address must be known
    // before the real set-up runs, so each test creates its parser and then calls Start.
    void SetUp() override {}
    void Start(StandInParser& parser) {
        _parserUrl = parser.Url();
        DownloadPageTest::SetUp();
    }
};

TEST_F(StandInParserTest, ACutOffVideoLeavesNoFileAndSaysSo) {
    StandInParser parser(StandInParser::Clip::CutOff, "cut-clip");
    Start(parser);
    _clipboard.SetText("https://share.example/v/cut-clip/");
    OpenPage();
    ASSERT_TRUE(FramesUntil([&] { return ToastsOf(LibraryTexts::DownloadFailed) == 1; }))
        << (_toasts.empty() ? std::string("no toast") : _toasts.back()) << "; progress " << Progress() << "; files " << Files().size();
    // The cover arrived whole; the video has no file under its name, and no part file is left.
    EXPECT_EQ(Files(), (std::vector<std::string>{"cut-clip.png"}));
}

TEST_F(StandInParserTest, ClosingThePageMidDownloadRemovesThePart) {
    StandInParser parser(StandInParser::Clip::Slow, "slow-clip");
    Start(parser);
    _clipboard.SetText("https://share.example/v/slow-clip/");
    OpenPage();
    // Waits for a percentage above 0, which proves that part of the video has arrived before the
    // page is closed.
    ASSERT_TRUE(FramesUntil([&] { return Progress().find("正在下载中") != std::string::npos && Progress() != "正在下载中，0%"; }));
    EXPECT_NE(Progress(), "正在下载中，100%");
    // The slow body takes about 6 s, so leaving now interrupts a running download.
    Click("DownloadPage", "Canvas/Page/Top/Back");
    ASSERT_TRUE(FramesUntil([&] { return !IsLoaded("DownloadPage"); }, 5));
    Frames(5);
    // The cover was complete before the video began and stays; neither the video nor a partial
    // file may remain.
    EXPECT_EQ(Files(), (std::vector<std::string>{"slow-clip.png"}));
}

TEST_F(StandInParserTest, AnIdThatNamesAPathIsRefused) {
    StandInParser parser(StandInParser::Clip::CutOff, "../../escaped");
    Start(parser);
    _clipboard.SetText("https://share.example/v/escaped/");
    OpenPage();
    ASSERT_TRUE(FramesUntil([&] { return ToastsOf(LibraryTexts::LinkNotParsed) == 1; }));
    // Leaves time for a late request or a late write before the checks that nothing happened.
    FramesFor(0.3);
    // The single request is the one to /api; the cover and the clip were not even asked for.
    EXPECT_EQ(parser.Requests(), 1);
    EXPECT_TRUE(Files().empty());
    // Counted from data/File, "../../escaped.png" lands in the test folder itself; the next line
    // also covers a climb of just one level.
    EXPECT_FALSE(fs::exists(_dir / "escaped.png"));
    EXPECT_FALSE(fs::exists(_dir / "data/escaped.png"));
}

TEST_F(DownloadPageTest, APhoneVideoAddedHereIsRegisteredEachTimeAndShownInThePicker) {
    ASSERT_TRUE(SignIn("page-adder"));
    const std::string clip = MakeClip("page.mp4", 180, 320, 60);
    _nextPick = clip;
    // The picker is loaded first and stays loaded beneath the page, so its grid can be checked
    // after each round.
    _app->LoadScene("SelectVideo");
    Frames(1);
    // The page closes itself after adding, so each round opens it anew. Both rounds pick the same
    // file, which must still produce two entries with different ids.
    for (std::size_t round = 1; round <= 2; ++round) {
        OpenPage();
        Click("DownloadPage", "Canvas/Page/Scroll/Content/Phone/Buttons/PickVideoBtn");
        Frames(1);
        EXPECT_TRUE(In("DownloadPage", "Canvas/LoadingPanel")->ActiveSelf());
        ASSERT_TRUE(FramesUntil([&] { return !IsLoaded("DownloadPage"); }));
        EXPECT_EQ(service::Store::GetUser()->MyWorkoutList.size(), round);
        Frames(1);
        // The items are spread over two columns, so only the sum of both matches the number of
        // rounds.
        std::size_t items = 0;
        for (const char* column : {"ContainerLeft", "ContainerRight"})
            items += In("SelectVideo", std::string("Canvas/Page/Scroll/Content/Grid/") + column)->Children().size();
        EXPECT_EQ(items, round);
    }
    const auto& list = service::Store::GetUser()->MyWorkoutList;
    EXPECT_NE(list[0].Id, list[1].Id);
}

TEST_F(DownloadPageTest, UploadsAPhoneVideoWithItsProgressAndSaysWhenItCannot) {
    const std::string clip = MakeClip("upload.mp4", 320, 180, 30);
    // Searches the service's whole data folder by the end of the name, since the stored name has a
    // prefix the test cannot know in advance.
    auto uploaded = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(ServiceData(), ec))
            if (entry.path().filename().string().ends_with("-upload.mp4")) found.push_back(entry.path());
        return found;
    };
    const std::string progress = std::string("Canvas/Page/Scroll/Content/Phone/") + "uploadProgress";
    // Signed out the service refuses the upload: the user is told, and it keeps nothing.
    _nextPick = clip;
    OpenPage();
    Click("DownloadPage", "Canvas/Page/Scroll/Content/Phone/Buttons/UploadVideoBtn");
    ASSERT_TRUE(FramesUntil([&] { return ToastsOf(LibraryTexts::UploadFailed) == 1; }));
    EXPECT_TRUE(uploaded().empty());
    // Signed in it arrives whole, under the form's GUID and the file's name.
    ASSERT_TRUE(SignIn("uploader"));
    // The same page and the same pick are used again, so only the sign-in differs from the refused
    // attempt.
    Click("DownloadPage", "Canvas/Page/Scroll/Content/Phone/Buttons/UploadVideoBtn");
    ASSERT_TRUE(FramesUntil([&] { return ToastsOf(LibraryTexts::Uploaded) == 1; }));
    EXPECT_EQ(In("DownloadPage", progress)->Get<engine::Text>().Content(), "正在上传中，100%");
    const auto files = uploaded();
    ASSERT_EQ(files.size(), 1u);
    // Equal sizes show that the upload was not truncated.
    EXPECT_EQ(fs::file_size(files[0]), fs::file_size(clip));
    // A cancelled pick sends nothing.
    _nextPick.reset();
    Click("DownloadPage", "Canvas/Page/Scroll/Content/Phone/Buttons/UploadVideoBtn");
    FramesFor(0.5);
    EXPECT_EQ(uploaded().size(), 1u);
    // The one failure toast is from the signed-out attempt; a cancelled pick is not reported as a
    // failure.
    EXPECT_EQ(ToastsOf(LibraryTexts::UploadFailed), 1);
}

TEST_F(DownloadPageTest, ClosingThePageWhileTheCoverIsMadeAddsNothing) {
    ASSERT_TRUE(SignIn("early-closer"));
    _nextPick = MakeClip("early.mp4", 1280, 720, 90);
    OpenPage();
    Click("DownloadPage", "Canvas/Page/Scroll/Content/Phone/Buttons/PickVideoBtn");
    Frames(1);
    // Confirms that the work is still under way when Back is pressed; otherwise the test would not
    // exercise an early close.
    EXPECT_TRUE(In("DownloadPage", "Canvas/LoadingPanel")->ActiveSelf());
    Click("DownloadPage", "Canvas/Page/Top/Back");
    ASSERT_TRUE(FramesUntil([&] { return !IsLoaded("DownloadPage"); }, 5));
    // Runs on after the page is gone, so that a result arriving late would show up in the list or
    // as a toast.
    FramesFor(2);
    EXPECT_TRUE(service::Store::GetUser()->MyWorkoutList.empty());
    EXPECT_EQ(ToastsOf(LibraryTexts::Added), 0);
    // The page opens again as new.
    OpenPage();
    // The panel was showing when the page closed, and that state must not carry over to the next
    // opening.
    EXPECT_FALSE(In("DownloadPage", "Canvas/LoadingPanel")->ActiveSelf());
}

}  // namespace
}  // namespace library::testing
