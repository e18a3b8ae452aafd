#pragma once
// Signalling messages to and from their JSON text: one message is one JSON object whose root
// "$type" alone decides the class. Writing puts "$type" first in every object and wraps lists.
//
//   auto parsed = remote::ParseSocketObject(text);   // Result<std::unique_ptr<SocketObject>>
//   std::string json = remote::WriteSocketMessage(offer);

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "remote/CameraConnectionCode.h"
#include "remote/ClientInfo.h"
#include "remote/SocketMessage.h"
#include "service/Result.h"

namespace remote {

// A message (its class from the root "$type"), or an UntypedObject for a root object without
// "$type". Fails for text that is not JSON, a root that is not an object, a "$type" that names no
// message class, or a member of the wrong JSON type; the message says which.
service::Result<std::unique_ptr<SocketObject>> ParseSocketObject(std::string_view text);
// Only the message classes: "$type" first, members in wire order, nulls as null.
std::string WriteSocketMessage(const SocketMessage& message);
// The short class name of a message kind ("OfferDescription"); "" for the non-message kinds.
std::string_view MessageClassName(SocketObjectKind kind);
// A copy of a message, for relaying or sending one back.
std::unique_ptr<SocketMessage> CloneMessage(const SocketMessage& message);

// The service's client list: a JSON array (or a "$values" wrapper) of ClientInfo records, with or
// without "$type" members.
service::Result<std::vector<ClientInfo>> ParseClientList(std::string_view text);
std::string WriteClientList(const std::vector<ClientInfo>& clients);

// Plain JSON without any "$type" members or list wrappers: {"ConnectionCode":..,"ClientInfo":{..}}.
std::string WritePlain(const CameraConnectionCode& code);
service::Result<CameraConnectionCode> ParseCameraConnectionCode(std::string_view text);

}  // namespace remote
