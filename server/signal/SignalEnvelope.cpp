/*
 * Turns an envelope into ten packed fields and back, refusing text whose version, kind, group type
 * or field count it does not know.
 */
#include "server/signal/SignalEnvelope.h"

#include "server/signal/SignalFields.h"

namespace server {

namespace {

constexpr const char* Version = "1";

const char* KindName(SignalEnvelope::Kind kind) {
    switch (kind) {
        case SignalEnvelope::Kind::Announce: return "announce";
        case SignalEnvelope::Kind::Deliver: return "deliver";
        case SignalEnvelope::Kind::Hold: return "hold";
    }
    return "";
}

}  // namespace

std::string SignalEnvelope::Encode() const {
    // Decode reads these fields by position, so a change in their order or number has to be made
    // in both. A "deliver" envelope begins "1:17:deliver": the version as 1:1, then the kind as
    // 7:deliver.
    return SignalFields::Pack({Version, KindName(Type), Instance, Guest ? "g" : "a", UserId, From, FromPaired, To, Holder, Text});
}

std::optional<SignalEnvelope> SignalEnvelope::Decode(const std::string& text) {
    auto fields = SignalFields::Unpack(text, 10);
    // Unpack has ensured exactly ten fields, which makes the fixed indexes below valid.
    if (!fields || (*fields)[0] != Version) return std::nullopt;
    SignalEnvelope envelope;
    const std::string& kind = (*fields)[1];
    if (kind == "announce") envelope.Type = Kind::Announce;
    else if (kind == "deliver") envelope.Type = Kind::Deliver;
    else if (kind == "hold") envelope.Type = Kind::Hold;
    else return std::nullopt;
    if ((*fields)[3] != "g" && (*fields)[3] != "a") return std::nullopt;
    envelope.Instance = (*fields)[2];
    envelope.Guest = (*fields)[3] == "g";
    envelope.UserId = (*fields)[4];
    envelope.From = (*fields)[5];
    envelope.FromPaired = (*fields)[6];
    envelope.To = (*fields)[7];
    envelope.Holder = (*fields)[8];
    envelope.Text = std::move((*fields)[9]);
    return envelope;
}

}  // namespace server
