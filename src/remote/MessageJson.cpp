/*
 * Turns signalling messages into JSON text and back, choosing the C++ class at run time from the
 * type name in the text or from the kind stored in the message. Reading goes from the parsed root
 * through its type name and the kind table to a reader for that one class. Writing and cloning go
 * the other way, casting the base reference to its own class so that templates can work on it.
 * Client lists and connection codes have fixed shapes and skip that choice. Nothing here keeps
 * state between calls, and parse failures come back as results with a text.
 */
#include "remote/MessageJson.h"

#include <nlohmann/json.hpp>

#include "remote/MessageFields.h"

namespace service::json {

// Accepts either form of the value: a name, matched with exact case, or a number. A null succeeds
// and leaves `out` as the caller set it, so the default set beforehand survives.
Result<void> Codec<platform::RTCSdpType>::Read(const Json& value, platform::RTCSdpType& out, const PathNode* path) {
    if (value.IsNull()) return {};
    if (value.IsString()) {
        static constexpr std::pair<std::string_view, platform::RTCSdpType> names[] = {
            {"offer", platform::RTCSdpType::Offer},
            {"pranswer", platform::RTCSdpType::Pranswer},
            {"answer", platform::RTCSdpType::Answer},
            {"rollback", platform::RTCSdpType::Rollback},
        };
        for (const auto& [name, type] : names) {
            if (value.AsString() == name) {
                out = type;
                return {};
            }
        }
        return Fail("member " + PathText(path) + ": \"" + std::string(value.AsString()) + "\" is not an SDP type");
    }
    auto n = ReadInt32(value, path);
    if (!n) return Fail(n.Error());
    // The range is checked before the cast because the cast itself accepts any integer: 4 or -1
    // would otherwise become an enum value with no name.
    if (n.Value() < 0 || n.Value() > 3)
        return Fail("member " + PathText(path) + ": " + std::to_string(n.Value()) + " is not an SDP type (0 to 3)");
    out = static_cast<platform::RTCSdpType>(n.Value());
    return {};
}

}  // namespace service::json

namespace remote {

namespace type_names {

// "ClientInfo" becomes "Stepback.Remote.ClientInfo, Stepback"; ClassOf undoes this.
std::string Qualified(std::string_view className) { return "Stepback.Remote." + std::string(className) + ", Stepback"; }

// The element's full name, with its own ", Stepback", stands inside the brackets: "Camera" gives
// "Stepback.Remote.List[Stepback.Remote.Camera, Stepback], Stepback".
std::string ListOf(std::string_view elementClassName) {
    return "Stepback.Remote.List[" + Qualified(elementClassName) + "], Stepback";
}

// Cuts the short name out of a qualified one, or returns an empty view when the form does not fit.
// The result points into the argument's characters, so those must outlive it. For
// "Stepback.Remote.ClientInfo, Stepback" (36 characters) it drops 16 in front and 10 behind,
// leaving the 10 of "ClientInfo".
std::string_view ClassOf(std::string_view qualified) {
    constexpr std::string_view prefix = "Stepback.Remote.";
    constexpr std::string_view suffix = ", Stepback";
    // Equal length means an empty name, which is refused too. Passing this check also keeps the
    // unsigned subtractions below from wrapping round.
    if (qualified.size() <= prefix.size() + suffix.size()) return {};
    if (qualified.substr(0, prefix.size()) != prefix) return {};
    if (qualified.substr(qualified.size() - suffix.size()) != suffix) return {};
    std::string_view name = qualified.substr(prefix.size(), qualified.size() - prefix.size() - suffix.size());
    // Only ASCII letters and digits pass, so a list name from ListOf, which has the right prefix
    // and suffix, is still refused for its brackets.
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return {};
    return name;
}

}  // namespace type_names

namespace {

struct Kind {
    std::string_view Name;
    SocketObjectKind Value;
};

// Searched by name when parsing and by kind in MessageClassName. A new message class needs a row
// here, a case in WithClass and a case in ParseSocketObject; the kinds Untyped and
// SelfConnectionClosed have no row.
constexpr Kind messageKinds[] = {
    {"ClientInfo", SocketObjectKind::ClientInfo},
    {"ServerRequestMessage", SocketObjectKind::ServerRequestMessage},
    {"RequestRejectedMessage", SocketObjectKind::RequestRejectedMessage},
    {"OfferDescription", SocketObjectKind::OfferDescription},
    {"AnswerDescription", SocketObjectKind::AnswerDescription},
    {"IceCandidateNotification", SocketObjectKind::IceCandidateNotification},
    {"TurnCredentialsMessage", SocketObjectKind::TurnCredentialsMessage},
    {"ConnectionCloseMessage", SocketObjectKind::ConnectionCloseMessage},
    {"ClientCloseMessage", SocketObjectKind::ClientCloseMessage},
    {"SocketConnectSuccess", SocketObjectKind::SocketConnectSuccess},
    {"PairingLinkMessage", SocketObjectKind::PairingLinkMessage},
};

// Fills a default-constructed T and hands it out as its base class. If reading fails, the partly
// filled object is destroyed and only the error is returned.
template <class T>
service::Result<std::unique_ptr<SocketObject>> ReadAs(const service::JsonValue& root) {
    auto message = std::make_unique<T>();
    auto read = service::json::ReadJson(root, *message);
    if (!read) return service::Fail(read.Error());
    return std::unique_ptr<SocketObject>(std::move(message));
}

// Calls `f` with the message cast to its own class.
template <class F>
decltype(auto) WithClass(const SocketMessage& m, F&& f) {
    // The casts are unchecked and rely on Kind() matching the object's real class. `f` must return
    // the same type for every class, since the return type is deduced from all these returns
    // together.
    switch (m.Kind()) {
        case SocketObjectKind::ClientInfo: return f(static_cast<const ClientInfo&>(m));
        case SocketObjectKind::ServerRequestMessage: return f(static_cast<const ServerRequestMessage&>(m));
        case SocketObjectKind::RequestRejectedMessage: return f(static_cast<const RequestRejectedMessage&>(m));
        case SocketObjectKind::OfferDescription: return f(static_cast<const OfferDescription&>(m));
        case SocketObjectKind::AnswerDescription: return f(static_cast<const AnswerDescription&>(m));
        case SocketObjectKind::IceCandidateNotification: return f(static_cast<const IceCandidateNotification&>(m));
        case SocketObjectKind::TurnCredentialsMessage: return f(static_cast<const TurnCredentialsMessage&>(m));
        case SocketObjectKind::ConnectionCloseMessage: return f(static_cast<const ConnectionCloseMessage&>(m));
        case SocketObjectKind::ClientCloseMessage: return f(static_cast<const ClientCloseMessage&>(m));
        case SocketObjectKind::SocketConnectSuccess: return f(static_cast<const SocketConnectSuccess&>(m));
        case SocketObjectKind::PairingLinkMessage: return f(static_cast<const PairingLinkMessage&>(m));
        case SocketObjectKind::Untyped:
        case SocketObjectKind::SelfConnectionClosed: break;
    }
    ENGINE_ASSERT(false, "a SocketMessage of a non-message kind: make messages from the message classes only");
    return f(static_cast<const SocketConnectSuccess&>(m));
}

// Drops every "$type" member and turns {"$type":..,"$values":[..]} wrappers into plain arrays.
void StripTypeNames(nlohmann::ordered_json& value) {
    if (value.is_object()) {
        // Only an object with exactly these two members counts as a wrapper:
        // {"$type":"x","$values":[1,2]} becomes [1,2]. With a third member it is treated as an
        // ordinary object and keeps its "$values".
        if (value.size() == 2 && value.contains("$type") && value.contains("$values")) {
            // The array lives inside the object it is about to replace, so it is moved out to a
            // local first.
            nlohmann::ordered_json values = std::move(value["$values"]);
            value = std::move(values);
            // The elements can be objects with type names or wrappers of their own, so the
            // unwrapped value goes through the same steps.
            StripTypeNames(value);
            return;
        }
        value.erase("$type");
        for (auto& [key, member] : value.items()) StripTypeNames(member);
    } else if (value.is_array()) {
        for (auto& element : value) StripTypeNames(element);
    }
}

}  // namespace

service::Result<std::unique_ptr<SocketObject>> ParseSocketObject(std::string_view text) {
    auto parsed = service::JsonDocument::Parse(text);
    if (!parsed) return service::Fail("not a signalling message: " + parsed.Error());
    const service::JsonValue root = parsed.Value().Root();
    if (!root.IsObject()) return service::Fail("not a signalling message: the JSON value is not an object");
    service::JsonValue typeValue;
    bool hasType = false;
    // Exactly "$type": the lenient any-case lookup must not take another member for it.
    for (const service::JsonValue member : root) {
        if (member.MemberName() == "$type") {
            typeValue = member;
            hasType = true;
            // If "$type" is repeated, the first one decides.
            break;
        }
    }
    if (!hasType) return std::unique_ptr<SocketObject>(std::make_unique<UntypedObject>());
    // A "$type" of null fails here, unlike an absent one, which gave an UntypedObject above.
    if (!typeValue.IsString()) return service::Fail("not a signalling message: \"$type\" is not a text");
    const std::string_view className = type_names::ClassOf(typeValue.AsString());
    // ClassOf's empty answer for a malformed name equals no row, so such a name falls through to
    // the unknown-type error, which quotes the full text.
    for (const Kind& kind : messageKinds) {
        if (kind.Name != className) continue;
        // Starts as a failure, so a table row without a case below ends in an error and not in an
        // empty success.
        service::Result<std::unique_ptr<SocketObject>> result = service::Fail("");
        switch (kind.Value) {
            case SocketObjectKind::ClientInfo: result = ReadAs<ClientInfo>(root); break;
            case SocketObjectKind::ServerRequestMessage: result = ReadAs<ServerRequestMessage>(root); break;
            case SocketObjectKind::RequestRejectedMessage: result = ReadAs<RequestRejectedMessage>(root); break;
            case SocketObjectKind::OfferDescription: result = ReadAs<OfferDescription>(root); break;
            case SocketObjectKind::AnswerDescription: result = ReadAs<AnswerDescription>(root); break;
            case SocketObjectKind::IceCandidateNotification: result = ReadAs<IceCandidateNotification>(root); break;
            case SocketObjectKind::TurnCredentialsMessage: result = ReadAs<TurnCredentialsMessage>(root); break;
            case SocketObjectKind::ConnectionCloseMessage: result = ReadAs<ConnectionCloseMessage>(root); break;
            case SocketObjectKind::ClientCloseMessage: result = ReadAs<ClientCloseMessage>(root); break;
            case SocketObjectKind::SocketConnectSuccess: result = ReadAs<SocketConnectSuccess>(root); break;
            case SocketObjectKind::PairingLinkMessage: result = ReadAs<PairingLinkMessage>(root); break;
            default: break;
        }
        if (!result) return service::Fail("cannot read " + std::string(kind.Name) + ": " + result.Error());
        return result;
    }
    return service::Fail("not a signalling message: unknown type \"" + std::string(typeValue.AsString()) + "\"");
}

// The generic lambda gives Write the message's own class as its static type, which the base
// reference alone cannot.
std::string WriteSocketMessage(const SocketMessage& message) {
    return WithClass(message, [](const auto& m) { return service::json::Write(m); });
}

std::string_view MessageClassName(SocketObjectKind kind) {
    for (const Kind& k : messageKinds)
        if (k.Value == kind) return k.Name;
    return {};
}

std::unique_ptr<SocketMessage> CloneMessage(const SocketMessage& message) {
    // The lambda names its return type because each class would otherwise yield a different
    // unique_ptr, and WithClass needs one common type.
    return WithClass(message, [](const auto& m) -> std::unique_ptr<SocketMessage> {
        // decay_t strips the const reference from the type of `m`, leaving the plain class whose
        // copy constructor make_unique calls.
        return std::make_unique<std::decay_t<decltype(m)>>(m);
    });
}

service::Result<std::vector<ClientInfo>> ParseClientList(std::string_view text) {
    return service::json::ParseInto<std::vector<ClientInfo>>(text);
}

std::string WriteClientList(const std::vector<ClientInfo>& clients) {
    // The bare array form: the list is an HTTP answer, not a message member.
    service::JsonWriter w;
    w.BeginArray();
    for (const ClientInfo& client : clients) service::json::WriteJson(w, client);
    w.EndArray();
    return w.Take();
}

// Works in two passes: the usual writer produces the typed text, then that text is parsed into a
// tree, stripped and printed again.
std::string WritePlain(const CameraConnectionCode& code) {
    service::JsonWriter w;
    w.BeginObject();
    w.PlainKey("ConnectionCode");
    w.String(code.ConnectionCode);
    w.PlainKey("ClientInfo");
    service::json::WriteJson(w, code.ClientInfo);
    w.EndObject();
    // The ordered tree keeps members as they were written, so "ConnectionCode" still comes before
    // "ClientInfo" after the round trip.
    auto tree = nlohmann::ordered_json::parse(w.Text());
    StripTypeNames(tree);
    return tree.dump();
}

// Both members are required, and a null counts as the wrong type for either. The code is returned
// only once everything has been read, so a caller gets a complete one or an error.
service::Result<CameraConnectionCode> ParseCameraConnectionCode(std::string_view text) {
    auto parsed = service::JsonDocument::Parse(text);
    if (!parsed) return service::Fail("cannot read the connection code: " + parsed.Error());
    const service::JsonValue root = parsed.Value().Root();
    if (!root.IsObject()) return service::Fail("cannot read the connection code: not an object");
    CameraConnectionCode code;
    service::JsonValue member;
    if (!root.FindMember("ConnectionCode", member) || !member.IsString())
        return service::Fail("cannot read the connection code: \"ConnectionCode\" must be a text");
    // Copies the characters, so the returned code does not depend on the parsed document, which
    // ends with this call.
    code.ConnectionCode.assign(member.AsString());
    if (!root.FindMember("ClientInfo", member) || !member.IsObject())
        return service::Fail("cannot read the connection code: \"ClientInfo\" must be an object");
    auto read = service::json::ReadJson(member, code.ClientInfo);
    if (!read) return service::Fail("cannot read the connection code: " + read.Error());
    return code;
}

}  // namespace remote
