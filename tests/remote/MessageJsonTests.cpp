// The JSON form of the signalling messages: what the app writes, and what it reads from the
// service, the pairing page and other app clients.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "remote/AnswerDescription.h"
#include "remote/ClientInfo.h"
#include "remote/IceCandidateNotification.h"
#include "remote/MessageJson.h"
#include "remote/OfferDescription.h"
#include "remote/PairingLinkMessage.h"
#include "remote/RequestRejectedMessage.h"
#include "remote/ServerRequestMessage.h"
#include "remote/ConnectionCloseMessage.h"
#include "remote/ClientCloseMessage.h"
#include "remote/SocketConnectSuccess.h"
#include "remote/TurnCredentialsMessage.h"

namespace remote {
namespace {

using nlohmann::ordered_json;

// The device that three of the tests below write out; they repeat its values as literals, so a
// change here must be made there too. ClientSecret and ReceiverClientId are left unset on purpose
// of the null checks, and the other members have values that survive a round trip visibly.
ClientInfo PracticePhone() {
    ClientInfo info;
    info.UserId = "user-1";
    info.SenderClientId = "device-1";
    // Text outside ASCII, so that the writer and the reader are both held to passing UTF-8 through
    // unchanged.
    info.DeviceName = "跳舞测试";
    info.ClientType = "Stepback";
    // The member's spelling is also that of the JSON key in the expected member lists and the
    // sample texts, so renaming the member must leave the key as it is.
    info.CleintRoleType = "Server";
    Camera camera;
    camera.Name = "Camera 0";
    // The second resolution has a refresh rate of 0, which must travel as the number 0 and not
    // turn into null or a missing member.
    camera.Resolutions = {{640, 480, 30}, {1280, 720, 0}};
    info.Cameras = {camera};
    return info;
}

// Member names in the order of the text. This works only because ordered_json keeps insertion
// order; the default json type sorts its keys, and the order checks would then prove nothing. Null
// or an empty object gives an empty list, while an array would make key() throw.
std::vector<std::string> Keys(const ordered_json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Parses a message and returns it as the expected class. A failure is recorded with EXPECT and a
// default T returned, because the ASSERT macros work only in functions that return void; the
// calling test therefore runs on, and may report further mismatches that stem from the first one.
template <class T>
T Reparse(const std::string& text) {
    auto parsed = ParseSocketObject(text);
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.Error());
    if (!parsed) return T{};
    // The cast succeeds only if the reader created a T from "$type", so each call also checks the
    // choice of class. The pointer refers into `parsed`, which is why the result is returned as a
    // copy.
    auto* message = dynamic_cast<T*>(parsed.Value().get());
    EXPECT_NE(message, nullptr) << text;
    return message ? *message : T{};
}

TEST(MessageJson, ClientInfoHasOneDeviceNameAndTypeNamesFirst) {
    const std::string text = WriteSocketMessage(PracticePhone());
    // One key per name: a second "DeviceName" would be kept apart by the raw text.
    EXPECT_EQ(text.find("\"DeviceName\""), text.rfind("\"DeviceName\"")) << text;
    // The search above has to use the raw text, since a parsed object holds one entry per key. A
    // missing "DeviceName" would pass that search, both results being npos; the member list below
    // catches it.
    const auto json = ordered_json::parse(text);
    // "DeviceName" stands among the first members here, whereas the other messages write it
    // between "UserId" and "SenderClientId". That is why this message has its own list and is no
    // row in the table of the member order test.
    EXPECT_EQ(Keys(json), (std::vector<std::string>{"$type", "DeviceName", "ClientType", "CleintRoleType", "Cameras",
                                                     "ClientSecret", "Type", "UserId", "SenderClientId",
                                                     "ReceiverClientId"}));
    // A member without a value is written as null and keeps its place; it is not left out.
    EXPECT_TRUE(json["ClientSecret"].is_null());
    EXPECT_EQ(json["$type"], "Stepback.Remote.ClientInfo, Stepback");
    EXPECT_EQ(json["DeviceName"], "跳舞测试");
    EXPECT_EQ(json["Type"], "ClientInfo");
    EXPECT_TRUE(json["ReceiverClientId"].is_null());
    const auto& cameras = json["Cameras"];
    // A typed list is an object with its own "$type" and the elements under "$values", at both
    // levels: the cameras and the resolutions inside each camera.
    EXPECT_EQ(Keys(cameras), (std::vector<std::string>{"$type", "$values"}));
    EXPECT_EQ(cameras["$type"], "Stepback.Remote.List[Stepback.Remote.Camera, Stepback], Stepback");
    const auto& camera = cameras["$values"][0];
    EXPECT_EQ(Keys(camera), (std::vector<std::string>{"$type", "Name", "Resolutions"}));
    EXPECT_EQ(camera["Resolutions"]["$type"],
              "Stepback.Remote.List[Stepback.Remote.ClientResolution, Stepback], Stepback");
    const auto& resolution = camera["Resolutions"]["$values"][1];
    EXPECT_EQ(Keys(resolution), (std::vector<std::string>{"$type", "Width", "Height", "RefreshRate"}));
    EXPECT_EQ(resolution["Width"], 1280);
    EXPECT_EQ(resolution["RefreshRate"], 0);

    const ClientInfo back = Reparse<ClientInfo>(text);
    EXPECT_EQ(back.DeviceName, "跳舞测试");
    EXPECT_EQ(back.CleintRoleType, "Server");
    ASSERT_EQ(back.Cameras.size(), 1u);
    EXPECT_EQ(back.Cameras[0].Resolutions, (std::vector<ClientResolution>{{640, 480, 30}, {1280, 720, 0}}));
}

// Takes the wrapped text apart by hand and expects the same cameras from both forms. The message
// and its elements keep their "$type"; only the list wrappers disappear.
TEST(MessageJson, PlainArraysReadLikeWrappedLists) {
    const std::string wrapped = WriteSocketMessage(PracticePhone());
    auto json = ordered_json::parse(wrapped);
    auto cameras = json["Cameras"]["$values"];
    // The inner lists are unwrapped in the copied array first, and the outer wrapper is replaced
    // afterwards. Assigning a value a part of itself is fine here, as the right side is copied
    // before the old value goes.
    for (auto& camera : cameras) camera["Resolutions"] = camera["Resolutions"]["$values"];
    json["Cameras"] = cameras;
    const ClientInfo plain = Reparse<ClientInfo>(json.dump());
    const ClientInfo original = Reparse<ClientInfo>(wrapped);
    // Ends the test before the indexing below if no camera was read.
    ASSERT_EQ(plain.Cameras.size(), 1u);
    EXPECT_EQ(plain.Cameras[0].Name, original.Cameras[0].Name);
    EXPECT_EQ(plain.Cameras[0].Resolutions, original.Cameras[0].Resolutions);
}

// Holds each message to one layout: "$type", then its own members, then the five shared ones of
// `base`. A new member in a message must be added to its row at the position where it is written.
TEST(MessageJson, TypePresetsAndMemberOrderOfEveryMessage) {
    struct Case {
        std::string Text;
        std::vector<std::string> Keys;
        const char* Type;  // null: "Type" is JSON null
    };
    ServerRequestMessage request;
    request.CameraName = "Camera 1";
    request.Resolution = {1280, 720, 30};
    request.DeviceName = "Tarnhollow";
    OfferDescription offer;
    offer.Description = {platform::RTCSdpType::Offer, "v=0\r\n"};
    offer.ConnectionId = "c1";
    AnswerDescription answer;
    answer.Description = {platform::RTCSdpType::Answer, "v=0\r\n"};
    IceCandidateNotification candidate;
    candidate.IceCandidateInit = {"candidate:1 1 UDP 1 127.0.0.1 5000 typ host", "video0", 0};
    const std::vector<std::string> base = {"Type", "UserId", "DeviceName", "SenderClientId", "ReceiverClientId"};
    // Takes its list by value, so `base` stays unchanged between calls. For example,
    // with({"ConnectionId"}) gives "$type", "ConnectionId", "Type", "UserId", "DeviceName",
    // "SenderClientId", "ReceiverClientId".
    auto with = [&](std::vector<std::string> own) {
        own.insert(own.begin(), "$type");
        own.insert(own.end(), base.begin(), base.end());
        return own;
    };
    // The checks after the loop address rows 0 to 4 by index, so new rows belong at the end.
    const std::vector<Case> cases = {
        {WriteSocketMessage(request), with({"CameraName", "Resolution"}), "ServerRequestMessage"},
        {WriteSocketMessage(RequestRejectedMessage{}), with({}), nullptr},
        {WriteSocketMessage(offer), with({"Description", "ConnectionId", "System"}), "OfferDescription"},
        {WriteSocketMessage(answer), with({"Description", "ConnectionId", "PeerId"}), "AnswerDescription"},
        {WriteSocketMessage(candidate), with({"IceCandidateInit", "ConnectionId"}), "IceCandidateNotification"},
        {WriteSocketMessage(ConnectionCloseMessage{}), with({"ConnectionId"}), "ConnectionCloseMessage"},
        {WriteSocketMessage(ClientCloseMessage{}), with({}), "ClientCloseMessage"},
        {WriteSocketMessage(SocketConnectSuccess{}), with({}), "SocketConnectSuccess"},
        {WriteSocketMessage(PairingLinkMessage{}), with({"PairingSecret"}), "PairingLinkMessage"},
    };
    for (const Case& c : cases) {
        const auto json = ordered_json::parse(c.Text);
        EXPECT_EQ(Keys(json), c.Keys) << c.Text;
        if (c.Type) {
            EXPECT_EQ(json["Type"], c.Type);
            EXPECT_EQ(json["$type"], "Stepback.Remote." + std::string(c.Type) + ", Stepback");
        } else {
            // This message's "$type" is not compared here; the Reparse at the end of the test
            // covers it, since the cast needs the right class.
            EXPECT_TRUE(json["Type"].is_null()) << c.Text;
        }
    }
    const auto offerJson = ordered_json::parse(cases[2].Text);
    EXPECT_TRUE(offerJson["System"].is_null());
    EXPECT_EQ(Keys(offerJson["Description"]), (std::vector<std::string>{"$type", "type", "sdp"}));
    // The SDP type is written as a number, not as a word: 0 for an offer and, in the next check, 2
    // for an answer.
    EXPECT_EQ(offerJson["Description"]["type"], 0);
    EXPECT_EQ(ordered_json::parse(cases[3].Text)["Description"]["type"], 2);
    const auto candidateJson = ordered_json::parse(cases[4].Text)["IceCandidateInit"];
    EXPECT_EQ(Keys(candidateJson), (std::vector<std::string>{"$type", "candidate", "sdpMid", "sdpMLineIndex"}));
    // The candidate's type name has a different namespace and assembly part from the messages
    // around it, so it can't be built from the prefix used in the loop.
    EXPECT_EQ(candidateJson["$type"], "Stepback.WebRtc.RTCIceCandidateInit, Stepback.WebRtc");
    EXPECT_EQ(ordered_json::parse(cases[0].Text)["Resolution"]["Width"], 1280);
    // The round trip keeps every member.
    const auto again = Reparse<IceCandidateNotification>(cases[4].Text);
    EXPECT_EQ(again.IceCandidateInit.candidate, candidate.IceCandidateInit.candidate);
    EXPECT_EQ(again.IceCandidateInit.sdpMid, "video0");
    EXPECT_EQ(again.IceCandidateInit.sdpMLineIndex, 0);
    // An explicit null reads as no value, unlike an absent "Type", which leaves the preset of the
    // class in place.
    EXPECT_EQ(Reparse<RequestRejectedMessage>(cases[1].Text).Type, std::nullopt);
}

TEST(MessageJson, ReadsWhatOtherClientsSend) {
    // A browser page's offer: members in another order, nested objects without "$type", a
    // numeric SDP type, unknown members, no "Type".
    const std::string offer = R"({"$type":"Stepback.Remote.OfferDescription, Stepback","System":"ios",
        "SenderClientId":"phone","ReceiverClientId":"device-1","Extra":[1,2],
        "Description":{"sdp":"v=0\r\n","type":0},"ConnectionId":"c1"})";
    // The unknown "Extra" must be skipped without an error, and the description is read by the
    // member it sits in, as it has no "$type" of its own.
    const auto read = Reparse<OfferDescription>(offer);
    EXPECT_EQ(read.System, "ios");
    EXPECT_EQ(read.Description.type, platform::RTCSdpType::Offer);
    EXPECT_EQ(read.Description.sdp, "v=0\r\n");
    EXPECT_EQ(read.ConnectionId, "c1");
    EXPECT_EQ(read.Type, "OfferDescription");  // absent: the preset stays
    const auto answer = Reparse<AnswerDescription>(
        R"({"$type":"Stepback.Remote.AnswerDescription, Stepback","Description":{"type":2,"sdp":"x"},"PeerId":null})");
    EXPECT_EQ(answer.Description.type, platform::RTCSdpType::Answer);
    EXPECT_EQ(answer.PeerId, std::nullopt);
    // Null must stay distinct from a value here: 0 is a real sdpMLineIndex, as the round trip in
    // the test before shows, so a null read as 0 would point at a media line nobody named.
    const auto candidate = Reparse<IceCandidateNotification>(
        R"({"$type":"Stepback.Remote.IceCandidateNotification, Stepback","IceCandidateInit":{"candidate":"c","sdpMid":null,"sdpMLineIndex":null}})");
    EXPECT_EQ(candidate.IceCandidateInit.sdpMid, std::nullopt);
    EXPECT_EQ(candidate.IceCandidateInit.sdpMLineIndex, std::nullopt);
    // A registration from a client that knows no client secret reads as one without it.
    const auto older = Reparse<ClientInfo>(
        R"({"$type":"Stepback.Remote.ClientInfo, Stepback","SenderClientId":"phone","CleintRoleType":"Client"})");
    EXPECT_EQ(older.CleintRoleType, "Client");
    EXPECT_EQ(older.ClientSecret, std::nullopt);
    const auto newer = Reparse<ClientInfo>(
        R"({"$type":"Stepback.Remote.ClientInfo, Stepback","ClientSecret":"s-1","SenderClientId":"phone"})");
    EXPECT_EQ(newer.ClientSecret, "s-1");
}

// Separates an object without a type, which parses, from input that is an error. Each error must
// contain a fragment that tells the cause, so the wording around the fragment may change freely.
TEST(MessageJson, WhatIsNoMessage) {
    auto untyped = ParseSocketObject("{}");
    ASSERT_TRUE(untyped);
    // Success alone doesn't mean a known message: a caller has to look at Kind() as well, because
    // an object without "$type" comes back as Untyped.
    EXPECT_EQ(untyped.Value()->Kind(), SocketObjectKind::Untyped);
    struct Bad {
        const char* Text;
        const char* Mentions;
    };
    for (const Bad& bad : std::vector<Bad>{
             {"not json", "not a signalling message"},
             {"[1]", "not an object"},
             {R"({"$type":"Stepback.Remote.Nothing, Stepback"})", "unknown type"},
             {R"({"$type":"Other.OfferDescription, Other"})", "unknown type"},
             {R"({"$type":7})", "not a text"},
             {R"({"$type":"Stepback.Remote.OfferDescription, Stepback","Description":{"type":9,"sdp":""}})", "SDP type"},
             {R"({"$type":"Stepback.Remote.ClientInfo, Stepback","Cameras":{"$type":"x"}})", "$values"},
             {R"({"$type":"Stepback.Remote.ServerRequestMessage, Stepback","Resolution":{"Width":"wide"}})", "Width"},
         }) {
        auto parsed = ParseSocketObject(bad.Text);
        // Error() is read only once the parse is known to have failed. A row that parses after all
        // ends the whole test, so the rows after it are not tried.
        ASSERT_FALSE(parsed) << bad.Text;
        EXPECT_NE(parsed.Error().find(bad.Mentions), std::string::npos) << parsed.Error();
    }
}

// Covers the two forms outside single messages: the list of clients, and the connection code,
// which is written without type names.
TEST(MessageJson, ClientListAndConnectionCode) {
    // The service's list, with and without type names.
    const std::string list = WriteClientList({PracticePhone()});
    auto read = ParseClientList(list);
    ASSERT_TRUE(read) << read.Error();
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].SenderClientId, "device-1");
    // Neither the entries nor the nested cameras carry "$type" here; the place of each object in
    // the list decides what it is read as.
    auto plain = ParseClientList(R"([{"SenderClientId":"cam","DeviceName":"phone","CleintRoleType":"Client",
        "Cameras":[{"Name":"Camera 1","Resolutions":[{"Width":640,"Height":480,"RefreshRate":0}]}]}])");
    ASSERT_TRUE(plain) << plain.Error();
    EXPECT_EQ((*plain)[0].Cameras[0].Resolutions[0].Height, 480);
    // The list's type name is arbitrary in this text, so the elements under "$values" must be
    // found without relying on that name.
    auto wrapped = ParseClientList(R"({"$type":"x","$values":[{"SenderClientId":"cam"}]})");
    ASSERT_TRUE(wrapped) << wrapped.Error();
    EXPECT_EQ((*wrapped)[0].SenderClientId, "cam");

    CameraConnectionCode code{"123456", PracticePhone()};
    // WritePlain has to drop the type names and list wrappers at every depth, which the search
    // over the whole text checks; "Cameras" and "Resolutions" can then be indexed directly, as
    // done below.
    const std::string text = WritePlain(code);
    EXPECT_EQ(text.find("$type"), std::string::npos) << text;
    EXPECT_EQ(text.find("$values"), std::string::npos) << text;
    const auto json = ordered_json::parse(text);
    EXPECT_EQ(Keys(json), (std::vector<std::string>{"ConnectionCode", "ClientInfo"}));
    EXPECT_EQ(json["ClientInfo"]["Cameras"][0]["Resolutions"][0]["Width"], 640);
    auto back = ParseCameraConnectionCode(text);
    ASSERT_TRUE(back) << back.Error();
    EXPECT_EQ(back->ConnectionCode, "123456");
    EXPECT_EQ(back->ClientInfo.Cameras[0].Name, "Camera 0");
    // The text form is width*height-refresh rate.
    EXPECT_EQ(ClientResolution({1280, 720, 30}).ToString(), "1280*720-30");
}

// The service's relay credentials as the pairing page reads them: the addresses a plain array,
// the lifetime a number; an empty one (no relay) keeps its nulls.
TEST(MessageJson, TurnCredentialsTravelWithTheirAddressesAndLifetime) {
    // UserId, DeviceName and SenderClientId stay unset, while ReceiverClientId is set to check
    // that a shared member makes the round trip along with the message's own.
    TurnCredentialsMessage message;
    message.ReceiverClientId = "phone-1";
    message.Uris = {"turn:10.0.0.1:3478", "turn:10.0.0.1:3478?transport=tcp"};
    message.Username = "1800003600:phone-1";
    message.Credential = "c2KpkdH9ESuyoQ==";
    message.Ttl = 3600;
    const std::string text = WriteSocketMessage(message);
    const auto json = ordered_json::parse(text);
    EXPECT_EQ(Keys(json), (std::vector<std::string>{"$type", "Uris", "Username", "Credential", "Ttl", "Type", "UserId",
                                                     "DeviceName", "SenderClientId", "ReceiverClientId"}));
    EXPECT_EQ(json["$type"], "Stepback.Remote.TurnCredentialsMessage, Stepback");
    EXPECT_EQ(json["Type"], "TurnCredentialsMessage");
    // Unlike the camera lists, the addresses have no "$type" and "$values" around them. The check
    // is an ASSERT because the next line indexes the array by number.
    ASSERT_TRUE(json["Uris"].is_array()) << text;
    EXPECT_EQ(json["Uris"][1], "turn:10.0.0.1:3478?transport=tcp");
    EXPECT_EQ(json["Ttl"], 3600);
    const auto back = Reparse<TurnCredentialsMessage>(text);
    EXPECT_EQ(back.Uris, message.Uris);
    EXPECT_EQ(back.Username, message.Username);
    EXPECT_EQ(back.Credential, message.Credential);
    EXPECT_EQ(back.Ttl, 3600);
    EXPECT_EQ(back.ReceiverClientId, "phone-1");

    // With nothing set, the addresses are an empty array and the lifetime is 0, not null; only the
    // two texts become null. A reader can therefore loop over "Uris" without a null check.
    const auto none = ordered_json::parse(WriteSocketMessage(TurnCredentialsMessage{}));
    EXPECT_TRUE(none["Uris"].is_array() && none["Uris"].empty());
    EXPECT_TRUE(none["Username"].is_null());
    EXPECT_TRUE(none["Credential"].is_null());
    EXPECT_EQ(none["Ttl"], 0);
    // Addresses that are no texts are an error that names the member.
    auto wrong = ParseSocketObject(R"({"$type":"Stepback.Remote.TurnCredentialsMessage, Stepback","Uris":[3]})");
    // One element of the wrong kind fails the whole message; the 3 is neither skipped nor
    // converted to text.
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.Error().find("Uris"), std::string::npos) << wrong.Error();
}

}  // namespace
}  // namespace remote
