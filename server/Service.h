#pragma once
// stepback-service as a part that a program starts and stops: the API listener (HTTPS, several
// worker threads, each with its own event loop and database connection) and the pairing listener
// (HTTPS and the signalling WebSocket, one thread), both on threads of their own, so the caller's
// main loop is free.
//
//   server::ServiceOptions options;
//   options.DataDirectory = dataDir + "/service";
//   options.Host = "127.0.0.1";
//   options.ApiPort = 0;  // any free port
//   options.Port = 0;
//   auto running = server::Service::Start(options);
//   if (!running.Ok()) { engine::Log::Error(running.Error()); return; }
//   // Trust running.Value()->CaCertificateFile() and talk to running.Value()->ApiBaseUrl().
//   ...
//   running.Value().reset();  // stops both listeners and closes the database
//
// On first start, Start makes the database, the local certificate authority and server
// certificate, loads the seed catalogue and makes the sample media, which takes a few seconds;
// later starts reuse them.

#include <memory>
#include <string>
#include <vector>

#include "server/ServiceOptions.h"
#include "service/Result.h"

namespace server {

using service::Result;

class Database;
class HttpListener;

class RunningService {
public:
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;
    // Stops like Stop().
    ~RunningService();

    // The ports actually bound (the asked ones, or the picked ones for port 0).
    int ApiPort() const { return _apiPort; }
    int Port() const { return _port; }
    // "https://localhost:<api port>/Workout": the base of every API path.
    std::string ApiBaseUrl() const;
    // "https://localhost:<port>/": the pairing listener.
    std::string PairingUrl() const;
    // The authority's certificate that clients trust; empty when the service was given its own
    // certificate files.
    const std::string& CaCertificateFile() const { return _caFile; }
    // The SQLite file (unused when the service stores its data in PostgreSQL).
    const std::string& DatabaseFile() const { return _databaseFile; }
    // A new connection to the store the service uses, whichever it is.
    Result<std::unique_ptr<Database>> OpenDatabase() const;
    const std::string& MediaDirectory() const { return _mediaDirectory; }

    // Stops accepting, lets running requests finish (up to ServiceOptions::Limits.StopSeconds),
    // closes the WebSockets with 1001, joins the threads. Safe to call twice.
    void Stop();

private:
    friend class Service;
    RunningService() = default;

    int _apiPort = 0;
    int _port = 0;
    std::string _caFile;
    std::string _databaseFile;
    DatabaseLimits _storage;
    std::string _mediaDirectory;
    std::unique_ptr<HttpListener> _api;
    std::unique_ptr<HttpListener> _pairing;
};

class Service {
public:
    static Result<std::unique_ptr<RunningService>> Start(const ServiceOptions& options);

    // The folders and files a data directory holds.
    static std::string DatabasePath(const std::string& dataDirectory);
    static std::string MediaPath(const std::string& dataDirectory);
    static std::string UploadPath(const std::string& dataDirectory);
    static std::string CertificatePath(const std::string& dataDirectory);
};

}  // namespace server
