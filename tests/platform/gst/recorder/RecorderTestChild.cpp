// A recording in a process of its own, for what a test cannot do to itself: being killed in the
// middle of a recording, a file size limit (a disk that fills up), another user's rights.
//
//   recorder_test_child FOLDER SECONDS [--noise] [--tone] [--file-limit BYTES] [--as-nobody]
//
// Records real-time 1280x720 pictures at 30 fps for SECONDS (or until the recording ends by
// itself), then stops and waits for the file. Prints, one per line, flushed:
//   started PATH | start-failed MESSAGE
//   self-ended                      (the recording ended without a stop)
//   begin PATH
//   completed ready=0|1 error=TEXT
// Exit status 0 when a completed line was printed.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "TestPictures.h"
#include "platform/gst/recorder/GstScreenRecorder.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SECONDS [--noise] [--tone] [--file-limit BYTES] [--as-nobody]\n", argv[0]);
        return 2;
    }
    platform::GstRecorderOptions options;
    options.Folder = argv[1];
    options.Audio = platform::RecorderAudio::None;
    const double seconds = std::atof(argv[2]);
    bool noise = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--noise") noise = true;
        if (arg == "--tone") options.Audio = platform::RecorderAudio::TestTone;
        if (arg == "--file-limit" && i + 1 < argc) {
            // Writes past the limit then fail with EFBIG instead of killing the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = std::strtoull(argv[++i], nullptr, 10);
            rlimit rl{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 3;
        }
        if (arg == "--as-nobody" && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    }

    platform::GstScreenRecorder recorder(options);
    recorder.SetRealTime(true);
    recorder.SetFrameRate(30);
    bool completed = false;
    recorder.OnBeginFinalFileWriting().AddListener([](const auto& file) {
        std::printf("begin %s\n", file->FinalPath().c_str());
        std::fflush(stdout);
    });
    recorder.OnCompletedFileWriting().AddListener([&](const auto& file) {
        std::printf("completed ready=%d error=%s\n", file->IsFileReady() ? 1 : 0, file->Error().c_str());
        std::fflush(stdout);
        completed = true;
    });
    auto started = recorder.Start();
    if (!started) {
        std::printf("start-failed %s\n", started.Error().c_str());
        return 1;
    }
    std::printf("started %s\n", recorder.CurrentFile()->FinalPath().c_str());
    std::fflush(stdout);

    const int width = 1280, height = 720;
    const auto begin = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(); };
    for (int i = 0; elapsed() < seconds && recorder.IsRecording(); ++i) {
        const auto pixels = noise ? recorder_test::Noise(width, height, static_cast<unsigned>(i) + 1)
                                  : recorder_test::MovingBar(width, height, i);
        recorder.PushFrame(width, height, pixels.data());
        recorder.Update();
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(33 * (i + 1)));
    }
    if (!recorder.IsRecording()) {
        std::printf("self-ended\n");
        std::fflush(stdout);
    }
    recorder.Stop(false, false);
    while (!completed && elapsed() < seconds + 20) {
        recorder.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return completed ? 0 : 4;
}
