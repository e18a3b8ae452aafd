#pragma once
// What the signalling transport hands to its owner: a received message, the record of the
// device's own connection closing, or a JSON object without a type name (which no one acts on).

namespace remote {

enum class SocketObjectKind {
    Untyped,
    SelfConnectionClosed,
    ClientInfo,
    ServerRequestMessage,
    RequestRejectedMessage,
    OfferDescription,
    AnswerDescription,
    IceCandidateNotification,
    TurnCredentialsMessage,
    ConnectionCloseMessage,
    ClientCloseMessage,
    SocketConnectSuccess,
    PairingLinkMessage,
};

class SocketObject {
public:
    virtual ~SocketObject() = default;
    SocketObjectKind Kind() const { return _kind; }

protected:
    explicit SocketObject(SocketObjectKind kind) : _kind(kind) {}
    SocketObject(const SocketObject&) = default;
    SocketObject& operator=(const SocketObject&) = default;

private:
    SocketObjectKind _kind;
};

// A received root object that named no type: matches no message class.
class UntypedObject final : public SocketObject {
public:
    UntypedObject() : SocketObject(SocketObjectKind::Untyped) {}
};

}  // namespace remote
