/*
 * Serves one file held in memory over plain HTTP, one connection at a time, on a thread that lives
 * as long as the object. The constructor loads the file, binds a free loopback port and starts
 * Serve, which polls for clients and passes each to Answer. Answer reads the request head, picks
 * the behaviour by path and writes through SendAll. The atomic stop flag is what the owner and the
 * thread share while it runs; the file and port are set before the thread starts.
 */
#include "platform/gst/player/LoopbackFileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_media {

namespace {
// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a client that hung up into an error return instead of a SIGPIPE that would end the test
// process.
void SendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}
}  // namespace

LoopbackFileServer::LoopbackFileServer(std::string filePath, double brokenFraction) : _brokenFraction(brokenFraction) {
    std::ifstream in(filePath, std::ios::binary);
    _file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    _listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(_listener, 16);
    socklen_t length = sizeof address;
    // Binding to port 0 let the system choose, so the real port has to be read back here for
    // Url().
    getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { Serve(); });
}

// The listener is closed only after the join, since Serve may still be polling it.
LoopbackFileServer::~LoopbackFileServer() {
    _stop = true;
    _thread.join();
    close(_listener);
}

void LoopbackFileServer::Serve() {
    while (!_stop) {
        pollfd waiting{_listener, POLLIN, 0};
        // The 50 ms limit lets the loop notice the stop flag when no client comes.
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int client = accept(_listener, nullptr, nullptr);
        if (client < 0) continue;
        Answer(client);
        close(client);
    }
}

void LoopbackFileServer::Answer(int client) {
    // One request per connection; keep-alive is answered with "Connection: close".
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd waiting{client, POLLIN, 0};
        // A client that connects and then stays silent for two seconds is given up, so it cannot
        // block the single thread for good.
        if (poll(&waiting, 1, 2000) <= 0) return;
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    std::size_t from = 0;
    const std::size_t range = request.find("Range: bytes=");
    // 13 is the length of "Range: bytes=". For "Range: bytes=500-" the number parsed is 500; an
    // end position is not looked at, and the answer runs to the end of the file.
    if (range != std::string::npos) from = std::strtoull(request.c_str() + range + 13, nullptr, 10);

    if (path == "/missing") {
        const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
        SendAll(client, answer.data(), answer.size());
        return;
    }
    const bool stall = path == "/stall";
    const bool broken = path == "/broken" || stall;
    if (broken && from > 0) return;  // the server "went away": later requests get no answer
    if (!broken && path != "/file") {
        const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(client, answer.data(), answer.size());
        return;
    }
    if (from > _file.size()) from = _file.size();
    const std::size_t length = _file.size() - from;
    std::string head = from > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nConnection: close\r\nContent-Length: " + std::to_string(length) + "\r\n";
    if (from > 0)
        head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(_file.size() - 1) + "/" +
                std::to_string(_file.size()) + "\r\n";
    head += "\r\n";
    SendAll(client, head.data(), head.size());
    // Content-Length above still promises everything: for a 1000-byte file and a fraction of 0.3,
    // the client is told 1000 and gets 300.
    const std::size_t body = broken ? static_cast<std::size_t>(length * _brokenFraction) : length;
    SendAll(client, _file.data() + from, body);
    if (stall) {
        // Holds the connection open and silent for up to a second (20 times 50 ms), but leaves
        // early when the server is being destroyed.
        for (int i = 0; i < 20 && !_stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace testing_media
