/*
 * Maps each signalling record to JSON through one RecordTraits specialisation, whose Fields
 * template passes a visitor pairs of key and member; the visitor decides what happens to them.
 * Fields first offers "$type", then hands over to OwnFields, which lists the record's members and
 * usually ends in the shared Base list. The two platform structs have no such base, so their
 * Fields name everything directly. Lists of records take a separate path through TypedListCodec,
 * which wraps the array and gives each element to its own Codec.
 */
#pragma once
// The JSON member lists of the signalling records, for the service's JSON machinery: "$type"
// first, then the class's own members in order, then the base members (Type, UserId, DeviceName,
// SenderClientId, ReceiverClientId; ClientInfo writes DeviceName once, among its own). Lists are
// written as {"$type": list type, "$values": [...]} and read from that or from a plain array.
// The session description's "type" is a number.

#include <string>
#include <vector>

#include "platform/WebRtc.h"
#include "remote/AnswerDescription.h"
#include "remote/ClientCloseMessage.h"
#include "remote/ClientInfo.h"
#include "remote/ConnectionCloseMessage.h"
#include "remote/IceCandidateNotification.h"
#include "remote/OfferDescription.h"
#include "remote/PairingLinkMessage.h"
#include "remote/RequestRejectedMessage.h"
#include "remote/ServerRequestMessage.h"
#include "remote/SocketConnectSuccess.h"
#include "remote/TurnCredentialsMessage.h"
#include "remote/TypeNames.h"
#include "service/JsonCodec.h"

namespace service {

namespace remote_fields {

template <class V>
void TypeName(V& v, std::string_view qualified) {
    // The name goes in as a callable, so the string is built only if the visitor asks for it. The
    // lambda holds just a view: the text behind `qualified` must outlive the call, which the macro
    // ensures with a static string.
    v.WriteOnly("$type", [qualified] { return std::string(qualified); });
}

// The order of the calls is the order of the keys. `withDeviceName` is false for a record that
// lists DeviceName itself, since the key would otherwise be visited twice.
template <class V, class R>
void Base(V& v, R& r, bool withDeviceName) {
    v("Type", r.Type);
    v("UserId", r.UserId);
    if (withDeviceName) v("DeviceName", r.DeviceName);
    v("SenderClientId", r.SenderClientId);
    v("ReceiverClientId", r.ReceiverClientId);
}

}  // namespace remote_fields

// The class name, taken as text by #T, becomes both Name and the input of the "$type" value, so
// renaming a record class changes the JSON. OwnFields is only declared here: a new record needs a
// line in the list below and its own OwnFields definition, or the program fails to link once the
// record is used.
#define STEPBACK_REMOTE_RECORD(T)                                                              \
    template <>                                                                                \
    struct RecordTraits<remote::T> {                                                           \
        static constexpr std::string_view Name = #T;                                           \
        template <class V, class R>                                                            \
        static void Fields(V& v, R& r) {                                                       \
            static const std::string qualified = remote::type_names::Qualified(#T);           \
            remote_fields::TypeName(v, qualified);                                             \
            OwnFields(v, r);                                                                   \
        }                                                                                      \
        template <class V, class R>                                                            \
        static void OwnFields(V& v, R& r);                                                     \
    };

// These lines have to come before the OwnFields definitions, which define members of the
// specialisations made here.
STEPBACK_REMOTE_RECORD(ClientResolution)
STEPBACK_REMOTE_RECORD(Camera)
STEPBACK_REMOTE_RECORD(ClientInfo)
STEPBACK_REMOTE_RECORD(ServerRequestMessage)
STEPBACK_REMOTE_RECORD(RequestRejectedMessage)
STEPBACK_REMOTE_RECORD(OfferDescription)
STEPBACK_REMOTE_RECORD(AnswerDescription)
STEPBACK_REMOTE_RECORD(IceCandidateNotification)
STEPBACK_REMOTE_RECORD(TurnCredentialsMessage)
STEPBACK_REMOTE_RECORD(ConnectionCloseMessage)
STEPBACK_REMOTE_RECORD(ClientCloseMessage)
STEPBACK_REMOTE_RECORD(SocketConnectSuccess)
STEPBACK_REMOTE_RECORD(PairingLinkMessage)
#undef STEPBACK_REMOTE_RECORD

template <class V, class R>
void RecordTraits<remote::ClientResolution>::OwnFields(V& v, R& r) {
    v("Width", r.Width);
    v("Height", r.Height);
    v("RefreshRate", r.RefreshRate);
}
template <class V, class R>
void RecordTraits<remote::Camera>::OwnFields(V& v, R& r) {
    v("Name", r.Name);
    v("Resolutions", r.Resolutions);
}
template <class V, class R>
void RecordTraits<remote::ClientInfo>::OwnFields(V& v, R& r) {
    v("DeviceName", r.DeviceName);
    v("ClientType", r.ClientType);
    v("CleintRoleType", r.CleintRoleType);
    v("Cameras", r.Cameras);
    // JSON made from a ClientInfo contains the secret as a normal member, so that text must stay
    // out of logs just as the value does.
    v("ClientSecret", r.ClientSecret);
    remote_fields::Base(v, r, false);
}
template <class V, class R>
void RecordTraits<remote::ServerRequestMessage>::OwnFields(V& v, R& r) {
    v("CameraName", r.CameraName);
    v("Resolution", r.Resolution);
    remote_fields::Base(v, r, true);
}
template <class V, class R>
void RecordTraits<remote::RequestRejectedMessage>::OwnFields(V& v, R& r) {
    remote_fields::Base(v, r, true);
}
template <class V, class R>
void RecordTraits<remote::OfferDescription>::OwnFields(V& v, R& r) {
    v("Description", r.Description);
    v("ConnectionId", r.ConnectionId);
    v("System", r.System);
    remote_fields::Base(v, r, true);
}
template <class V, class R>
void RecordTraits<remote::AnswerDescription>::OwnFields(V& v, R& r) {
    v("Description", r.Description);
    v("ConnectionId", r.ConnectionId);
    v("PeerId", r.PeerId);
    remote_fields::Base(v, r, true);
}
template <class V, class R>
void RecordTraits<remote::IceCandidateNotification>::OwnFields(V& v, R& r) {
    // Only the init struct is listed; Candidate() is computed from it, so the receiver can rebuild
    // the candidate without a further key.
    v("IceCandidateInit", r.IceCandidateInit);
    v("ConnectionId", r.ConnectionId);
    remote_fields::Base(v, r, true);
}
template <class V, class R>
void RecordTraits<remote::TurnCredentialsMessage>::OwnFields(V& v, R& r) {
    v("Uris", r.Uris);
    v("Username", r.Username);
    v("Credential", r.Credential);
    v("Ttl", r.Ttl);
    remote_fields::Base(v, r, true);
}
template <class V, class R>
void RecordTraits<remote::ConnectionCloseMessage>::OwnFields(V& v, R& r) {
    v("ConnectionId", r.ConnectionId);
    remote_fields::Base(v, r, true);
}
// Has the same keys as RequestRejectedMessage and SocketConnectSuccess, so only values such as
// "$type" tell the three apart.
template <class V, class R>
void RecordTraits<remote::ClientCloseMessage>::OwnFields(V& v, R& r) {
    remote_fields::Base(v, r, true);
}
template <class V, class R>
void RecordTraits<remote::SocketConnectSuccess>::OwnFields(V& v, R& r) {
    remote_fields::Base(v, r, true);
}
template <class V, class R>
void RecordTraits<remote::PairingLinkMessage>::OwnFields(V& v, R& r) {
    // An empty PairingSecret has a meaning of its own, withdrawing the link on offer, and must not
    // be treated as a missing member.
    v("PairingSecret", r.PairingSecret);
    remote_fields::Base(v, r, true);
}

// Written by hand because the macro covers only types in namespace remote, and this one has no
// Base members.
template <>
struct RecordTraits<platform::RTCSessionDescription> {
    static constexpr std::string_view Name = "RTCSessionDescription";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        remote_fields::TypeName(v, remote::type_names::SessionDescription);
        v("type", r.type);
        v("sdp", r.sdp);
    }
};

template <>
struct RecordTraits<platform::RTCIceCandidateInit> {
    static constexpr std::string_view Name = "RTCIceCandidateInit";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        remote_fields::TypeName(v, remote::type_names::IceCandidateInit);
        v("candidate", r.candidate);
        v("sdpMid", r.sdpMid);
        v("sdpMLineIndex", r.sdpMLineIndex);
    }
};

namespace json {

// The SDP type as a number; the W3C text form ("offer", "answer", ...) is read as well.
template <>
struct Codec<platform::RTCSdpType> {
    static std::string DisplayName() { return "SDP type"; }
    static Result<void> Read(const Json& value, platform::RTCSdpType& out, const PathNode* path);
    // The enumerator's numeric value is what goes out, so reordering RTCSdpType would change the
    // meaning of messages.
    static void Write(JsonWriter& w, platform::RTCSdpType value) { w.Int(static_cast<int32_t>(value)); }
};

// A list member: written with the "$type"/"$values" wrapper, read from the wrapper or a plain array
// (null reads as an empty list; a null element is refused).
template <class T>
struct TypedListCodec {
    static std::string DisplayName() { return "list of " + Codec<T>::DisplayName(); }
    // An object must have "$values", but its "$type" is not compared with T. A "$values" of null
    // passes and gives an empty list.
    static Result<void> Read(const Json& value, std::vector<T>& out, const PathNode* path) {
        if (value.IsObject()) {
            Json values;
            if (!value.FindMember("$values", values))
                return Fail("member " + PathText(path) + ": a list object without \"$values\"");
            // Extends the path so that an error inside the wrapper names "$values" too. The node
            // lives on the stack and points to its parent, so it is valid only during this call.
            PathNode node{path, "$values", -1};
            return ReadArray(values, out, &node);
        }
        return ReadArray(value, out, path);
    }
    static void Write(JsonWriter& w, const std::vector<T>& value) {
        // Built once per T. An empty vector still gets the full wrapper, with an empty array
        // inside.
        static const std::string listType = remote::type_names::ListOf(RecordTraits<T>::Name);
        w.BeginObject();
        w.PlainKey("$type");
        w.String(listType);
        w.PlainKey("$values");
        w.BeginArray();
        for (const T& item : value) Codec<T>::Write(w, item);
        w.EndArray();
        w.EndObject();
    }

private:
    // On failure `out` keeps the elements read so far: if the third of three is bad, it holds two.
    // Use it only after success.
    static Result<void> ReadArray(const Json& value, std::vector<T>& out, const PathNode* path) {
        out.clear();
        if (value.IsNull()) return {};
        if (!value.IsArray()) return WrongType(path, "a list", value);
        int64_t index = 0;
        for (const Json element : value) {
            PathNode node{path, {}, index++};
            // Checked before the element's codec runs, so the refusal does not depend on how that
            // codec treats null.
            if (element.IsNull()) return WrongType(&node, Codec<T>::DisplayName(), element);
            // A fresh item each time, so that nothing carries over from the previous element.
            T item{};
            auto r = Codec<T>::Read(element, item, &node);
            if (!r) return r;
            out.push_back(std::move(item));
        }
        return {};
    }
};

// Only the vectors named here get the wrapper from this header; another record type kept in a list
// needs its own line.
template <>
struct Codec<std::vector<remote::ClientResolution>> : TypedListCodec<remote::ClientResolution> {};
template <>
struct Codec<std::vector<remote::Camera>> : TypedListCodec<remote::Camera> {};
template <>
struct Codec<std::vector<remote::ClientInfo>> : TypedListCodec<remote::ClientInfo> {};

}  // namespace json
}  // namespace service
