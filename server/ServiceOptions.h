#pragma once
// Everything stepback-service can be told at start: where its data lives, where it listens, its
// certificate, its seed catalogue and its limits. The binary fills it from flags; the app fills it
// from its settings. Port 0 means "pick a free port"; RunningService tells the ports it got.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/HttpLimits.h"

namespace server {

// A TURN relay that shares a secret with this service (coturn's use-auth-secret and
// static-auth-secret): every registered signalling client gets short-lived credentials for it
// (see TurnCredentials.h), so that devices on different networks still reach each other.
struct TurnOptions {
    // The relay's addresses as clients use them: "turn:host:port", "turn:host:port?transport=tcp",
    // "turns:host:port". Empty: no relay.
    std::vector<std::string> Urls;
    // The secret the relay checks credentials with. Never logged, never sent.
    std::string Secret;
    // How long a client's credentials stay good.
    int LifetimeSeconds = 3600;
};

// One client's credentials for the relay.
struct TurnGrant {
    std::vector<std::string> Urls;
    // "<expiry unix time>:<client id>".
    std::string Username;
    std::string Password;
    int LifetimeSeconds = 0;
};

struct PairingServer;

// What the pairing listener's own handlers get from the service (see ConfigurePairingServer).
struct PairingContext {
    std::string DataDirectory;
    // Empty when the service was given its own certificate files.
    std::string CaCertificateFile;
    // The user id an access token (from "Authorization: Bearer <token>") belongs to, or nullopt.
    // Backed by the pairing thread's own database connection: call it on that thread only.
    std::function<std::optional<std::string>(std::string_view token)> UserForToken;
    // New credentials for the TURN relay for the signalling client `id`, or nullopt when the
    // service has no relay. Any thread.
    std::function<std::optional<TurnGrant>(std::string_view id)> TurnCredentialsFor;
};

// How failed pass phrases slow down further sign-ins under the same name: the first FreeFailures
// cost nothing, each further one makes the next attempt wait, from FirstWaitMs doubling up to
// LongestWaitMs; a successful sign-in clears it. At most MaxKeys names are remembered.
//
// Failures from one address (an IPv6 address counts by its /64 network) are counted too, whatever
// the names, with settings of their own: more free failures than a name has, since people who
// share an address make typos of their own; a wait that doubles from AddressFirstWaitMs up to
// AddressLongestWaitMs; forgotten after AddressForgetMs without a failure (a success does not
// clear them, as anyone can succeed with an account of their own). At most MaxAddresses addresses
// are remembered.
struct SignInBackOffOptions {
    int FreeFailures = 5;
    int64_t FirstWaitMs = 1000;
    int64_t LongestWaitMs = 15 * 60 * 1000;
    size_t MaxKeys = 10000;
    int AddressFreeFailures = 20;
    int64_t AddressFirstWaitMs = 1000;
    int64_t AddressLongestWaitMs = 5 * 60 * 1000;
    int64_t AddressForgetMs = 60 * 60 * 1000;
    size_t MaxAddresses = 10000;
};

// The cap on comments and messages per account: at most PerWindow in any WindowMs. At most
// MaxUsers accounts are remembered at once (those without recent writes are forgotten first).
struct WriteRateOptions {
    int PerWindow = 20;
    int64_t WindowMs = 60 * 1000;
    size_t MaxUsers = 10000;
};

// How the database keeps its write-ahead log small: a checkpoint after every CheckpointPages
// pages that reached the log (a restarting one when several times that piled up behind readers),
// and the log file cut back to JournalSizeLimitBytes whenever it starts over.
struct DatabaseLimits {
    int64_t JournalSizeLimitBytes = 64LL * 1024 * 1024;
    int CheckpointPages = 1000;
    // Where the data lives: empty for the SQLite file in the data directory, or a PostgreSQL
    // connection URI ("postgresql://user@host:port/name", the libpq forms). A password in it is
    // used to connect and never logged.
    std::string Url;
};

// Milliseconds since the Unix epoch, UTC. Tests replace it to step time (sign-in code expiry).
using ServiceClock = std::function<int64_t()>;

struct ServiceOptions {
    // The data directory: database, certificates, sample media, uploads. Created when absent.
    std::string DataDirectory;
    // The address both listeners bind to: an IP address text, "localhost" for 127.0.0.1, or
    // "0.0.0.0"/"::" for every interface (a phone on the LAN reaches the pairing page and media).
    std::string Host = "0.0.0.0";
    // The API listener: /Workout/api/..., /Upload, /api (link parser), /action/qrcode/generate,
    // /video-game/files/..., /signin/authorize, /ca.
    int ApiPort = 8443;
    // The pairing listener: client list, connection codes, signalling, pairing page, /ca.
    int Port = 8080;
    // Both empty: use (and make on first start) the local authority's certificate in the data
    // directory. Both set: use these PEM files instead.
    std::string CertificateFile;
    std::string KeyFile;
    // The seed catalogue loaded into an empty database; empty takes the built-in default.
    std::string SeedFile;
    // Where the sample media ("media/") and the uploads ("uploads/") are: empty for the data
    // directory. Several instances behind one load balancer share one (a shared file system or an
    // object store mounted there).
    std::string SharedFilesDirectory;
    // Make the sample media (clips, covers, avatars, music) on first start.
    bool GenerateSampleMedia = true;
    // A folder of sample media made once and linked into each fresh media directory (see
    // SampleMediaCache.h); empty takes STEPBACK_SAMPLE_MEDIA_CACHE from the environment, if set.
    std::string SampleMediaCacheDirectory;
    // HTTP worker threads of the API listener, each with its own connection to the database.
    int Workers = 2;
    // Largest /Upload body, and largest body of any other request.
    int64_t UploadLimitBytes = 256LL * 1024 * 1024;
    int64_t BodyLimitBytes = 1024 * 1024;
    // How long a sign-in code stays good.
    int SignInCodeSeconds = 300;
    // The back-off after wrong pass phrases.
    SignInBackOffOptions SignInBackOff;
    // The cap on comments and messages per account.
    WriteRateOptions WriteRate;
    // The write-ahead log's checkpoints and size limit.
    DatabaseLimits Storage;
    // Empty: the system clock.
    ServiceClock Clock;
    // The TURN relay whose credentials signalling clients get; no Urls: none.
    TurnOptions Turn;
    // The timeouts and connection caps of the API and pairing listeners, each on its own.
    HttpLimits Limits;
    // Called once on the pairing listener's thread before it accepts, to add routes, the WebSocket
    // service of "/" and timers; "/ca", "/ca.pem" and "/ca.crt" are already routed. Handlers
    // run on that thread; the context and the server live as long as the listener.
    std::function<void(PairingServer&, const PairingContext&)> ConfigurePairingServer;
};

}  // namespace server
