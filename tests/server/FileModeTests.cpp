// The service's data is its user's alone: after a first start, after an upload and after a
// restart on data an older version left readable by others, every folder is 0700 and every file
// 0600, whatever the umask says.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/HttpsClient.h"
#include "server/Service.h"
#include "server/ServiceHarness.h"

namespace server::test {
namespace {

// A umask that would leave new files readable by everyone, for the length of one test.
class WideUmask {
public:
    WideUmask() : _previous(::umask(022)) {}
    ~WideUmask() { ::umask(_previous); }

private:
    mode_t _previous;
};

unsigned ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Every folder and file below `root` (and root itself) whose mode is not owner-only, with its mode.
std::vector<std::string> WiderThanOwner(const std::string& root) {
    std::vector<std::string> wide;
    auto check = [&](const std::filesystem::path& path) {
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(path));
        const unsigned mode = ModeOf(path);
        if (mode != (folder ? 0700u : 0600u)) wide.push_back(path.string() + " " + std::to_string(mode));
    };
    check(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) check(entry.path());
    return wide;
}

std::string Multipart(const std::string& id, const std::string& bytes, std::string& contentType) {
    const std::string boundary = "----stepback-mode-boundary";
    contentType = "multipart/form-data; boundary=" + boundary;
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"clip.mp4\"\r\n" +
           "Content-Type: video/mp4\r\n\r\n" + bytes + "\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n" + id + "\r\n--" + boundary + "--\r\n";
}

TEST(FileModes, FirstStartAndUploadsAreOwnerOnly) {
    WideUmask umask;
    ServiceHarness service;
    ASSERT_TRUE(service.Started()) << service.StartError();
    const std::string data = service.DataDirectory();
    // The write-ahead log and its index exist once a connection wrote; they must be narrow too.
    std::vector<std::string> names = {"/tls/ca.pem", "/authority/ca-key.pem", "/tls/server.pem",
                                      "/tls/server-key.pem", "/media", "/uploads"};
    // In the PostgreSQL run the data is on the server, not in the data directory.
    if (!TestStore::Postgres()) names.insert(names.end(), {"/stepback.db", "/stepback.db-wal", "/stepback.db-shm"});
    for (const std::string& name : names) EXPECT_TRUE(std::filesystem::exists(data + name)) << name;
    EXPECT_EQ(WiderThanOwner(data), std::vector<std::string>{});

    const auto tia = service.SignIn("tia");
    ASSERT_TRUE(tia.AccessToken);
    HttpCall call;
    call.Method = "POST";
    call.Url = service.Url("/Upload");
    call.Body = Multipart("0f8fad5b-d9cb-469f-a165-70867728950e", "video-bytes", call.ContentType);
    call.Token = *tia.AccessToken;
    const auto answer = service.Client().Send(call);
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    const std::filesystem::path userFolder = data + "/uploads/" + *tia.Id;
    ASSERT_TRUE(std::filesystem::exists(userFolder / "0f8fad5b-d9cb-469f-a165-70867728950e-clip.mp4"));
    EXPECT_EQ(ModeOf(userFolder), 0700u);
    EXPECT_EQ(ModeOf(userFolder / "0f8fad5b-d9cb-469f-a165-70867728950e-clip.mp4"), 0600u);
    EXPECT_EQ(WiderThanOwner(data), std::vector<std::string>{});
}

TEST(FileModes, ARestartNarrowsWhatOthersCouldRead) {
    WideUmask umask;
    std::string pattern = (std::filesystem::temp_directory_path() / "stepback-modes-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    ServiceOptions options;
    options.DataDirectory = dir;
    options.Host = "127.0.0.1";
    options.ApiPort = 0;
    options.Port = 0;
    options.GenerateSampleMedia = false;
    {
        auto running = Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
    }
    // What an older version left: wide folders and files, and a media file of its own.
    std::filesystem::create_directories(dir + "/media/covers");
    { std::ofstream(dir + "/media/covers/a.jpeg") << "jpeg"; }
    for (const auto& path : {dir, dir + "/media", dir + "/media/covers", dir + "/uploads", dir + "/tls", dir + "/authority"})
        ::chmod(path.c_str(), 0755);
    for (const auto& path : {dir + "/stepback.db", dir + "/media/covers/a.jpeg", dir + "/authority/ca-key.pem"})
        ::chmod(path.c_str(), 0644);
    ASSERT_FALSE(WiderThanOwner(dir).empty());
    {
        auto running = Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
        HttpsClient client(running.Value()->CaCertificateFile());
        EXPECT_EQ(client.Get(running.Value()->ApiBaseUrl() + "/api/workout/categories").Status, 200);
        EXPECT_EQ(WiderThanOwner(dir), std::vector<std::string>{});
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server::test
