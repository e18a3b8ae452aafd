#pragma once
// Sits on the remote-camera panel's selection page and tells its RTCSelectController when the page,
// and with it the pairing QR code, comes into view and when it goes out of it (hidden, its screen
// closed), so that a pairing link is good only while someone can see it.

#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"

namespace remote {

class RTCSelectController;

class PairingCodeWatcher : public engine::Behaviour {
public:
    engine::Weak<RTCSelectController> Panel;

    void OnEnable() override;
    void OnDisable() override;
    std::string TypeName() const override { return "PairingCodeWatcher"; }
};

}  // namespace remote
