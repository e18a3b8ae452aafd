#pragma once
// Brings a device's signalling connection back without pressing the service: after a close it
// connects again when its ReconnectBackoff says so; after a refusal for a policy reason (close code
// 1008: the service's rules turned the connection away, such as an access token it does not
// accept) it makes no attempt until the access token that WebSocketStore hands out changes (a
// sign-in, a new token). Its state is what the owner tells the user. Main thread only; the owner
// reports opens and closes and calls Update once per frame.
//
//   remote::LinkKeeper keeper(app.RealClock(), [&] { manager->WebSocketConnect(); });
//   manager->OnConnectSuccess.AddListener([&] { keeper.Opened(); });
//   manager->OnSelfConnectionClosed.AddListener([&](int code) { keeper.Closed(code); });
//   keeper.Connect();  ... every frame: keeper.Update();

#include <cstddef>
#include <functional>

#include "engine/Clock.h"
#include "remote/ReconnectBackoff.h"

namespace remote {

class LinkKeeper {
public:
    enum class State {
        Idle,        // nothing asked yet
        Connecting,  // an attempt is under way
        Connected,   // the service greeted the connection
        Waiting,     // closed; the next attempt is scheduled
        Refused,     // refused by policy; waiting for another access token
        Stopped,     // no more attempts
    };
    // RFC 6455: the peer ends the connection because it breaks the peer's rules.
    static constexpr int PolicyViolation = 1008;
    // How often a refused link looks whether the access token changed.
    static constexpr double TokenCheckSeconds = 0.5;

    // `clock` is not owned and must outlive the keeper; `connect` starts one connection attempt.
    LinkKeeper(const engine::Clock& clock, std::function<void()> connect, ReconnectBackoff::Options options = {});
    LinkKeeper(const LinkKeeper&) = delete;
    LinkKeeper& operator=(const LinkKeeper&) = delete;

    // Starts an attempt now, whatever is scheduled (the first connection, or the user's wish).
    void Connect();
    // The service greeted the connection.
    void Opened();
    // The connection closed (or the attempt failed) with `code`.
    void Closed(int code);
    // Makes the scheduled attempt when its time has come, or, when refused, as soon as the access
    // token changed.
    void Update();
    // No attempt follows any more (the app quits); closes reported later are ignored.
    void Stop();

    State GetState() const { return _state; }
    // Seconds until the next attempt while Waiting; 0 otherwise.
    double SecondsUntilRetry() const;
    // The code of the last close; 0 before the first one.
    int LastCloseCode() const { return _lastCloseCode; }
    const ReconnectBackoff& Backoff() const { return _backoff; }

private:
    // A stand-in for the access token of the moment, so that the token itself is not kept here.
    static std::size_t TokenFingerprint();

    const engine::Clock& _clock;
    std::function<void()> _connect;
    ReconnectBackoff _backoff;
    State _state = State::Idle;
    int _lastCloseCode = 0;
    std::size_t _attemptToken = 0;
    double _nextTokenCheck = 0;
};

}  // namespace remote
