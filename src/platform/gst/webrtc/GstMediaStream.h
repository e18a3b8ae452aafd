#pragma once
// A received media stream: the tracks one remote stream id brought. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/WebRtc.h"

namespace platform {

class GstMediaStream final : public MediaStream {
public:
    explicit GstMediaStream(std::string id) : _id(std::move(id)) {}
    const std::string& Id() const override { return _id; }
    std::vector<std::shared_ptr<MediaStreamTrack>> GetTracks() const override { return _tracks; }
    void Add(std::shared_ptr<MediaStreamTrack> track) { _tracks.push_back(std::move(track)); }
    // Every track leaves the stream (OnRemoveTrack for each); used when the connection closes.
    void RemoveAll() {
        auto tracks = std::move(_tracks);
        _tracks.clear();
        for (auto& track : tracks)
            if (OnRemoveTrack) OnRemoveTrack(track);
    }
    void Dispose() override {
        for (auto& track : _tracks) track->Dispose();
    }

private:
    std::string _id;
    std::vector<std::shared_ptr<MediaStreamTrack>> _tracks;
};

}  // namespace platform
