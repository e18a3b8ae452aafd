#pragma once
// The signalling relay of the pairing listener: the WebSocket at "/" where app clients and camera
// clients register, and through which their messages reach each other; the HTTP list of a user's
// clients ("/user/{id}/clients"); and "/ConnectionCode", where a client posts its pairing code.
// The pairing page (a plain GET of "/") is not the relay's: it is added after it and takes the
// path's plain requests; WebSocket upgrades of "/" stay with the relay either way (the relay is
// the listener's WebSocket service, PairingServer::WebSockets).
// Everything runs on the pairing listener's one thread; nothing is locked.
//
// Groups. Every registered client belongs to one group, and client ids are a group's own (the
// same id in two groups names two clients; see SignalGroups):
//   - an account's group: a registration whose upgrade request brought a valid
//     "Authorization: Bearer <token>" joins the token's user's group; one that claims another
//     user closes (1008), unless it claims a guest id (below). A token that is not valid is no
//     sign-in: such a connection registers only as a guest.
//   - a guest group: a registration without a valid token, with role "Server", a random user id
//     in the 36-character UUID form and a ClientSecret opens the guest group of that id; the first
//     such registration owns it. Later "Server" registrations there must bring the owner's client
//     id and the same secret (the relay keeps only its SHA-256 and compares in constant time).
//   - any other registration without a token closes (1008).
// Pairing links. A registered "Server" tells the relay the secret of the link its panel shows now
// (PairingLinkMessage; null withdraws it, and so does its connection's end). A connection opened
// through "/?clientId=X&pairing=S" (the pairing page; browsers send no token) may register only as
// a "Client" of the group of the live connection X that offers S now, and only under an id that is
// new in that group, or that it registered there before through a link and proves with the same
// ClientSecret. Otherwise it closes (1008; "pairing link expired" when no connection X offers S).
// It talks only to X. The rightful holder always gets its id back: an account's token takes any id
// of its group over, a guest owner its own, a paired camera its own; the connection that held it
// closes (1001, "replaced"). A group remembers its ids for GroupMemorySeconds after its last
// connection has gone.
//
// A new connection gets SocketConnectSuccess. A registration (ClientInfo without a receiver) is
// announced, as the relay took it, to the clients of its group that may talk to it; a closing
// registered connection is announced as ClientCloseMessage. A message with a ReceiverClientId goes
// to that client of the sender's group when both may talk (a paired camera and its X, or two
// clients of the group that came without a link), written anew with SenderClientId, UserId and
// DeviceName from the sender's registration and no ClientSecret; anything else (another group, a
// client not here) is dropped and logged. A message addressed back to the sending connection
// itself comes back as it was sent (how a device retries a candidate); PairingLinkMessage is never
// relayed. Browser pages of another site (an Origin other than "https://" + Host) are refused: their
// upgrade is answered 403.
// The client list and ConnectionCode want a bearer token of the user they are about (401 without,
// 403 for another user); a ConnectionCode body over 64 KiB is answered 413 without being read.
//
// Limits: messages over MaxMessageBytes close the connection (1009), more than
// MaxMessagesPerSecond close it (1008), IdleSeconds without any traffic (pings keep a live peer
// busy) close it (1001); a connection that has not registered after RegistrationSeconds closes
// (1008), and one more unregistered connection than MaxUnregisteredPerAddress from one address is
// closed as it opens (4429, "try again later").
//
// Relay credentials. Each registration is answered with a TurnCredentialsMessage, sent before the
// registration is announced: the service's TURN relay addresses with credentials made for the
// client id when the service has a relay (PairingContext::TurnCredentialsFor), none otherwise. A
// registered connection gets new ones at half their lifetime (TurnRenewSeconds). A
// TurnCredentialsMessage from a client is never relayed.
//
// Several instances (RedisUrl). What a group is, who owns a guest group and the hashes of its ids'
// secrets are kept in Redis (RedisSignalBackplane), so a device proves itself the same way
// whichever instance it reaches; claims there are atomic, so two instances never both give out one
// id. Each registered connection is present in Redis while its instance beats; the client list is
// read from there and leaves out the clients of an instance that stopped beating, and the instances
// with clients in the group announce their close. Registrations, closes and messages for a client
// that is not here go over the group's channel. Every check above is made by the instance the
// sending connection is on, which puts the checked sender on the channel; a receiving instance
// takes the sender from there, never from the message, and delivers only within the channel's
// group and to a client that may talk to it. Size and rate limits are counted per connection, on
// the instance that has it. While Redis cannot be reached, registrations close (1011).

#include <functional>
#include <memory>
#include <string>

#include "server/PairingServer.h"
#include "server/ServiceOptions.h"

namespace server {

struct SignalOptions {
    int MaxMessageBytes = 1024 * 1024;
    int MaxMessagesPerSecond = 200;
    int IdleSeconds = 60;
    // How often the relay pings each connection (0: never).
    int KeepaliveSeconds = 20;
    // When a connection gets new TURN relay credentials; 0: at half their lifetime.
    int TurnRenewSeconds = 0;
    // How often idle and unregistered connections are looked for.
    int IdleCheckMilliseconds = 1000;
    // How long a new connection may go without registering.
    int RegistrationSeconds = 10;
    // Connections from one address that have not registered yet; the next one is refused.
    int MaxUnregisteredPerAddress = 10;
    // How long a group keeps its client ids (and their secrets' hashes) after its last connection.
    int GroupMemorySeconds = 24 * 60 * 60;
    int MaxGroups = 10000;
    int MaxIdsPerGroup = 64;
    // A Redis server the instances of the service share ("redis://[:password@]host:port[/db]" or
    // "unix:/path"): registrations, closes, messages, client lists, guest groups and pairing links
    // then reach every instance's clients. Empty: this instance's own memory, for a single instance.
    std::string RedisUrl;
    // Put before every key and channel, for deployments (and tests) that share one Redis.
    std::string RedisPrefix = "stepback:";
    // How long a stopped instance's clients stay in the lists; its heartbeat comes at a third of it.
    int PresenceSeconds = 6;
};

class SignalRelay {
public:
    // Adds the relay's routes, its WebSocket service and its timer to `server` (on the listener's
    // thread); the relay is kept in PairingServer::Kept and lives as long as the listener.
    static void Configure(PairingServer& server, const PairingContext& context, SignalOptions options = {});
    // A ServiceOptions::ConfigurePairingServer with these options.
    static std::function<void(PairingServer&, const PairingContext&)> Configurer(SignalOptions options = {});

    struct State;
};

}  // namespace server
