/*
 * Stamps the identity the relay knows onto parsed messages and serializes them again. A local
 * sender's comes from its connection; an envelope's text is parsed and filtered first, and its
 * possible receivers are tested by MayHear.
 */
#include "server/signal/SignalMessages.h"

#include "remote/ClientInfo.h"
#include "remote/MessageJson.h"

namespace server {

// Changes `message` in place; `from.Group` must not be null.
std::string SignalMessages::Rewritten(const SignalConnection& from, remote::SocketMessage& message) {
    message.SenderClientId = from.Id;
    message.UserId = from.Group->UserId;
    // Without a kept registration the name is cleared, so one the sender wrote itself cannot pass.
    message.DeviceName = from.Info ? from.Info->DeviceName : std::nullopt;
    if (message.Kind() == remote::SocketObjectKind::ClientInfo)
        static_cast<remote::ClientInfo&>(message).ClientSecret.reset();
    return remote::WriteSocketMessage(message);
}

std::optional<std::string> SignalMessages::FromEnvelope(const SignalEnvelope& envelope, const SignalGroups::Group& group,
                                                        int maxBytes) {
    if (envelope.Text.size() > static_cast<size_t>(maxBytes)) return std::nullopt;
    auto parsed = remote::ParseSocketObject(envelope.Text);
    if (!parsed) return std::nullopt;
    // `parsed` still owns the object, so it must outlive the write below.
    auto* message = dynamic_cast<remote::SocketMessage*>(parsed.Value().get());
    if (!message || message->Kind() == remote::SocketObjectKind::TurnCredentialsMessage ||
        message->Kind() == remote::SocketObjectKind::PairingLinkMessage)
        return std::nullopt;
    message->SenderClientId = envelope.From;
    message->UserId = group.UserId;
    // An Announce has no single addressee, so its `To` is not written.
    if (envelope.Type == SignalEnvelope::Kind::Deliver) message->ReceiverClientId = envelope.To;
    if (message->Kind() == remote::SocketObjectKind::ClientInfo)
        static_cast<remote::ClientInfo&>(*message).ClientSecret.reset();
    return remote::WriteSocketMessage(*message);
}

bool SignalMessages::MayHear(const std::string& fromId, const std::string& fromPaired, const SignalConnection& to) {
    if (to.Id == fromId) return false;
    // Pairing binds both ways: with camera "c" paired to "a", c to "b" fails here and "b" to c
    // fails on the next check.
    if (!fromPaired.empty() && to.Id != fromPaired) return false;
    if (!to.PairedWith.empty() && fromId != to.PairedWith) return false;
    return true;
}

}  // namespace server
