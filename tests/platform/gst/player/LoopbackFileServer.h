#pragma once
// A minimal HTTP/1.1 file server on 127.0.0.1 for player tests, on its own thread: "/file"
// answers the file (with byte ranges), "/missing" answers 404, and "/broken" promises the whole
// file but sends only its first part and closes the connection (and drops every later request).

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testing_media {

class LoopbackFileServer {
public:
    LoopbackFileServer(std::string filePath, double brokenFraction = 0.3);
    ~LoopbackFileServer();
    LoopbackFileServer(const LoopbackFileServer&) = delete;
    LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

    int Port() const { return _port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

private:
    void Serve();
    void Answer(int client);

    std::vector<char> _file;
    double _brokenFraction;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace testing_media
