#include "remote/LinkKeeper.h"

#include <cstdio>
#include <string>
#include <utility>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "remote/WebSocketStore.h"

namespace remote {

LinkKeeper::LinkKeeper(const engine::Clock& clock, std::function<void()> connect, ReconnectBackoff::Options options)
    : _clock(clock), _connect(std::move(connect)), _backoff(clock, options) {
    ENGINE_ASSERT(_connect, "LinkKeeper needs a connect function: pass the call that opens the connection");
}

std::size_t LinkKeeper::TokenFingerprint() { return std::hash<std::string>{}(WebSocketStore::AccessToken()); }

void LinkKeeper::Connect() {
    if (_state == State::Stopped) return;
    _backoff.Started();
    // The token this attempt brings (Connect reads it now): a refusal holds until it changes.
    _attemptToken = TokenFingerprint();
    _state = State::Connecting;
    _connect();
}

void LinkKeeper::Opened() {
    if (_state == State::Stopped) return;
    _backoff.Opened();
    _state = State::Connected;
}

void LinkKeeper::Closed(int code) {
    // A close that no attempt of ours is waiting for (a retired connection's, or one after Stop)
    // changes nothing: counting it would only lengthen the wait.
    if (_state != State::Connecting && _state != State::Connected) return;
    _lastCloseCode = code;
    if (code == PolicyViolation) {
        _backoff.Reset();
        _state = State::Refused;
        _nextTokenCheck = _clock.Now() + TokenCheckSeconds;
        engine::Log::Warning("The service refused the signalling connection (close code 1008); no new attempt "
                             "until the access token changes (sign in again)");
        return;
    }
    const double delay = _backoff.Closed();
    _state = State::Waiting;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", delay);
    engine::Log::Info("The signalling connection closed (close code " + std::to_string(code) +
                      "); connecting again in " + seconds + " s");
}

void LinkKeeper::Update() {
    switch (_state) {
        case State::Waiting:
            if (_backoff.Due()) Connect();
            return;
        case State::Refused:
            // The token source may read a file when signed out, so it is asked now and then
            // rather than every frame.
            if (_clock.Now() < _nextTokenCheck) return;
            _nextTokenCheck = _clock.Now() + TokenCheckSeconds;
            if (TokenFingerprint() != _attemptToken) {
                engine::Log::Info("The access token changed; connecting to the signalling service again");
                Connect();
            }
            return;
        case State::Idle:
        case State::Connecting:
        case State::Connected:
        case State::Stopped: return;
    }
}

void LinkKeeper::Stop() {
    _state = State::Stopped;
    _backoff.Reset();
}

double LinkKeeper::SecondsUntilRetry() const { return _state == State::Waiting ? _backoff.SecondsLeft() : 0; }

}  // namespace remote
