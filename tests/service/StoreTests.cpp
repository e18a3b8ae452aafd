// Store: first launch, identity of kept records, restarts, deletion, the video list, service
// addresses, files that fail to write and files that fail to parse.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "LogCapture.h"
#include "TempDirectory.h"
#include "service/AtomicFile.h"
#include "service/Json.h"
#include "service/Store.h"
#include "service/Uuid.h"

namespace service {
namespace {

using testing::LogCapture;
using testing::TempDirectory;
namespace fs = std::filesystem;

// The tests drive the static Store through a fixture whose data folder lies in a temporary home,
// and they read that folder directly to compare the disk with what Store holds in memory. Restart
// loads the settings again and calls Store::Configure on the same folder, which separates values
// kept in memory from values read back from a file. Write failures come from a hook in AtomicFile,
// from folder permissions or from a file-size limit, the last two inside a child process. Store
// and the hook are both process-wide, so SetUp configures the one and TearDown clears the other.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes straight to the path, past Store and AtomicFile, to plant broken records and leftovers. A
// missing folder makes the open fail silently, so a test creates the folder first. The stream
// closes on return, so a read that follows sees the whole text.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Directory order is unspecified, so the names are sorted to let tests compare with a literal list
// or index into the result. A missing folder gives an empty list, where directory_iterator alone
// would throw.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    // A hook would outlive the test that set it, even one that stopped at a failed ASSERT, and
    // make the writes of later tests fail.
    void TearDown() override { AtomicFile::SetFaultHookForTests({}); }

    // A new run of the app over the same data directory.
    void Restart(std::vector<std::pair<std::string, std::string>> sets = {}) {
        // The folder is added on each call, so a test that passes only a port still works in its
        // temporary home. The list is taken by value, so a caller's own list stays as it was.
        sets.emplace_back("data_dir", DataPath());
        auto settings = Settings::Load(SettingsSources{{}, sets, {{"HOME", _home.Path()}}});
        // ASSERT_TRUE returns from Restart only. A test that calls it half-way goes on with the
        // earlier configuration, though the failure is recorded.
        ASSERT_TRUE(settings.Ok()) << settings.Error();
        Store::Configure(std::move(settings).Value());
    }
    // A subfolder that the fixture does not create, so a test can tell whether Store made it.
    std::string DataPath() const { return _home.Path() + "/data"; }

    // The token is derived from the id, so a test can search the log for one user's secret:
    // SampleUser("new") carries "token-new".
    std::shared_ptr<User> SampleUser(const std::string& id) {
        auto u = std::make_shared<User>();
        u->Id = id;
        u->Name = "练习者";
        u->AccessToken = "token-" + id;
        u->LastLoginTime = DateTime::Parse("2024-03-04T05:06:07.5+08:00").Value();
        Video v;
        v.Id = "v1";
        v.Title = "晨练";
        u->MyWorkoutList.push_back(v);
        u->Liked.push_back(v);
        return u;
    }

    TempDirectory _home;
};

TEST_F(StoreTest, FirstLaunchHasNoUserAndDefaultAppDataAndWritesNothing) {
    EXPECT_EQ(Store::GetUser(), nullptr);
    auto a = Store::GetAppData();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*a, AppData{});
    // Comparing with AppData{} alone would pass whatever the defaults were, so these lines pin the
    // values themselves.
    EXPECT_EQ(a->RecordType, RecordType::Screen);
    EXPECT_EQ(a->PlayModel, PlayModel::Loop);
    EXPECT_TRUE(a->LocalMp3.empty());
    EXPECT_TRUE(a->NeedShowSplashPage && a->NeedShowTip && a->NeedShowAddVideoTip);
    EXPECT_FALSE(fs::exists(DataPath())) << "reading must not create the data directory";
    EXPECT_EQ(Store::GetUserClientsUrl(), std::nullopt);
}

TEST_F(StoreTest, DefaultAppDataIsFreshUntilUpdated) {
    auto first = Store::GetAppData();
    auto second = Store::GetAppData();
    // A pointer comparison: with no kept record, each call builds another default object, and a
    // change to one does not show in the next.
    EXPECT_NE(first, second);
    first->PlayModel = PlayModel::Order;
    EXPECT_EQ(Store::GetAppData()->PlayModel, PlayModel::Loop) << "a change without UpdateAppData is lost";
    ASSERT_TRUE(Store::UpdateAppData(first));
    // Also a pointer comparison: after the update Store hands out the object it was given, not a
    // copy.
    EXPECT_EQ(Store::GetAppData(), first);
    Restart();
    auto reread = Store::GetAppData();
    // A different object with equal content shows that the restart dropped the memory copy and
    // that the values came from the file.
    EXPECT_NE(reread, first);
    EXPECT_EQ(*reread, *first);
    EXPECT_EQ(Store::GetAppData(), reread) << "once read, the file is not read again";
}

TEST_F(StoreTest, UpdatedUserIsTheSameObjectAndSurvivesARestart) {
    auto u = SampleUser("u-1");
    ASSERT_TRUE(Store::UpdateUser(u));
    EXPECT_EQ(Store::GetUser(), u);
    const std::string text = ReadText(Store::UserDataPath());
    EXPECT_EQ(text, ToJson(*u));
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
    EXPECT_EQ(FilesIn(DataPath()), (std::vector<std::string>{"User.json"})) << "no temporary files left";
    // Masking with others_read leaves just that bit, so owner and group bits do not affect the
    // result.
    EXPECT_EQ(fs::status(Store::UserDataPath()).permissions() & fs::perms::others_read, fs::perms::none)
        << "the file holds the access token";
    EXPECT_EQ(Store::GetUserClientsUrl(), "https://127.0.0.1:8080/user/u-1/clients");
    // The id becomes one segment of a URL path, so reserved characters must be percent-encoded: /
    // gives %2F, ? gives %3F, = gives %3D and # gives %23, while the dots stay. A raw slash would
    // change the path, and a raw ? would start a query.
    auto odd = SampleUser("../admin?x=1#");
    ASSERT_TRUE(Store::UpdateUser(odd));
    EXPECT_EQ(Store::GetUserClientsUrl(), "https://127.0.0.1:8080/user/..%2Fadmin%3Fx%3D1%23/clients");
    // Store holds this very object, so clearing its Id takes effect without another UpdateUser. A
    // user without an Id has no address at all, rather than one with an empty segment.
    odd->Id = std::nullopt;
    EXPECT_EQ(Store::GetUserClientsUrl(), std::nullopt);
    // Puts the first user back in memory and on disk, because the comparison after the restart is
    // with u.
    ASSERT_TRUE(Store::UpdateUser(u));

    Restart();
    auto reread = Store::GetUser();
    ASSERT_NE(reread, nullptr);
    EXPECT_NE(reread, u);
    EXPECT_EQ(*reread, *u);
    // The file is not read again while the memory copy is set, even when it changes on disk.
    WriteText(Store::UserDataPath(), ToJson(*SampleUser("other")));
    EXPECT_EQ(Store::GetUser(), reread);
}

TEST_F(StoreTest, DeleteUserAndAppDataRemoveFilesAndAreRepeatable) {
    ASSERT_TRUE(Store::UpdateUser(SampleUser("u")));
    ASSERT_TRUE(Store::UpdateAppData(std::make_shared<AppData>()));
    Store::DeleteUser();
    EXPECT_EQ(Store::GetUser(), nullptr);
    EXPECT_FALSE(fs::exists(Store::UserDataPath()));
    // Capturing starts after the first DeleteUser, so it covers the repeated one and both
    // DeleteAppData calls, the first of which still finds a file.
    LogCapture log;
    Store::DeleteUser();
    EXPECT_EQ(Store::GetUser(), nullptr);
    Store::DeleteAppData();
    Store::DeleteAppData();
    EXPECT_FALSE(fs::exists(Store::AppDataPath()));
    EXPECT_EQ(*Store::GetAppData(), AppData{});
    EXPECT_TRUE(log.ErrorWith("").empty()) << "a missing file is no error: " << log.ErrorWith("");
}

TEST_F(StoreTest, DeviceIdIsKeptAcrossRuns) {
    const std::string id = Store::DeviceUniqueId();
    EXPECT_TRUE(IsUuid(id)) << id;
    // The file is there as soon as the id has been asked for once; no separate save is needed
    // before the restart.
    EXPECT_TRUE(fs::exists(DataPath() + "/device-id"));
    Restart();
    EXPECT_EQ(Store::DeviceUniqueId(), id);
}

TEST_F(StoreTest, GetVideosFollowsTheSelectedPage) {
    // Configure sets the page back to Mine, so this holds whatever page an earlier test left
    // selected.
    EXPECT_EQ(Store::SelectedPage, Pages::Mine);
    EXPECT_TRUE(Store::GetVideos().empty()) << "no signed-in user";
    Store::SelectedPage = Pages::Index;
    EXPECT_TRUE(Store::GetVideos().empty()) << "no online list yet";
    Video online;
    online.Id = "o1";
    Store::SetOnlineVideos({online});
    ASSERT_EQ(Store::GetVideos().size(), 1u);
    EXPECT_EQ(Store::GetVideos()[0].Id, Text("o1"));
    Store::SelectedPage = Pages::Mine;
    ASSERT_TRUE(Store::UpdateUser(SampleUser("u")));
    // The sample user has one video in each of two lists, so a size of 1 shows that the lists are
    // not joined.
    ASSERT_EQ(Store::GetVideos().size(), 1u);
    EXPECT_EQ(Store::GetVideos()[0].Id, Text("v1"));
    // With no video selected and a single one in the list, both directions give null, so callers
    // must check the pointer.
    EXPECT_EQ(Store::GetNextVideo(), nullptr);
    EXPECT_EQ(Store::GetPrevVideo(), nullptr);
}

// Static members keep their values for the life of the process, so a launch has to reset them
// explicitly. Each is first set to something other than its starting value; otherwise the checks
// would pass without any reset.
TEST_F(StoreTest, HandOverMembersStartOverAtEveryLaunch) {
    Store::SelecetedVideo = std::make_shared<Video>();
    Store::SelectedUser = std::make_shared<UserBasicInfo>();
    Store::SelectedMessage = std::make_shared<Message>();
    Store::MyVideoSelectTab = MyVideoSelectTab::MySubscription;
    Store::RedirectFrom = RedirectFrom::ClassDetail;
    Store::IsNeedRefershSelectVideoPage = true;
    Store::SelectedPage = Pages::Index;
    Restart();
    EXPECT_EQ(Store::SelecetedVideo, nullptr);
    EXPECT_EQ(Store::SelectedUser, nullptr);
    EXPECT_EQ(Store::SelectedMessage, nullptr);
    EXPECT_EQ(Store::MyVideoSelectTab, MyVideoSelectTab::MyLiked);
    EXPECT_EQ(Store::RedirectFrom, RedirectFrom::Unknown);
    EXPECT_FALSE(Store::IsNeedRefershSelectVideoPage);
    EXPECT_EQ(Store::SelectedPage, Pages::Mine);
}

TEST_F(StoreTest, ServiceAddressesComeFromTheSettings) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> sets;
        std::string api;
        std::string http;
    };
    // Port 443 is the default for https and is left out of the address, while 8443 is written. The
    // last row names no host and gets 127.0.0.1. It also shows that api_port moves only the first
    // address and signal_port only the second, which otherwise stays on 8080.
    const Case cases[] = {
        {{{"service_host", "svc.example"}, {"api_port", "443"}}, "https://svc.example/Workout", "https://svc.example:8080/"},
        {{{"service_host", "svc.example"}, {"api_port", "8443"}}, "https://svc.example:8443/Workout", "https://svc.example:8080/"},
        {{{"api_port", "4000"}, {"signal_port", "4001"}}, "https://127.0.0.1:4000/Workout", "https://127.0.0.1:4001/"},
    };
    for (const Case& c : cases) {
        Restart(c.sets);
        EXPECT_EQ(Store::ApiServiceUrl(), c.api);
        EXPECT_EQ(Store::HttpServiceUrl(), c.http);
        EXPECT_EQ(Store::ApiServiceUrl() + "/api/workout/categories", c.api + "/api/workout/categories");
        // The two addresses end differently: a path added to the first brings its own leading
        // slash, while one added to the second must not.
        EXPECT_NE(Store::ApiServiceUrl().back(), '/');
        EXPECT_EQ(Store::HttpServiceUrl().back(), '/');
    }
    // Relies on the last case of the loop still being configured: default host, signal port 4001,
    // and no scheme in front.
    EXPECT_EQ(Store::ServiceAddress(), "127.0.0.1:4001");
}

TEST_F(StoreTest, DefaultVideoIsTheSampleWithAddressesFromTheSettings) {
    Restart({{"api_port", "0"}});
    ASSERT_NE(Store::DefaultVideo, nullptr);
    // This reference is used only before the port changes; later lines go through
    // Store::DefaultVideo again and so do not depend on the object staying the same.
    const Video& v = *Store::DefaultVideo;
    EXPECT_EQ(v.Title, Text("徒手燃脂Tabata"));
    EXPECT_EQ(v.ShortDescription, Text("五分钟徒手训练"));
    EXPECT_EQ(v.Difficulty, Difficulty::Advance);
    ASSERT_TRUE(v.Description);
    // Counting bytes is exact here, since in UTF-8 no multi-byte character contains an ASCII byte
    // such as the full stop.
    EXPECT_EQ(std::count(v.Description->begin(), v.Description->end(), '.'), 3) << *v.Description;
    EXPECT_EQ(v.Id, std::nullopt);
    EXPECT_EQ(v.Type, VideoType::Local);

    // The local service reports its real port after start; the derived addresses follow, but a
    // music path the picker put into Url stays.
    Store::SetActualPort("api_port", 40123);
    EXPECT_EQ(Store::DefaultVideo->Url, Text("https://127.0.0.1:40123/video-game/files/default-video.mp4"));
    EXPECT_EQ(Store::DefaultVideo->ImageUrl, Text("https://127.0.0.1:40123/video-game/files/default-video.jpeg"));
    EXPECT_EQ(Store::ApiServiceUrl(), "https://127.0.0.1:40123/Workout");
    Store::DefaultVideo->Url = "/music/song.mp3";
    Store::SetActualPort("api_port", 40124);
    // The two fields are judged separately: Url was replaced by hand and stays, while ImageUrl
    // still holds a derived address and moves from port 40123 to 40124.
    EXPECT_EQ(Store::DefaultVideo->Url, Text("/music/song.mp3"));
    EXPECT_EQ(Store::DefaultVideo->ImageUrl, Text("https://127.0.0.1:40124/video-game/files/default-video.jpeg"));

    // The new launch drops the music path, and a configured address takes the place of the derived
    // one.
    Restart({{"sample_video_url", "https://videos.example/tabata.mp4"}});
    EXPECT_EQ(Store::DefaultVideo->Url, Text("https://videos.example/tabata.mp4"));
}

TEST_F(StoreTest, FailedWritesKeepTheOldFileAndTheMemoryCopy) {
    const auto old = SampleUser("old");
    ASSERT_TRUE(Store::UpdateUser(old));
    const std::string oldText = ReadText(Store::UserDataPath());
    const auto oldAppData = std::make_shared<AppData>();
    ASSERT_TRUE(Store::UpdateAppData(oldAppData));
    const std::string oldAppText = ReadText(Store::AppDataPath());
    // Each step fails in turn, because the state left behind differs: at Create there is no
    // temporary file yet, while at Sync its content is already written. The outcome must be the
    // same for all of them.
    for (AtomicWriteStep step : {AtomicWriteStep::Create, AtomicWriteStep::Write, AtomicWriteStep::Sync,
                                 AtomicWriteStep::Rename}) {
        // A nonzero result is the errno the step fails with, and 0 lets it go on. For Sync, the
        // hook returns 0 at Create and Write, then ENOSPC.
        AtomicFile::SetFaultHookForTests([step](AtomicWriteStep at) { return at == step ? ENOSPC : 0; });
        LogCapture log;
        auto replacement = SampleUser("new");
        const auto written = Store::UpdateUser(replacement);
        EXPECT_FALSE(written) << static_cast<int>(step);
        EXPECT_EQ(written.Kind(), engine::ErrorKind::Io) << written.Error();
        EXPECT_NE(written.Error().find(std::strerror(ENOSPC)), std::string::npos) << written.Error();
        EXPECT_EQ(std::count_if(log.Lines.begin(), log.Lines.end(),
                                [](const LogCapture::Line& line) { return line.Level == engine::LogLevel::Error; }),
                  1)
            << "the failure is logged once, by the Store";
        // If Store took the replacement before the write had succeeded, the app would show a
        // record that is gone after the next start.
        EXPECT_EQ(Store::GetUser(), old);
        EXPECT_EQ(ReadText(Store::UserDataPath()), oldText);
        EXPECT_FALSE(log.ErrorWith("cannot save the user", "User.json", std::strerror(ENOSPC)).empty());
        EXPECT_EQ(log.ErrorWith("token-new"), "") << "the access token never reaches the log";

        // Camera differs from the default Screen, so the file's text would change if this write
        // went through.
        auto changed = std::make_shared<AppData>();
        changed->RecordType = RecordType::Camera;
        EXPECT_FALSE(Store::UpdateAppData(changed));
        EXPECT_EQ(Store::GetAppData(), oldAppData);
        EXPECT_EQ(ReadText(Store::AppDataPath()), oldAppText);
        EXPECT_EQ(FilesIn(DataPath()), (std::vector<std::string>{"AppData.json", "User.json"}))
            << "the temporary file is removed";
    }
    AtomicFile::SetFaultHookForTests({});
    Restart();
    EXPECT_EQ(*Store::GetUser(), *old);
}

// A data folder that cannot be written (read-only to the app; a root test run drops to an
// unprivileged user in its child, since root writes anywhere): both records fail with kind Io and
// their cause, the memory copies and the files stay as they were, and no temporary file is left.
TEST_F(StoreTest, AFolderThatCannotBeWrittenFailsWithKindIoAndKeepsTheOldFiles) {
    const auto old = SampleUser("old");
    ASSERT_TRUE(Store::UpdateUser(old));
    const auto oldAppData = std::make_shared<AppData>();
    oldAppData->RecordType = RecordType::Camera;
    ASSERT_TRUE(Store::UpdateAppData(oldAppData));
    const std::string oldText = ReadText(Store::UserDataPath());
    const std::string oldAppText = ReadText(Store::AppDataPath());
    // Without write permission on the folder no temporary file can be created in it, while the
    // records can still be listed and read.
    fs::permissions(DataPath(), fs::perms::owner_read | fs::perms::owner_exec);
    // The exit code names the check that failed: 3 for dropping root, 4 for the error kind, 5 for
    // the message, 6 for the memory copies. _Exit runs no destructors, so the child cannot take
    // away the temporary home the parent still uses.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
            const auto user = Store::UpdateUser(SampleUser("new"));
            auto changed = std::make_shared<AppData>();
            changed->RecordType = RecordType::Screen;
            const auto appData = Store::UpdateAppData(changed);
            const bool kinds = !user && user.Kind() == engine::ErrorKind::Io && !appData &&
                               appData.Kind() == engine::ErrorKind::Io;
            const bool causes = user.Error().find("cannot save the user") != std::string::npos &&
                                appData.Error().find("cannot save the app data") != std::string::npos;
            const bool memoryKept = Store::GetUser() == old && Store::GetAppData() == oldAppData;
            std::_Exit(!kinds ? 4 : !causes ? 5 : !memoryKept ? 6 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // Must come back before the test ends: without write permission an ordinary user could not
    // delete the files along with the temporary home.
    fs::permissions(DataPath(), fs::perms::owner_all);
    EXPECT_EQ(ReadText(Store::UserDataPath()), oldText);
    EXPECT_EQ(ReadText(Store::AppDataPath()), oldAppText);
    EXPECT_EQ(FilesIn(DataPath()), (std::vector<std::string>{"AppData.json", "User.json"}));
    Restart();
    EXPECT_EQ(*Store::GetUser(), *old);
    EXPECT_EQ(Store::GetAppData()->RecordType, RecordType::Camera);
}

// A real disk-full condition: a file-size limit makes the write itself fail part-way (EFBIG), in a
// child process so the limit does not reach other tests.
TEST_F(StoreTest, WriteCutShortByTheFileSizeLimitLeavesTheOldFile) {
    const auto old = SampleUser("old");
    ASSERT_TRUE(Store::UpdateUser(old));
    const std::string oldText = ReadText(Store::UserDataPath());
    // SIGXFSZ kills a process by default; once it is ignored, the write returns an error that
    // Store can handle. The 500 list entries push the text past the 4096-byte limit: at 9 bytes
    // each they would already take 4500. One file in the folder means only User.json, as no app
    // data was saved.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = 4096;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
            auto big = SampleUser("big");
            big->MyWorkoutList.resize(500);
            const bool written = Store::UpdateUser(big).Ok();
            const bool memoryKept = Store::GetUser() == old;
            const bool fileKept = ReadText(Store::UserDataPath()) == oldText;
            const bool noTemp = FilesIn(DataPath()).size() == 1;
            std::_Exit(!written && memoryKept && fileKept && noTemp ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadText(Store::UserDataPath()), oldText);
}

TEST_F(StoreTest, LeftoversOfAnInterruptedWriteAreClearedOnTheNextWrite) {
    fs::create_directories(DataPath());
    WriteText(DataPath() + "/User.json.tmp-a1B2c3", "{\"Id\":\"hal");
    WriteText(DataPath() + "/User.json.tmp-longer-name", "kept");
    WriteText(DataPath() + "/AppData.json.tmp-a1B2c3", "kept until AppData is written");
    WriteText(DataPath() + "/notes.txt", "kept");
    // The leftovers are planted after Configure, so this write is what clears them. It goes by
    // name: User.json.tmp-a1B2c3 is removed, while the longer suffix, the other record's leftover
    // and the unrelated file stay.
    ASSERT_TRUE(Store::UpdateUser(SampleUser("u")));
    EXPECT_EQ(FilesIn(DataPath()), (std::vector<std::string>{"AppData.json.tmp-a1B2c3", "User.json",
                                                             "User.json.tmp-longer-name", "notes.txt"}));
}

TEST_F(StoreTest, UnparsableFilesAreMovedAsideAndTreatedAsAbsent) {
    struct Case {
        std::string content;
        std::string userError;
        std::string appError;
    };
    // Both files get the same text, so each row lists one error per reader. In the second row the
    // JSON is valid, but Liked is a number and PlayModel a string, and each reader reports only
    // its own member. An empty file and a bare null count as corrupt, not as absent.
    const Case cases[] = {
        {R"({"Id":"u","Name":"trunc)", "not valid JSON", "not valid JSON"},
        {R"({"Id":"u","Liked":3,"PlayModel":"Loop"})", "member Liked must be a list",
         "member PlayModel must be an integer"},
        {"", "unexpected end of text", "unexpected end of text"},
        {"null", "must be an object", "must be an object"},
    };
    for (const Case& c : cases) {
        Restart();
        fs::create_directories(DataPath());
        // Clears the good record and the moved files of the previous case; otherwise the count of
        // two below would fail from the second case on.
        for (const std::string& f : FilesIn(DataPath())) fs::remove(DataPath() + "/" + f);
        WriteText(Store::UserDataPath(), c.content);
        WriteText(Store::AppDataPath(), c.content);
        LogCapture log;
        // The getters do the parsing and the moving, so both must run before the log and the
        // folder are checked.
        EXPECT_EQ(Store::GetUser(), nullptr) << c.content;
        EXPECT_EQ(*Store::GetAppData(), AppData{});
        EXPECT_FALSE(log.ErrorWith("User.json", c.userError, "moved it aside").empty()) << c.content;
        EXPECT_FALSE(log.ErrorWith("AppData.json", c.appError, "moved it aside").empty()) << c.content;
        const auto files = FilesIn(DataPath());
        ASSERT_EQ(files.size(), 2u);
        // rfind with position 0 can match only at the start, which makes it a prefix test. Sorting
        // puts the AppData file first.
        EXPECT_EQ(files[0].rfind("AppData.json.corrupt-", 0), 0u) << files[0];
        EXPECT_EQ(files[1].rfind("User.json.corrupt-", 0), 0u) << files[1];
        EXPECT_EQ(files[1].back(), 'Z') << "the name ends in a UTC time";
        EXPECT_EQ(ReadText(DataPath() + "/" + files[1]), c.content) << "what the user had is kept";
        // The app carries on as on a first launch, and the next update writes a good file.
        ASSERT_TRUE(Store::UpdateUser(SampleUser("u")));
        Restart();
        ASSERT_NE(Store::GetUser(), nullptr);
        EXPECT_EQ(Store::GetUser()->Id, Text("u"));
    }
}

TEST_F(StoreTest, SecondCorruptionOnTheSameSecondGetsItsOwnName) {
    fs::create_directories(DataPath());
    WriteText(Store::UserDataPath(), "{broken 1");
    EXPECT_EQ(Store::GetUser(), nullptr);
    Restart();
    WriteText(Store::UserDataPath(), "{broken 2");
    EXPECT_EQ(Store::GetUser(), nullptr);
    const auto files = FilesIn(DataPath());
    // Both moves can fall in the same second and so get the same time in their names. If the
    // second replaced the first, one file would remain and the earlier content would be lost.
    ASSERT_EQ(files.size(), 2u);
    // Compared as a set, because the test does not fix which of the two names sorts first.
    std::set<std::string> contents{ReadText(DataPath() + "/" + files[0]), ReadText(DataPath() + "/" + files[1])};
    EXPECT_EQ(contents, (std::set<std::string>{"{broken 1", "{broken 2"}));
}

}  // namespace
}  // namespace service
