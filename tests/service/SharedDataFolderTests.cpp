// Files that several processes share in one data folder (the app and `stepback camera`, or two test
// programs): the atomic writer under concurrent writers, readers and clean-ups, the clean-up's
// treatment of a live and a dead writer's temporary file, the Store of two processes on one
// folder, and the lock that keeps a second app off the folder.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TempDirectory.h"
#include "service/AtomicFile.h"
#include "service/DataFolderLock.h"
#include "service/Json.h"
#include "service/Settings.h"
#include "service/Store.h"

namespace service {
namespace {

using testing::LogCapture;
using testing::TempDirectory;
namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool WaitFor(const std::function<bool()>& done, double seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A user record of a few kilobytes that says which process wrote it and when.
User RecordOf(const std::string& writer, int sequence) {
    User user;
    user.Id = writer;
    user.Name = writer + "#" + std::to_string(sequence);
    user.AccessToken = "token-" + writer;
    for (int i = 0; i < 20; ++i) {
        Video video;
        video.Title = "video " + std::to_string(i) + " of " + writer;
        video.Url = "https://127.0.0.1/videos/" + std::to_string(i) + ".mp4";
        user.MyWorkoutList.push_back(video);
    }
    return user;
}

// A process made by fork that runs `body` and hands one line of text back through a pipe. The
// body must not use GoogleTest's assertions: the test reads the report and checks it. A child
// still running when the object goes is killed.
class ForkedChild {
public:
    explicit ForkedChild(const std::function<std::string()>& body) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(fds[0]);
            const std::string report = body();
            size_t done = 0;
            while (done < report.size()) {
                const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        _report = fds[0];
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;
    ~ForkedChild() {
        if (_pid > 0 && !_ended) Kill();
        if (_report >= 0) ::close(_report);
    }

    bool Started() const { return _pid > 0; }
    pid_t Pid() const { return _pid; }

    // Waits for the end and returns what the child reported ("" when it died without a word).
    std::string Finish() {
        std::string text;
        char buffer[4096];
        while (_report >= 0) {
            const ssize_t n = ::read(_report, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        if (!_ended) ::waitpid(_pid, nullptr, 0);
        _ended = true;
        return text;
    }
    // Ends the child as a crash or a power cut would, without any clean-up of its own.
    void Kill() {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
        _ended = true;
    }

private:
    pid_t _pid = -1;
    int _report = -1;
    bool _ended = false;
};

// Three processes replace one file hundreds of times each while a fourth runs the clean-up of
// interrupted writes without pause and a fifth reads and parses the file: no write fails, no read
// sees a partial or foreign file, and nothing is left over.
TEST(SharedDataFolder, ConcurrentWritersReadersAndCleanUpsNeverBreakAWrite) {
    TempDirectory tmp;
    const std::string data = tmp / "data";
    fs::create_directories(data);
    const std::string path = data + "/User.json";
    ASSERT_TRUE(AtomicFile::Write(path, ToJson(RecordOf("first", 0))).Ok());
    const std::string stop = tmp / "writers-done";
    constexpr int Writers = 3;
    constexpr int WritesEach = 300;

    std::vector<std::unique_ptr<ForkedChild>> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.push_back(std::make_unique<ForkedChild>([&path, w] {
            const std::string name = "writer-" + std::to_string(w);
            int ok = 0;
            std::string firstError = "-";
            for (int i = 0; i < WritesEach; ++i) {
                auto written = AtomicFile::Write(path, ToJson(RecordOf(name, i)));
                if (written) ++ok;
                else if (firstError == "-") firstError = written.Error();
            }
            return std::to_string(ok) + " " + firstError;
        }));
        ASSERT_TRUE(writers.back()->Started());
    }
    ForkedChild cleaner([&path, &stop] {
        int passes = 0;
        int removed = 0;
        while (!fs::exists(stop)) {
            removed += AtomicFile::RemoveLeftovers(path);
            ++passes;
        }
        return std::to_string(passes) + " " + std::to_string(removed);
    });
    ForkedChild reader([&path, &stop] {
        int reads = 0;
        std::string firstProblem = "-";
        while (!fs::exists(stop)) {
            auto text = AtomicFile::Read(path);
            ++reads;
            std::string problem;
            if (!text) {
                problem = text.Error();
            } else if (auto user = FromJson<User>(text.Value()); !user) {
                problem = "unparsable (" + user.Error() + ")";
            } else if (!user.Value().Id || !user.Value().Name ||
                       user.Value().Name->rfind(*user.Value().Id + "#", 0) != 0 ||
                       user.Value().MyWorkoutList.size() != 20) {
                problem = "a record no writer wrote";
            }
            if (!problem.empty() && firstProblem == "-") firstProblem = problem;
        }
        return std::to_string(reads) + " " + firstProblem;
    });
    ASSERT_TRUE(cleaner.Started());
    ASSERT_TRUE(reader.Started());

    int succeeded = 0;
    for (auto& writer : writers) {
        std::istringstream report(writer->Finish());
        int ok = -1;
        std::string firstError;
        report >> ok;
        std::getline(report >> std::ws, firstError);
        EXPECT_EQ(ok, WritesEach) << "first failure: " << firstError;
        succeeded += std::max(ok, 0);
    }
    std::ofstream(stop) << "done";
    std::istringstream cleaned(cleaner.Finish());
    int passes = 0;
    cleaned >> passes;
    EXPECT_GT(passes, 0) << "the clean-up ran beside the writers";
    std::istringstream read(reader.Finish());
    int reads = 0;
    std::string firstProblem;
    read >> reads;
    std::getline(read >> std::ws, firstProblem);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(firstProblem, "-") << "after " << reads << " reads";
    EXPECT_EQ(succeeded, Writers * WritesEach);

    EXPECT_EQ(FilesIn(data), std::vector<std::string>{"User.json"}) << "no temporary file is left";
    auto last = AtomicFile::Read(path);
    ASSERT_TRUE(last.Ok()) << last.Error();
    auto user = FromJson<User>(last.Value());
    ASSERT_TRUE(user.Ok()) << user.Error();
    EXPECT_EQ(user.Value().Name->substr(user.Value().Name->find('#')), "#" + std::to_string(WritesEach - 1))
        << "the file holds some writer's last record";
}

// A writer stopped half-way through (its content written, not yet renamed) keeps its temporary
// file from the clean-up for as long as it lives; once it has died the same clean-up removes it,
// and the file itself still holds what was there before.
TEST(SharedDataFolder, TheCleanUpKeepsALiveWritersTemporaryFileAndRemovesADeadOnes) {
    TempDirectory tmp;
    const std::string path = tmp / "User.json";
    ASSERT_TRUE(AtomicFile::Write(path, "{\"Id\":\"before\"}").Ok());
    const std::string ready = tmp / "writer-is-waiting";
    ForkedChild writer([&path, &ready] {
        AtomicFile::SetFaultHookForTests([&ready](AtomicWriteStep step) {
            if (step == AtomicWriteStep::Sync) {
                std::ofstream(ready) << "waiting";
                for (;;) ::pause();
            }
            return 0;
        });
        auto written = AtomicFile::Write(path, "{\"Id\":\"never finished\"}");
        return written ? std::string("written") : written.Error();
    });
    ASSERT_TRUE(writer.Started());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(ready); })) << "the writer never reached its flush";

    const std::string prefix = "User.json.tmp-" + std::to_string(writer.Pid()) + "-";
    std::vector<std::string> temporary;
    for (const auto& name : FilesIn(tmp.Path()))
        if (name.rfind("User.json.tmp-", 0) == 0) temporary.push_back(name);
    ASSERT_EQ(temporary.size(), 1u);
    EXPECT_EQ(temporary[0].rfind(prefix, 0), 0u) << temporary[0] << ": the name carries the writer's pid";

    EXPECT_EQ(AtomicFile::RemoveLeftovers(path), 0) << "the writer still holds its temporary file";
    EXPECT_TRUE(fs::exists(tmp / temporary[0]));

    writer.Kill();
    EXPECT_EQ(AtomicFile::RemoveLeftovers(path), 1);
    EXPECT_EQ(FilesIn(tmp.Path()), (std::vector<std::string>{"User.json", "writer-is-waiting"}));
    EXPECT_EQ(AtomicFile::Read(path).Value(), "{\"Id\":\"before\"}");
}

// The app and `stepback camera` on one data folder, each starting over and over (every start
// clears the leftovers of interrupted writes before its first save) and saving the user: every
// save succeeds without an error line, every start reads a whole user, and nothing is moved aside.
TEST(SharedDataFolder, TwoStoresOnOneFolderSaveEveryTime) {
    TempDirectory tmp;
    const std::string data = tmp / "data";
    auto settings = Settings::Load(SettingsSources{{}, {{"data_dir", data}}, {{"HOME", tmp.Path()}}});
    ASSERT_TRUE(settings.Ok()) << settings.Error();
    Store::Configure(settings.Value());
    ASSERT_TRUE(Store::UpdateUser(std::make_shared<User>(RecordOf("first", 0))));
    constexpr int Starts = 150;

    auto run = [&settings](const std::string& name) {
        return [&settings, name] {
            LogCapture log;
            int saved = 0;
            int missing = 0;
            for (int i = 0; i < Starts; ++i) {
                Store::Configure(settings.Value());
                if (!Store::GetUser()) ++missing;
                if (Store::UpdateUser(std::make_shared<User>(RecordOf(name, i)))) ++saved;
            }
            int errors = 0;
            std::string firstError = "-";
            for (const auto& line : log.Lines) {
                if (line.Level != engine::LogLevel::Error) continue;
                if (errors++ == 0) firstError = line.Text;
            }
            return std::to_string(saved) + " " + std::to_string(missing) + " " + std::to_string(errors) + " " +
                   firstError;
        };
    };
    ForkedChild app(run("app"));
    ForkedChild camera(run("camera"));
    ASSERT_TRUE(app.Started());
    ASSERT_TRUE(camera.Started());
    for (ForkedChild* child : {&app, &camera}) {
        std::istringstream report(child->Finish());
        int saved = -1;
        int missing = -1;
        int errors = -1;
        std::string firstError;
        report >> saved >> missing >> errors;
        std::getline(report >> std::ws, firstError);
        EXPECT_EQ(saved, Starts) << firstError;
        EXPECT_EQ(missing, 0) << "every start finds a whole User.json";
        EXPECT_EQ(errors, 0) << firstError;
    }
    EXPECT_EQ(FilesIn(data), std::vector<std::string>{"User.json"}) << "nothing moved aside, nothing left over";
    Store::Configure(settings.Value());
    ASSERT_NE(Store::GetUser(), nullptr);
}

// Waits until `child` holds the lock of `data`: its pid is in the lock file once it does.
bool HeldBy(const std::string& data, pid_t child) {
    return WaitFor([&] {
        std::ifstream in(data + "/" + DataFolderLock::FileName);
        std::string pid;
        return (in >> pid) && pid == std::to_string(child);
    });
}

TEST(DataFolderLock, OneHolderAtATimeNamedInTheRefusal) {
    TempDirectory tmp;
    const DataDirectory data(tmp / "data");
    {
        auto first = DataFolderLock::Acquire(data);
        ASSERT_TRUE(first.Ok()) << first.Error();
        EXPECT_TRUE(first.Value().Held());
        EXPECT_EQ(first.Value().Problem(), "");
        EXPECT_TRUE(fs::is_directory(data.Root())) << "the folder is made for the lock";

        auto second = DataFolderLock::Acquire(data);
        ASSERT_FALSE(second.Ok());
        EXPECT_NE(second.Error().find(data.Root()), std::string::npos) << second.Error();
        EXPECT_NE(second.Error().find("in use by another Stepback (pid " + std::to_string(::getpid()) + ")"),
                  std::string::npos)
            << second.Error();

        // A moved lock stays held; only its last owner lets go.
        DataFolderLock moved = std::move(first).Value();
        EXPECT_TRUE(moved.Held());
        EXPECT_FALSE(DataFolderLock::Acquire(data).Ok());
    }
    auto again = DataFolderLock::Acquire(data);
    ASSERT_TRUE(again.Ok()) << again.Error();
    EXPECT_TRUE(again.Value().Held());
}

// The kernel lets go of a crashed holder's lock: the lock file it leaves behind does not keep the
// next start out.
TEST(DataFolderLock, AKilledHolderLeavesTheFolderFree) {
    TempDirectory tmp;
    const DataDirectory data(tmp / "data");
    ForkedChild holder([&data] {
        auto lock = DataFolderLock::Acquire(data);
        if (!lock) return lock.Error();
        for (;;) ::pause();
    });
    ASSERT_TRUE(holder.Started());
    ASSERT_TRUE(HeldBy(data.Root(), holder.Pid()));
    auto refused = DataFolderLock::Acquire(data);
    ASSERT_FALSE(refused.Ok());
    EXPECT_NE(refused.Error().find("(pid " + std::to_string(holder.Pid()) + ")"), std::string::npos)
        << refused.Error();

    holder.Kill();
    EXPECT_TRUE(fs::exists(data.PathOf(DataFolderLock::FileName)));
    auto taken = DataFolderLock::Acquire(data);
    ASSERT_TRUE(taken.Ok()) << taken.Error();
    EXPECT_TRUE(taken.Value().Held());
}

// A folder that cannot be made is no reason to refuse the start: the app runs without the lock (as
// it runs when it cannot save) and says why.
TEST(DataFolderLock, AFolderThatCannotBeMadeGivesAnUnheldLockWithTheReason) {
    TempDirectory tmp;
    std::ofstream(tmp / "plain") << "a file, not a folder";
    auto lock = DataFolderLock::Acquire(DataDirectory(tmp / "plain/data"));
    ASSERT_TRUE(lock.Ok()) << lock.Error();
    EXPECT_FALSE(lock.Value().Held());
    EXPECT_NE(lock.Value().Problem().find(tmp / "plain"), std::string::npos) << lock.Value().Problem();
}

}  // namespace
}  // namespace service
