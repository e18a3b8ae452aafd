#pragma once
// What one instance of the relay tells the others over a group's channel. The publishing instance
// has checked everything in it against the sending connection: `From` and `FromPaired` are what
// that connection registered as, never what a message said, and `Text` is the message as the
// relay rewrote it. A receiving instance takes the sender from here alone.

#include <optional>
#include <string>

namespace server {

struct SignalEnvelope {
    enum class Kind {
        // A registration or a close, for every client of the group that may talk to `From`.
        Announce,
        // A message for `To` alone.
        Deliver,
        // `From` is held by connection `Holder` from now on: any other holder closes as replaced.
        Hold,
    };
    Kind Type = Kind::Deliver;
    // The instance that published it; it has delivered to its own clients already.
    std::string Instance;
    bool Guest = false;
    std::string UserId;
    std::string From;
    // The client id `From` is paired with through a link, or empty.
    std::string FromPaired;
    std::string To;
    std::string Holder;
    std::string Text;

    std::string Encode() const;
    static std::optional<SignalEnvelope> Decode(const std::string& text);
};

}  // namespace server
