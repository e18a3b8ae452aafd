#pragma once
// Everything stepback-service can be told at start: where its data lives, where it listens, its
// certificate, its seed catalogue and its limits. The binary fills it from flags; the app fills it
// from its settings. Port 0 means "pick a free port"; RunningService tells the ports it got.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _SoupServer SoupServer;

namespace server {

// What the pairing listener's own handlers get from the service (see ConfigurePairingServer).
struct PairingContext {
    std::string DataDirectory;
    // Empty when the service was given its own certificate files.
    std::string CaCertificateFile;
    // The user id an access token (from "Authorization: Bearer <token>") belongs to, or nullopt.
    // Backed by the pairing thread's own database connection: call it on that thread only.
    std::function<std::optional<std::string>(std::string_view token)> UserForToken;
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
    // Make the sample media (clips, covers, avatars, music) on first start.
    bool GenerateSampleMedia = true;
    // HTTP worker threads of the API listener, each with its own connection to the database.
    int Workers = 2;
    // Largest /Upload body, and largest body of any other request.
    int64_t UploadLimitBytes = 256LL * 1024 * 1024;
    int64_t BodyLimitBytes = 1024 * 1024;
    // How long a sign-in code stays good.
    int SignInCodeSeconds = 300;
    // Empty: the system clock.
    ServiceClock Clock;
    // Called once on the pairing listener's own thread, before it accepts connections, to add the
    // handlers that live on it (client list, ConnectionCode, the signalling WebSocket at "/", the
    // pairing page). The server is set up for HTTPS and already serves exactly "/ca", "/ca.pem"
    // and "/ca.crt"; every other path is free. Handlers run on that thread, whose GLib main
    // context is the thread's default; the context outlives every handler.
    std::function<void(SoupServer*, const PairingContext&)> ConfigurePairingServer;
};

}  // namespace server
