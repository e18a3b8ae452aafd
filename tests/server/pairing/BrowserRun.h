#pragma once
// Headless Chromium on one page for a test: a fresh profile, the fake camera, certificate errors
// ignored only for the service's own key, and its log (with the page's console lines) in a file
// the test reads. The browser and its helpers run in a process group of their own, ended when the
// run is destroyed.

#include <string>
#include <sys/types.h>

namespace server::test {

struct BrowserOptions {
    std::string Url;
    // base64 SHA-256 of the service certificate's public key (--ignore-certificate-errors-spki-list).
    std::string SpkiHash;
    // Grant the camera without asking; false denies every permission prompt.
    bool GrantCamera = true;
};

class BrowserRun {
public:
    // The Chromium program, or "" when it is not installed (STEPBACK_CHROMIUM overrides the search).
    static std::string FindChromium();
    // base64 SHA-256 of the first certificate's SubjectPublicKeyInfo in a PEM file, as
    // BrowserOptions::SpkiHash wants it; "" when the file cannot be read.
    static std::string SpkiHash(const std::string& pemFile);

    BrowserRun(const std::string& chromium, const BrowserOptions& options);
    BrowserRun(const BrowserRun&) = delete;
    BrowserRun& operator=(const BrowserRun&) = delete;
    ~BrowserRun();

    bool Started() const { return _pid > 0; }
    const std::string& Error() const { return _error; }
    // Everything the browser logged so far.
    std::string Log() const;
    bool LogContains(const std::string& part) const { return Log().find(part) != std::string::npos; }

private:
    pid_t _pid = -1;
    std::string _profile;
    std::string _logFile;
    std::string _error;
};

}  // namespace server::test
