/*
 * Brings the service up and down: an API listener with a configurable number of worker threads and
 * a pairing listener with one thread. Start checks the options, prepares folders, database and
 * certificates, fills one SharedState, then opens the API listener and after it the pairing
 * listener. Handlers are built on the listeners' threads from that state; an API handler has its
 * own database connection, while the sign-in throttle, the write limiter and the picture cache are
 * common to the workers. If the second listener fails to start, RunningService's destructor stops
 * the first.
 */
#include "server/Service.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/Log.h"
#include "server/Accounts.h"
#include "server/CatalogueEndpoints.h"
#include "server/Certificates.h"
#include "server/DataSetup.h"
#include "server/Database.h"
#include "server/EndpointContext.h"
#include "server/FileEndpoints.h"
#include "server/FileModes.h"
#include "server/HttpListener.h"
#include "server/InboxEndpoints.h"
#include "server/Migrations.h"
#include "server/NetworkAddresses.h"
#include "server/OutsideStandIns.h"
#include "server/PairingServer.h"
#include "server/Router.h"
#include "server/SignInEndpoints.h"
#include "server/TurnCredentials.h"
#include "server/WriteRateLimiter.h"
#include "server/media/LinkParser.h"
#include "server/media/QrCodeCache.h"
#include "server/media/SeedCatalogue.h"

namespace server {
namespace {

// Milliseconds since the Unix epoch, from the options' clock when one is set, so that time can be
// controlled from outside. Callers that need seconds divide by 1000.
int64_t NowMs(const ServiceOptions& options) {
    if (options.Clock) return options.Clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What every worker of one running service shares; set before the listeners' threads start and
// read-only after.
struct SharedState {
    ServiceOptions Options;
    std::string DataDirectory;
    std::string MediaDirectory;
    std::string UploadDirectory;
    // Stays empty when the options bring their own certificate; Start sets it only for
    // certificates it made itself.
    std::string CaFile;
    // The port the API listener really got, filled in by its Bound callback; 0 until then.
    int ApiPort = 0;
    // Also set by the Bound callback, because the parser needs the port; null when the seed
    // catalogue cannot be loaded.
    std::shared_ptr<const LinkParser> Links;
    // The QR-code pictures already made, one cache for all workers; null without media.
    std::shared_ptr<QrCodeCache> QrCodes;
    // One for all workers, so that spreading guesses over connections gains nothing.
    std::shared_ptr<SignInThrottle> SignIns;
    // One for all workers, so that a burst spread over connections is still one account's.
    std::shared_ptr<WriteRateLimiter> Writes;
};

// The link parser over the seed's sample media, for the addresses this service is reached by.
std::shared_ptr<const LinkParser> MakeLinkParser(const ServiceOptions& options, int apiPort) {
    const std::string seedFile = options.SeedFile.empty() ? DataSetup::DefaultSeedFile() : options.SeedFile;
    auto seed = SeedCatalogue::Load(seedFile);
    // A seed that does not load does not stop the service: Links is then null, and the workers'
    // contexts receive that null.
    if (!seed.Ok()) return nullptr;
    const std::string port = ":" + std::to_string(apiPort);
    // The addresses are compared with their port, so each gets it appended: with port 8443 the
    // list starts with "localhost:8443". An IPv6 address needs brackets to keep its own colons
    // apart from the port's.
    std::vector<std::string> own = {"localhost" + port, "127.0.0.1" + port, "[::1]" + port};
    for (const auto& address : NetworkAddresses::Lan())
        own.push_back((address.find(':') != std::string::npos ? "[" + address + "]" : address) + port);
    // The two wildcard addresses mean "every interface" and are not something a client can name in
    // a link, so they are left out.
    if (options.Host != "0.0.0.0" && options.Host != "::") own.push_back(options.Host + port);
    return std::make_shared<const LinkParser>(seed.Value(), own);
}

// One API worker thread's handler: its own database connection and endpoint context, and the
// router with every API route. Made and destroyed on that thread.
struct ApiHandler final : HttpHandler {
    // The order of these members matters. They are destroyed from the last to the first, so the
    // routes go before the context they were registered with, and the context goes before the
    // connection it was built on.
    std::unique_ptr<Database> Db;
    std::unique_ptr<EndpointContext> Context;
    Router Routes;

    Admission Admit(ApiRequest& request) override { return Routes.Admit(request); }
    ApiResponse Answer(ApiRequest& request, std::unique_ptr<BodySink> sink) override {
        return Routes.Answer(request, std::move(sink));
    }
};

Result<std::unique_ptr<HttpHandler>> MakeApiHandler(const std::shared_ptr<const SharedState>& shared) {
    auto handler = std::make_unique<ApiHandler>();
    // Runs once for each worker, so the number of open connections grows with the Workers option.
    // A failed connection is returned as an error instead of a handler.
    auto db = Database::Connect(Service::DatabasePath(shared->DataDirectory), shared->Options.Storage);
    if (!db.Ok()) return service::Fail(db.Error());
    handler->Db = std::move(db).Value();
    // The throttle and the limiter are passed as raw pointers owned by the shared state, which
    // therefore has to outlive this handler. The base address uses ApiPort, which is why the port
    // must be known before a worker gets here.
    handler->Context.reset(new EndpointContext{*handler->Db, shared->Options, shared->MediaDirectory,
                                               shared->UploadDirectory, shared->CaFile,
                                               "https://localhost:" + std::to_string(shared->ApiPort),
                                               DataSetup::ReadSettings(*handler->Db), shared->Links,
                                               shared->SignIns.get(), shared->Writes.get(), {}});
    handler->Routes.SetBodyLimit(shared->Options.BodyLimitBytes);
    // The routes are registered with the context by reference, so the context must be in place
    // first and must not be replaced afterwards.
    SignInEndpoints::Register(handler->Routes, *handler->Context);
    CatalogueEndpoints::Register(handler->Routes, *handler->Context);
    InboxEndpoints::Register(handler->Routes, *handler->Context);
    FileEndpoints::Register(handler->Routes, *handler->Context);
    OutsideStandIns::Register(handler->Routes, *handler->Context, shared->QrCodes);
    return std::unique_ptr<HttpHandler>(std::move(handler));
}

// The pairing listener's handler: the authority's download paths, what ConfigurePairingServer adds
// to its router, and the WebSocket service of "/". Made and destroyed on the listener's thread;
// the members go in reverse order, so what the configurer kept goes before the router and the
// context it may refer to.
struct PairingHandler final : HttpHandler {
    std::unique_ptr<Database> Db;
    PairingContext Context;
    Router Routes;
    std::unique_ptr<PairingServer> Server;

    ~PairingHandler() override {
        // The pairing server was given the router and the listener's loop, so it goes first, while
        // both still exist.
        Server.reset();
        // This callback holds a raw pointer to the connection in Db, so it is emptied while Db is
        // still alive.
        Context.UserForToken = nullptr;
        Context.TurnCredentialsFor = nullptr;
    }
    Admission Admit(ApiRequest& request) override { return Routes.Admit(request); }
    ApiResponse Answer(ApiRequest& request, std::unique_ptr<BodySink> sink) override {
        return Routes.Answer(request, std::move(sink));
    }
    WebSocketService* WebSocketFor(const ApiRequest& request) override {
        // Only the exact path "/" can reach the WebSocket service; other paths get null, and so
        // does "/" when the pairing server has no service set.
        return request.Path == "/" && Server ? Server->WebSockets.get() : nullptr;
    }
};

Result<std::unique_ptr<HttpHandler>> MakePairingHandler(const std::shared_ptr<const SharedState>& shared,
                                                        ListenerLoop& loop) {
    auto handler = std::make_unique<PairingHandler>();
    handler->Routes.SetBodyLimit(shared->Options.BodyLimitBytes);
    // The routes below capture copies of this string, so they do not depend on the shared state
    // staying alive.
    const std::string caFile = shared->CaFile;
    handler->Routes.Add("GET", "/ca", [caFile](ApiRequest&) { return FileEndpoints::CaPage(caFile); });
    handler->Routes.Add("GET", "/ca.pem", [caFile](ApiRequest&) { return FileEndpoints::CaFile(caFile); });
    handler->Routes.Add("GET", "/ca.crt", [caFile](ApiRequest&) { return FileEndpoints::CaFile(caFile); });
    // The router sits inside the heap-allocated handler, so its address stays the same when the
    // unique_ptr is moved out at the end.
    handler->Server.reset(new PairingServer{handler->Routes, loop, nullptr, {}});
    if (shared->Options.ConfigurePairingServer) {
        // The connection is opened just for the configurer. Without one, Db stays null and the
        // listener has only the certificate routes above.
        auto db = Database::Connect(Service::DatabasePath(shared->DataDirectory), shared->Options.Storage);
        if (!db.Ok()) return service::Fail(db.Error());
        handler->Db = std::move(db).Value();
        handler->Context.DataDirectory = shared->DataDirectory;
        handler->Context.CaCertificateFile = shared->CaFile;
        // The callback below takes a plain pointer instead of the handler: the handler owns the
        // context that stores the callback, and its destructor clears it before the connection
        // closes.
        Database* connection = handler->Db.get();
        const int codeSeconds = shared->Options.SignInCodeSeconds;
        handler->Context.UserForToken = [connection, codeSeconds](std::string_view token) {
            return Accounts(*connection, codeSeconds).UserForToken(token);
        };
        // Without TURN addresses the callback stays empty, so code that uses the context has to
        // test it before calling.
        if (!shared->Options.Turn.Urls.empty()) {
            handler->Context.TurnCredentialsFor = [shared](std::string_view id) -> std::optional<TurnGrant> {
                // The clock's milliseconds become seconds here: 1,700,000,000,000 turns into
                // 1,700,000,000. Capturing `shared` by value keeps the options alive for as long
                // as the callback exists.
                return TurnCredentials::Make(shared->Options.Turn, id, NowMs(shared->Options) / 1000);
            };
        }
        shared->Options.ConfigurePairingServer(*handler->Server, handler->Context);
    }
    return std::unique_ptr<HttpHandler>(std::move(handler));
}

// The settings both listeners have in common come from the shared options; the name, port and
// thread count are what differ between them.
HttpListenerConfig ListenerConfig(const SharedState& shared, std::string name, int port, int threads,
                                  const std::string& certificateFile, const std::string& keyFile) {
    HttpListenerConfig config;
    config.Name = std::move(name);
    config.Host = shared.Options.Host;
    config.Port = port;
    config.Threads = threads;
    config.CertificateFile = certificateFile;
    config.KeyFile = keyFile;
    config.Limits = shared.Options.Limits;
    config.ServerHeader = "stepback-service";
    return config;
}

}  // namespace

// Start puts the database and the certificates under the data directory, but media and uploads
// under the shared files directory when one is set, so the argument is not the same root for all
// four.
std::string Service::DatabasePath(const std::string& dataDirectory) { return dataDirectory + "/stepback.db"; }
std::string Service::MediaPath(const std::string& dataDirectory) { return dataDirectory + "/media"; }
std::string Service::UploadPath(const std::string& dataDirectory) { return dataDirectory + "/uploads"; }
std::string Service::CertificatePath(const std::string& dataDirectory) { return dataDirectory + "/tls"; }

// Also covers a Start that fails halfway: whichever listener was already running is stopped when
// the object goes.
RunningService::~RunningService() { Stop(); }

void RunningService::Stop() {
    // Both listeners stop side by side, so their grace times do not add up.
    std::thread pairing([this]() {
        if (_pairing) _pairing->Stop();
    });
    if (_api) _api->Stop();
    // The join has to come before the resets, because the thread reads _pairing. Since both
    // pointers are null afterwards, a second call, such as the destructor's after an explicit
    // Stop, finds nothing to do.
    pairing.join();
    _api.reset();
    _pairing.reset();
}

Result<std::unique_ptr<Database>> RunningService::OpenDatabase() const {
    // Opens a further connection that the caller owns, separate from those of the listeners'
    // handlers.
    return Database::Connect(_databaseFile, _storage);
}

// Both addresses use the ports the listeners report after binding, not the ones in the options.
std::string RunningService::ApiBaseUrl() const { return "https://localhost:" + std::to_string(_apiPort) + "/Workout"; }
std::string RunningService::PairingUrl() const { return "https://localhost:" + std::to_string(_port) + "/"; }

Result<std::unique_ptr<RunningService>> Service::Start(const ServiceOptions& options) {
    // These checks come before anything is created, so options refused here leave no trace on
    // disk.
    if (options.DataDirectory.empty()) return service::Fail("data directory: not set");
    if (options.Workers < 1 || options.Workers > 64) return service::Fail("workers: 1 to 64");
    // The comparison is true when exactly one of the two is empty, which is the case to refuse.
    if (options.CertificateFile.empty() != options.KeyFile.empty())
        return service::Fail("certificate: give both the certificate and the key file, or neither");
    if (auto turn = TurnCredentials::Check(options.Turn); !turn.Ok()) return service::Fail(turn.Error());
    std::error_code ec;
    // Absolute and normalised, so a later change of working directory does not matter and the
    // comparison of `files` with `data` below sees "./store" and "store" as the same folder.
    const std::string data = std::filesystem::absolute(options.DataDirectory, ec).lexically_normal().string();
    const std::string files = options.SharedFilesDirectory.empty()
                                  ? data
                                  : std::filesystem::absolute(options.SharedFilesDirectory, ec).lexically_normal().string();
    const std::string media = MediaPath(files);
    const std::string uploads = UploadPath(files);
    // Messages, uploads and keys are this user's alone: every folder 0700, every file 0600.
    for (const auto& folder : {data, files, media, uploads})
        if (auto made = FileModes::MakeFolder(folder); !made.Ok()) return service::Fail(made.Error());
    // The SQLite file is made before the first connection, so that it has its narrow mode from the
    // start. With a database URL there is no such file to make.
    const bool sqlite = options.Storage.Url.empty();
    if (sqlite)
        if (auto made = FileModes::MakeFile(DatabasePath(data)); !made.Ok()) return service::Fail(made.Error());

    {
        // This connection serves the setup alone and closes at the end of the block, before the
        // listeners' threads open theirs. The migrations come first because Prepare works on the
        // tables they bring up to date.
        auto db = Database::Connect(DatabasePath(data), options.Storage);
        if (!db.Ok()) return service::Fail(db.Error());
        if (auto migrated = Migrations::Migrate(*db.Value()); !migrated.Ok()) return service::Fail(migrated.Error());
        if (auto prepared = DataSetup::Prepare(*db.Value(), options, media, NowMs(options)); !prepared.Ok())
            return service::Fail(prepared.Error());
    }

    auto shared = std::make_shared<SharedState>();
    // A copy, so the caller's options need not outlive this call.
    shared->Options = options;

    // Instances on one database server count the sign-in back-off and the write cap there, each on
    // a connection of its own; one alone counts in memory.
    std::unique_ptr<Database> signInCounts;
    std::unique_ptr<Database> writeCounts;
    if (!options.Storage.Url.empty()) {
        // Both pointers stay null without a database URL, and the throttle and the limiter are
        // then built without a connection.
        for (auto* connection : {&signInCounts, &writeCounts}) {
            auto db = Database::Connect(DatabasePath(data), options.Storage);
            if (!db.Ok()) return service::Fail(db.Error());
            *connection = std::move(db).Value();
        }
    }
    shared->SignIns = std::make_shared<SignInThrottle>(options.SignInBackOff, std::move(signInCounts));
    shared->Writes = std::make_shared<WriteRateLimiter>(options.WriteRate, std::move(writeCounts));
    shared->DataDirectory = data;
    shared->MediaDirectory = media;
    shared->UploadDirectory = uploads;
    std::string certificateFile = options.CertificateFile;
    std::string keyFile = options.KeyFile;
    // Testing one of the two is enough, since the check at the top made sure that both are set or
    // neither is.
    if (certificateFile.empty()) {
        std::vector<std::string> hosts = Certificates::DefaultHosts();
        // A specific listening address has to be among the certificate's hosts for clients that
        // connect by it; it is added once, and not when the defaults already contain it.
        if (options.Host != "0.0.0.0" && options.Host != "::" &&
            std::find(hosts.begin(), hosts.end(), options.Host) == hosts.end())
            hosts.push_back(options.Host);
        // Inside this block `files` is the certificate result and hides the folder path of the
        // same name. The time is passed in seconds.
        auto files = Certificates::Ensure(CertificatePath(data), hosts, NowMs(options) / 1000);
        if (!files.Ok()) return service::Fail("certificates: " + files.Error());
        certificateFile = files.Value().Certificate;
        keyFile = files.Value().Key;
        shared->CaFile = files.Value().CaCertificate;
    }
    // Also narrows what older versions left readable by others (database, media, certificates).
    if (auto narrowed = FileModes::Narrow(data); !narrowed.Ok()) return service::Fail(narrowed.Error());
    // A separate files folder is a tree of its own that the call above did not cover; when both
    // paths are equal the work is already done.
    if (files != data)
        if (auto narrowed = FileModes::Narrow(files); !narrowed.Ok()) return service::Fail(narrowed.Error());

    std::unique_ptr<RunningService> running(new RunningService());
    running->_caFile = shared->CaFile;
    running->_databaseFile = DatabasePath(data);
    running->_storage = options.Storage;
    running->_mediaDirectory = media;
    // Set before a listener starts, because the handlers copy this pointer while they are being
    // built.
    shared->QrCodes = std::make_shared<QrCodeCache>();
    // The same object seen as const: the threads get this view, while the Bound callback below
    // still writes through `shared`.
    std::shared_ptr<const SharedState> frozen = shared;

    HttpListenerConfig api = ListenerConfig(*shared, "stepback-api", options.ApiPort, options.Workers,
                                            certificateFile, keyFile);
    // Called on this thread once the port is known, before the workers' threads start.
    api.Bound = [state = shared.get()](int port) {
        // The plain pointer suffices because `shared` stays in scope for the whole of Start.
        // ApiPort and Links are the last fields written, and the workers' handlers read both.
        state->ApiPort = port;
        state->Links = MakeLinkParser(state->Options, port);
    };
    // Called on each API worker thread, before it accepts.
    auto apiListener = HttpListener::Start(std::move(api), [frozen](ListenerLoop&, int) { return MakeApiHandler(frozen); });
    if (!apiListener.Ok()) return service::Fail("API listener: " + apiListener.Error());
    running->_api = std::move(apiListener).Value();
    // Read back from the listener, since the port it reports is the one that clients have to use.
    running->_apiPort = running->_api->Port();

    // Called on the pairing listener's thread, before it accepts.
    auto pairingListener =
        HttpListener::Start(ListenerConfig(*shared, "stepback-pair", options.Port, 1, certificateFile, keyFile),
                            [frozen](ListenerLoop& loop, int) { return MakePairingHandler(frozen, loop); });
    // The API listener is already running at this point; returning destroys `running`, whose
    // destructor stops it.
    if (!pairingListener.Ok()) return service::Fail("pairing listener: " + pairingListener.Error());
    running->_pairing = std::move(pairingListener).Value();
    running->_port = running->_pairing->Port();
    engine::Log::Info("stepback-service: API on port " + std::to_string(running->_apiPort) + ", pairing on port " +
                      std::to_string(running->_port));
    // Logs the addresses and the lifetime, and none of the other TURN settings.
    if (!options.Turn.Urls.empty()) {
        std::string urls;
        for (const std::string& url : options.Turn.Urls) urls += (urls.empty() ? "" : ", ") + url;
        engine::Log::Info("stepback-service: signalling clients get TURN credentials for " + urls + ", good for " +
                          std::to_string(options.Turn.LifetimeSeconds) + " s");
    }
    return running;
}

}  // namespace server
