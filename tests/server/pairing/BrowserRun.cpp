/*
 * Runs headless Chromium for one test, from making its temporary directory to removing it. The
 * constructor does all the starting and doesn't throw on a failed step itself: it leaves a message
 * in _error and _pid at -1. The static functions supply what it needs beforehand, the program path
 * and the key hash. The destructor relies on the process group set up in the child and on
 * _profile, which holds both the browser's data and its log.
 */
#include "BrowserRun.h"

#include <fcntl.h>
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/x509.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace server::test {
namespace {

// Runs in the forked child before exec: a group of its own (so that the browser's helpers end with
// it), and killed if the test program dies first.
void ChildSetup(gpointer) {
    // Makes the child the leader of a new group whose id equals its pid, which is what lets the
    // destructor signal the group as -_pid.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

}  // namespace

std::string BrowserRun::FindChromium() {
    // A non-empty variable settles the search: if it names something that can't be executed, the
    // answer is "" and the PATH isn't tried. An empty one counts as unset.
    if (const char* chosen = std::getenv("STEPBACK_CHROMIUM"); chosen && *chosen)
        return g_file_test(chosen, G_FILE_TEST_IS_EXECUTABLE) ? chosen : "";
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        gchar* path = g_find_program_in_path(name);
        if (path) {
            std::string found = path;
            g_free(path);
            return found;
        }
    }
    return {};
}

BrowserRun::BrowserRun(const std::string& chromium, const BrowserOptions& options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "stepback-chromium-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) {
        _error = "cannot make a profile directory";
        return;
    }
    // Set only once the directory exists, so the destructor removes nothing that this run didn't
    // make.
    _profile = pattern;
    _logFile = _profile + "/browser.log";
    std::vector<std::string> arguments = {
        chromium,
        "--headless=new",
        "--disable-gpu",
        "--use-fake-device-for-media-stream",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-default-apps",
        "--disable-extensions",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-dev-shm-usage",
        "--user-data-dir=" + _profile + "/profile",
        "--enable-logging=stderr",
        "--v=0",
    };
    if (options.GrantCamera) {
        arguments.push_back("--use-fake-ui-for-media-stream");
    } else {
        arguments.push_back("--deny-permission-prompts");
    }
    // Only the service's own key; every other certificate is checked as usual.
    if (!options.SpkiHash.empty()) arguments.push_back("--ignore-certificate-errors-spki-list=" + options.SpkiHash);
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.push_back(options.Url);

    // These pointers refer into the strings of arguments, which must not change until the spawn
    // call is done. The null entry ends the list.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int log = open(_logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) {
        _error = "cannot write " + _logFile;
        return;
    }
    GPid pid = 0;
    GError* error = nullptr;
    // DO_NOT_REAP_CHILD leaves the exit status for the destructor's waitpid. Output and errors
    // both go to the log, and -1 gives the browser no input.
    const gboolean started = g_spawn_async_with_fds(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                                    ChildSetup, nullptr, &pid, -1, log, log, &error);
    // The child has its own copies by now, so this one is closed whether or not the start worked.
    close(log);
    if (!started) {
        _error = error ? error->message : "cannot start " + chromium;
        g_clear_error(&error);
        return;
    }
    _pid = pid;
}

BrowserRun::~BrowserRun() {
    // Without this check a failed start would signal process 1, as -_pid would be 1.
    if (_pid > 0) {
        // The group is the browser's own (ChildSetup), made by this run.
        kill(-_pid, SIGTERM);
        int status = 0;
        bool reaped = false;
        // Up to 100 waits of 50 ms give the browser about five seconds to end by itself.
        for (int i = 0; i < 100 && !reaped; ++i) {
            reaped = waitpid(_pid, &status, WNOHANG) == _pid;
            if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Sent even after a normal exit, for helpers still left in the group. If the browser
        // itself was still running, the blocking wait below can now finish.
        kill(-_pid, SIGKILL);
        if (!reaped) waitpid(_pid, &status, 0);
    }
    if (!_profile.empty()) {
        std::error_code ec;
        // Comes after the browser has ended, which would otherwise still be writing here. The
        // error code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(_profile, ec);
    }
}

std::string BrowserRun::Log() const {
    gchar* contents = nullptr;
    gsize size = 0;
    // The file is read anew on each call, so repeated calls see lines added since. No log yet
    // gives an empty string.
    if (_logFile.empty() || !g_file_get_contents(_logFile.c_str(), &contents, &size, nullptr)) return {};
    std::string text(contents, size);
    g_free(contents);
    return text;
}

std::string BrowserRun::SpkiHash(const std::string& pemFile) {
    gchar* contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(pemFile.c_str(), &contents, &size, nullptr)) return {};
    // Only borrows the buffer, so contents is freed at the very end.
    gnutls_datum_t pem{reinterpret_cast<unsigned char*>(contents), static_cast<unsigned>(size)};
    gnutls_x509_crt_t certificate = nullptr;
    gnutls_pubkey_t key = nullptr;
    std::string hash;
    if (gnutls_x509_crt_init(&certificate) == 0 &&
        gnutls_x509_crt_import(certificate, &pem, GNUTLS_X509_FMT_PEM) == 0 && gnutls_pubkey_init(&key) == 0 &&
        gnutls_pubkey_import_x509(key, certificate, 0) == 0) {
        size_t length = 0;
        // The first export has no buffer and only reports the size needed; the second fills it.
        gnutls_pubkey_export(key, GNUTLS_X509_FMT_DER, nullptr, &length);
        std::vector<unsigned char> der(length);
        if (length > 0 && gnutls_pubkey_export(key, GNUTLS_X509_FMT_DER, der.data(), &length) == 0) {
            unsigned char digest[32];
            if (gnutls_hash_fast(GNUTLS_DIG_SHA256, der.data(), length, digest) == 0) {
                // 32 bytes of digest become 44 base64 characters.
                gchar* text = g_base64_encode(digest, sizeof digest);
                hash = text;
                g_free(text);
            }
        }
    }
    // Reached after success and failure alike. A handle is still null if the chain above stopped
    // before creating it.
    if (key) gnutls_pubkey_deinit(key);
    if (certificate) gnutls_x509_crt_deinit(certificate);
    g_free(contents);
    return hash;
}

}  // namespace server::test
