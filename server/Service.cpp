#include "server/Service.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/socket.h>

#include <cerrno>

#include <chrono>
#include <filesystem>

#include "engine/Log.h"
#include "server/Accounts.h"
#include "server/Certificates.h"
#include "server/DataSetup.h"
#include "server/Database.h"
#include "server/CatalogueEndpoints.h"
#include "server/EndpointContext.h"
#include "server/FileEndpoints.h"
#include "server/FileModes.h"
#include "server/InboxEndpoints.h"
#include "server/OutsideStandIns.h"
#include "server/SignInEndpoints.h"
#include "server/TurnCredentials.h"
#include "server/WriteRateLimiter.h"
#include "server/HttpBridge.h"
#include "server/ListenerThread.h"
#include "server/Migrations.h"
#include "server/Router.h"

#if STEPBACK_SERVER_MEDIA
#include "server/NetworkAddresses.h"
#include "server/media/LinkParser.h"
#include "server/media/QrCodeCache.h"
#include "server/media/SeedCatalogue.h"
#endif

namespace server {
namespace {

int64_t NowMs(const ServiceOptions& options) {
    if (options.Clock) return options.Clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string GErrorText(GError* error) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// Owns a GObject reference.
template <class T>
struct GRef {
    T* Pointer = nullptr;
    GRef() = default;
    explicit GRef(T* pointer) : Pointer(pointer) {}
    GRef(const GRef& other) : Pointer(other.Pointer ? static_cast<T*>(g_object_ref(other.Pointer)) : nullptr) {}
    GRef& operator=(const GRef&) = delete;
    ~GRef() {
        if (Pointer) g_object_unref(Pointer);
    }
};

GInetAddress* ParseHost(const std::string& host) {
    if (host == "localhost") return g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    return g_inet_address_new_from_string(host.c_str());
}

Result<GRef<GSocket>> NewSocket(GInetAddress* address, int port, bool sharePort) {
    GError* error = nullptr;
    GRef<GSocket> socket(g_socket_new(g_inet_address_get_family(address), G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, &error));
    if (!socket.Pointer) return service::Fail("cannot make a socket: " + GErrorText(error));
    // Bound by hand: g_socket_bind clears SO_REUSEPORT on stream sockets.
    const int fd = g_socket_get_fd(socket.Pointer);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (sharePort && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
        return service::Fail("cannot share the port between workers");
    GSocketAddress* bindAddress = g_inet_socket_address_new(address, static_cast<guint16>(port));
    sockaddr_storage native{};
    const gssize size = g_socket_address_get_native_size(bindAddress);
    const bool converted = g_socket_address_to_native(bindAddress, &native, sizeof native, nullptr);
    g_object_unref(bindAddress);
    if (!converted || ::bind(fd, reinterpret_cast<sockaddr*>(&native), static_cast<socklen_t>(size)) != 0)
        return service::Fail("cannot listen on port " + std::to_string(port) + ": " + g_strerror(errno));
    return socket;
}

int LocalPort(GSocket* socket) {
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    if (!local) return 0;
    const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
    g_object_unref(local);
    return port;
}

// `count` listening sockets on one port. Several workers share the port through SO_REUSEPORT, so
// the kernel spreads connections over them; a plain probe bind first makes sure no other program
// holds the port (SO_REUSEPORT would otherwise let two services share it silently).
Result<std::vector<GRef<GSocket>>> ListenSockets(const std::string& host, int port, int count) {
    GInetAddress* address = ParseHost(host);
    if (!address) return service::Fail("host: " + host + " is not an IP address");
    std::vector<GRef<GSocket>> sockets;
    {
        auto probe = NewSocket(address, port, false);
        if (!probe.Ok()) {
            g_object_unref(address);
            return service::Fail(probe.Error());
        }
        if (count == 1) {
            sockets.push_back(probe.Value());
        } else {
            port = LocalPort(probe.Value().Pointer);
        }
    }
    for (int i = static_cast<int>(sockets.size()); i < count; ++i) {
        auto socket = NewSocket(address, port, true);
        if (!socket.Ok()) {
            g_object_unref(address);
            return service::Fail(socket.Error());
        }
        sockets.push_back(socket.Value());
    }
    g_object_unref(address);
    for (auto& socket : sockets) {
        GError* error = nullptr;
        g_socket_set_listen_backlog(socket.Pointer, 512);
        if (!g_socket_listen(socket.Pointer, &error)) return service::Fail("cannot listen: " + GErrorText(error));
    }
    return sockets;
}

// What every worker of one running service shares; read-only after Start.
struct SharedState {
    ServiceOptions Options;
    std::string DataDirectory;
    std::string CaFile;
    int ApiPort = 0;
    GRef<GTlsCertificate> Certificate;
    std::shared_ptr<const LinkParser> Links;
    // The QR-code pictures already made, one cache for all workers; null without media.
    std::shared_ptr<QrCodeCache> QrCodes;
    // One for all workers, so that spreading guesses over connections gains nothing.
    std::shared_ptr<SignInThrottle> SignIns;
    // One for all workers, so that a burst spread over connections is still one account's.
    std::shared_ptr<WriteRateLimiter> Writes;
};

#if STEPBACK_SERVER_MEDIA
// The link parser over the seed's sample media, for the addresses this service is reached by.
std::shared_ptr<const LinkParser> MakeLinkParser(const ServiceOptions& options, int apiPort) {
    const std::string seedFile = options.SeedFile.empty() ? DataSetup::DefaultSeedFile() : options.SeedFile;
    auto seed = SeedCatalogue::Load(seedFile);
    if (!seed.Ok()) return nullptr;
    const std::string port = ":" + std::to_string(apiPort);
    std::vector<std::string> own = {"localhost" + port, "127.0.0.1" + port, "[::1]" + port};
    for (const auto& address : NetworkAddresses::Lan())
        own.push_back((address.find(':') != std::string::npos ? "[" + address + "]" : address) + port);
    if (options.Host != "0.0.0.0" && options.Host != "::") own.push_back(options.Host + port);
    return std::make_shared<const LinkParser>(seed.Value(), own);
}
#endif

// One thread's server and what its handlers use. Made and destroyed on that thread.
struct Worker {
    std::unique_ptr<Database> Db;
    std::unique_ptr<EndpointContext> Context;
    Router Routes;
    std::unique_ptr<HttpBridge> Bridge;
    SoupServer* Server = nullptr;

    void Close() {
        if (Server) {
            soup_server_disconnect(Server);
            g_object_unref(Server);
            Server = nullptr;
        }
        Bridge.reset();
        Context.reset();
        Db.reset();
    }
};

Result<void> Listen(SoupServer* server, GSocket* socket) {
    GError* error = nullptr;
    if (!soup_server_listen_socket(server, socket, SOUP_SERVER_LISTEN_HTTPS, &error))
        return service::Fail("cannot serve: " + GErrorText(error));
    return {};
}

Result<std::unique_ptr<ListenerThread>> StartApiWorker(std::shared_ptr<const SharedState> shared, GRef<GSocket> socket,
                                                       int index) {
    auto worker = std::make_shared<Worker>();
    auto setup = [shared, socket, worker]() -> Result<void> {
        auto db = Database::Open(Service::DatabasePath(shared->DataDirectory), 5000, shared->Options.Storage);
        if (!db.Ok()) return service::Fail(db.Error());
        worker->Db = std::move(db).Value();
        worker->Context.reset(new EndpointContext{*worker->Db, shared->Options, Service::MediaPath(shared->DataDirectory),
                                                  Service::UploadPath(shared->DataDirectory), shared->CaFile,
                                                  "https://localhost:" + std::to_string(shared->ApiPort),
                                                  DataSetup::ReadSettings(*worker->Db), shared->Links,
                                                  shared->SignIns.get(), shared->Writes.get(), {}});
        SignInEndpoints::Register(worker->Routes, *worker->Context);
        CatalogueEndpoints::Register(worker->Routes, *worker->Context);
        InboxEndpoints::Register(worker->Routes, *worker->Context);
        FileEndpoints::Register(worker->Routes, *worker->Context);
        OutsideStandIns::Register(worker->Routes, *worker->Context, shared->QrCodes);
        worker->Server = soup_server_new("tls-certificate", shared->Certificate.Pointer, "server-header",
                                         "stepback-service", nullptr);
        BodyLimits limits{shared->Options.UploadLimitBytes, shared->Options.BodyLimitBytes};
        worker->Bridge = std::make_unique<HttpBridge>(
            worker->Server, "/", limits, [routes = &worker->Routes](ApiRequest& request) { return routes->Dispatch(request); });
        return Listen(worker->Server, socket.Pointer);
    };
    return ListenerThread::Start("stepback-api" + std::to_string(index), std::move(setup), [worker]() { worker->Close(); });
}

Result<std::unique_ptr<ListenerThread>> StartPairingListener(std::shared_ptr<const SharedState> shared,
                                                             GRef<GSocket> socket) {
    struct Pairing {
        SoupServer* Server = nullptr;
        Router Routes;
        std::vector<std::unique_ptr<HttpBridge>> Bridges;
        std::unique_ptr<Database> Db;
        PairingContext Context;
    };
    auto pairing = std::make_shared<Pairing>();
    auto setup = [shared, socket, pairing]() -> Result<void> {
        pairing->Server = soup_server_new("tls-certificate", shared->Certificate.Pointer, "server-header",
                                          "stepback-service", nullptr);
        const std::string caFile = shared->CaFile;
        pairing->Routes.Add("GET", "/ca", [caFile](ApiRequest&) { return FileEndpoints::CaPage(caFile); });
        pairing->Routes.Add("GET", "/ca.pem", [caFile](ApiRequest&) { return FileEndpoints::CaFile(caFile); });
        pairing->Routes.Add("GET", "/ca.crt", [caFile](ApiRequest&) { return FileEndpoints::CaFile(caFile); });
        BodyLimits limits{shared->Options.BodyLimitBytes, shared->Options.BodyLimitBytes};
        // Exact paths only: "/" and everything else belong to the signalling relay and pairing page
        // that ConfigurePairingServer adds.
        for (const char* path : {"/ca", "/ca.pem", "/ca.crt"}) {
            pairing->Bridges.push_back(std::make_unique<HttpBridge>(
                pairing->Server, path, limits,
                [routes = &pairing->Routes](ApiRequest& request) { return routes->Dispatch(request); }));
        }
        if (shared->Options.ConfigurePairingServer) {
            auto db = Database::Open(Service::DatabasePath(shared->DataDirectory), 5000, shared->Options.Storage);
            if (!db.Ok()) return service::Fail(db.Error());
            pairing->Db = std::move(db).Value();
            pairing->Context.DataDirectory = shared->DataDirectory;
            pairing->Context.CaCertificateFile = shared->CaFile;
            Database* connection = pairing->Db.get();
            const int codeSeconds = shared->Options.SignInCodeSeconds;
            pairing->Context.UserForToken = [connection, codeSeconds](std::string_view token) {
                return Accounts(*connection, codeSeconds).UserForToken(token);
            };
            if (!shared->Options.Turn.Urls.empty()) {
                pairing->Context.TurnCredentialsFor = [shared](std::string_view id) -> std::optional<TurnGrant> {
                    return TurnCredentials::Make(shared->Options.Turn, id, NowMs(shared->Options) / 1000);
                };
            }
            shared->Options.ConfigurePairingServer(pairing->Server, pairing->Context);
        }
        return Listen(pairing->Server, socket.Pointer);
    };
    auto teardown = [pairing]() {
        if (pairing->Server) {
            soup_server_disconnect(pairing->Server);
            g_object_unref(pairing->Server);
            pairing->Server = nullptr;
        }
        pairing->Bridges.clear();
        pairing->Context.UserForToken = nullptr;
        pairing->Context.TurnCredentialsFor = nullptr;
        pairing->Db.reset();
    };
    return ListenerThread::Start("stepback-pair", std::move(setup), std::move(teardown));
}

}  // namespace

std::string Service::DatabasePath(const std::string& dataDirectory) { return dataDirectory + "/stepback.db"; }
std::string Service::MediaPath(const std::string& dataDirectory) { return dataDirectory + "/media"; }
std::string Service::UploadPath(const std::string& dataDirectory) { return dataDirectory + "/uploads"; }
std::string Service::CertificatePath(const std::string& dataDirectory) { return dataDirectory + "/tls"; }

RunningService::~RunningService() { Stop(); }

void RunningService::Stop() {
    for (auto& thread : _threads) thread->Stop();
    _threads.clear();
}

std::string RunningService::ApiBaseUrl() const { return "https://localhost:" + std::to_string(_apiPort) + "/Workout"; }
std::string RunningService::PairingUrl() const { return "https://localhost:" + std::to_string(_port) + "/"; }

Result<std::unique_ptr<RunningService>> Service::Start(const ServiceOptions& options) {
    if (options.DataDirectory.empty()) return service::Fail("data directory: not set");
    if (options.Workers < 1 || options.Workers > 64) return service::Fail("workers: 1 to 64");
    if (options.CertificateFile.empty() != options.KeyFile.empty())
        return service::Fail("certificate: give both the certificate and the key file, or neither");
    if (auto turn = TurnCredentials::Check(options.Turn); !turn.Ok()) return service::Fail(turn.Error());
    std::error_code ec;
    const std::string data = std::filesystem::absolute(options.DataDirectory, ec).lexically_normal().string();
    // Messages, uploads and keys are this user's alone: every folder 0700, every file 0600.
    for (const auto& folder : {data, MediaPath(data), UploadPath(data)})
        if (auto made = FileModes::MakeFolder(folder); !made.Ok()) return service::Fail(made.Error());
    if (auto made = FileModes::MakeFile(DatabasePath(data)); !made.Ok()) return service::Fail(made.Error());

    {
        auto db = Database::Open(DatabasePath(data), 5000, options.Storage);
        if (!db.Ok()) return service::Fail(db.Error());
        if (auto migrated = Migrations::Migrate(*db.Value()); !migrated.Ok()) return service::Fail(migrated.Error());
        if (auto prepared = DataSetup::Prepare(*db.Value(), options, MediaPath(data), NowMs(options)); !prepared.Ok())
            return service::Fail(prepared.Error());
    }

    auto shared = std::make_shared<SharedState>();
    shared->Options = options;
    shared->SignIns = std::make_shared<SignInThrottle>(options.SignInBackOff);
    shared->Writes = std::make_shared<WriteRateLimiter>(options.WriteRate);
    shared->DataDirectory = data;
    std::string certificateFile = options.CertificateFile;
    std::string keyFile = options.KeyFile;
    if (certificateFile.empty()) {
        std::vector<std::string> hosts = Certificates::DefaultHosts();
        if (options.Host != "0.0.0.0" && options.Host != "::" &&
            std::find(hosts.begin(), hosts.end(), options.Host) == hosts.end())
            hosts.push_back(options.Host);
        auto files = Certificates::Ensure(CertificatePath(data), hosts, NowMs(options) / 1000);
        if (!files.Ok()) return service::Fail("certificates: " + files.Error());
        certificateFile = files.Value().Certificate;
        keyFile = files.Value().Key;
        shared->CaFile = files.Value().CaCertificate;
    }
    // Also narrows what older versions left readable by others (database, media, certificates).
    if (auto narrowed = FileModes::Narrow(data); !narrowed.Ok()) return service::Fail(narrowed.Error());
    GError* error = nullptr;
    shared->Certificate.Pointer = g_tls_certificate_new_from_files(certificateFile.c_str(), keyFile.c_str(), &error);
    if (!shared->Certificate.Pointer) return service::Fail("certificate " + certificateFile + ": " + GErrorText(error));

    auto apiSockets = ListenSockets(options.Host, options.ApiPort, options.Workers);
    if (!apiSockets.Ok()) return service::Fail("API listener: " + apiSockets.Error());
    auto pairingSockets = ListenSockets(options.Host, options.Port, 1);
    if (!pairingSockets.Ok()) return service::Fail("pairing listener: " + pairingSockets.Error());

    std::unique_ptr<RunningService> running(new RunningService());
    running->_apiPort = LocalPort(apiSockets.Value()[0].Pointer);
    running->_port = LocalPort(pairingSockets.Value()[0].Pointer);
    running->_caFile = shared->CaFile;
    running->_databaseFile = DatabasePath(data);
    running->_mediaDirectory = MediaPath(data);
    shared->ApiPort = running->_apiPort;
#if STEPBACK_SERVER_MEDIA
    shared->Links = MakeLinkParser(options, running->_apiPort);
    shared->QrCodes = std::make_shared<QrCodeCache>();
#endif

    std::shared_ptr<const SharedState> frozen = shared;
    int index = 0;
    for (auto& socket : apiSockets.Value()) {
        auto thread = StartApiWorker(frozen, socket, index++);
        if (!thread.Ok()) return service::Fail(thread.Error());
        running->_threads.push_back(std::move(thread).Value());
    }
    auto pairing = StartPairingListener(frozen, pairingSockets.Value()[0]);
    if (!pairing.Ok()) return service::Fail(pairing.Error());
    running->_threads.push_back(std::move(pairing).Value());
    engine::Log::Info("stepback-service: API on port " + std::to_string(running->_apiPort) + ", pairing on port " +
                      std::to_string(running->_port));
    if (!options.Turn.Urls.empty()) {
        std::string urls;
        for (const std::string& url : options.Turn.Urls) urls += (urls.empty() ? "" : ", ") + url;
        engine::Log::Info("stepback-service: signalling clients get TURN credentials for " + urls + ", good for " +
                          std::to_string(options.Turn.LifetimeSeconds) + " s");
    }
    return running;
}

}  // namespace server
