// Two webrtcbin peers in one process on loopback: the sender's synthetic camera reaches the
// receiver's texture; descriptions and candidates are handed over directly.

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <thread>

#include "engine/Texture.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/webrtc/GstOutgoingVideoTrack.h"
#include "platform/gst/webrtc/GstWebRtc.h"

namespace platform {
namespace {

// Runs a sending and a receiving peer connection in one process, both driven by hand from the
// test's thread over a private main context. RunUntil is the motor: it dispatches what is pending,
// gives the backend one numbered update, tests a condition, and repeats until the condition holds
// or time runs out. The main path exchanges offer and answer first, then feeds the collected
// candidates across while it waits for a texture with a picture. The remaining tests look at the
// ends of life: freeing a track's elements, closing twice, and dropping a connection with an
// operation still open.
class WebRtcTest : public ::testing::Test {
protected:
    void SetUp() override {
        _context = g_main_context_new();
        auto webrtc = GstWebRtc::Create(_context);
        ASSERT_TRUE(webrtc) << webrtc.Error();
        _webrtc = std::move(webrtc).Value();
        _start = std::chrono::steady_clock::now();
    }
    // GstWebRtc goes first, so that whatever its destruction queues on the context still runs in
    // Pump. The context's reference is given up last.
    void TearDown() override {
        _webrtc.reset();
        Pump();
        g_main_context_unref(_context);
    }
    // Seconds since SetUp on a clock that wall-clock changes cannot move. It serves both as the
    // deadline in RunUntil and as the time handed to the updates.
    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count(); }
    // Never blocks: it dispatches what is ready and returns, so RunUntil keeps control of its
    // deadline.
    void Pump() {
        while (g_main_context_pending(_context)) g_main_context_iteration(_context, FALSE);
    }
    // One frame: the context's callbacks, then the per-frame update.
    bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
        const double end = Now() + seconds;
        // The condition is tested after the pump and the update, so at least one frame runs even
        // if it already held on entry. With the 5 ms sleep, the default 10 seconds allow at most
        // about 2000 frames.
        while (Now() < end) {
            Pump();
            _webrtc->UpdateOnce(++_frame, Now());
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static RTCConfiguration Loopback() {
        RTCConfiguration configuration;
        configuration.extraLocalAddresses = {"127.0.0.1"};
        return configuration;
    }

    GMainContext* _context = nullptr;
    std::unique_ptr<GstWebRtc> _webrtc;
    std::chrono::steady_clock::time_point _start;
    // Shared by RunUntil and the direct camera updates. Each use increments it first, so no two
    // updates get the same number.
    std::uint64_t _frame = 0;

    void ExpectVideoArrives(GstVideoCodec codec);
};

// Plays both ends of a call with the given codec. A failed ASSERT returns from this function only,
// which is enough because the tests that call it do nothing afterwards.
void WebRtcTest::ExpectVideoArrives(GstVideoCodec codec) {
    auto made = GstWebRtc::Create(_context, codec);
    ASSERT_TRUE(made) << made.Error();
    // Replaces the instance SetUp made with one for the requested codec, on the same context. Both
    // peers below come from it.
    _webrtc = std::move(made).Value();
    SyntheticCamera camera;
    auto opened = camera.Open(SyntheticCamera::DefaultName, 640, 480, 30);
    ASSERT_TRUE(opened) << opened.Error();
    auto sender = _webrtc->CreatePeerConnection(Loopback());
    auto receiver = _webrtc->CreatePeerConnection(Loopback());
    ASSERT_TRUE(sender && receiver);

    // Candidates can turn up while the descriptions are still being exchanged, so they are only
    // collected here and handed over once both sides have both descriptions.
    std::vector<RTCIceCandidate> toReceiver, toSender;
    sender->OnIceCandidate = [&](const RTCIceCandidate& c) { toReceiver.push_back(c); };
    receiver->OnIceCandidate = [&](const RTCIceCandidate& c) { toSender.push_back(c); };
    bool negotiationNeeded = false;
    sender->OnNegotiationNeeded = [&] { negotiationNeeded = true; };
    std::vector<RTCPeerConnectionState> receiverStates;
    receiver->OnConnectionStateChange = [&](RTCPeerConnectionState s) { receiverStates.push_back(s); };
    std::shared_ptr<engine::Texture> received;
    RTCTrackEvent trackEvent;
    // The texture callback is attached as soon as the track is announced. The ASSERT inside leaves
    // just this lambda; if it fails, no texture is ever stored and the wait for the picture times
    // out.
    receiver->OnTrack = [&](const RTCTrackEvent& e) {
        trackEvent = e;
        auto video = std::dynamic_pointer_cast<VideoStreamTrack>(e.Track);
        ASSERT_TRUE(video);
        video->OnVideoReceived = [&](const std::shared_ptr<engine::Texture>& t) { received = t; };
    };

    opened.Value()->Update(++_frame, Now());
    auto track = _webrtc->CreateVideoTrack(*opened.Value(), false);
    ASSERT_TRUE(track);
    sender->AddTrack(track);
    // The offer is made only after the connection has asked for negotiation, so that it includes
    // the track just added.
    ASSERT_TRUE(RunUntil([&] { return negotiationNeeded; }));

    auto offer = sender->CreateOffer();
    ASSERT_TRUE(RunUntil([&] { return offer->IsDone(); }));
    ASSERT_FALSE(offer->IsError()) << offer->Error();
    EXPECT_EQ(offer->Desc.type, RTCSdpType::Offer);
    // SDP names a codec together with its RTP clock rate, which is 90000 Hz for both of these
    // video codecs.
    EXPECT_NE(offer->Desc.sdp.find(codec == GstVideoCodec::Vp8 ? "VP8/90000" : "H264/90000"), std::string::npos);
    auto setLocal = sender->SetLocalDescription(offer->Desc);
    auto setRemote = receiver->SetRemoteDescription(offer->Desc);
    // The receiver can only answer an offer it has applied, so both operations must finish before
    // CreateAnswer.
    ASSERT_TRUE(RunUntil([&] { return setLocal->IsDone() && setRemote->IsDone(); }));
    ASSERT_FALSE(setRemote->IsError()) << setRemote->Error();
    auto answer = receiver->CreateAnswer();
    ASSERT_TRUE(RunUntil([&] { return answer->IsDone(); }));
    ASSERT_FALSE(answer->IsError()) << answer->Error();
    EXPECT_EQ(answer->Desc.type, RTCSdpType::Answer);
    auto answerLocal = receiver->SetLocalDescription(answer->Desc);
    auto answerRemote = sender->SetRemoteDescription(answer->Desc);
    ASSERT_TRUE(RunUntil([&] { return answerLocal->IsDone() && answerRemote->IsDone(); }));

    // These positions live outside the lambda, so each candidate is handed over once even though
    // the lambda runs every frame. If three were passed on and a fourth arrives, the next frame
    // adds only index 3.
    size_t sentToReceiver = 0, sentToSender = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (; sentToReceiver < toReceiver.size(); ++sentToReceiver) receiver->AddIceCandidate(toReceiver[sentToReceiver]);
            for (; sentToSender < toSender.size(); ++sentToSender) sender->AddIceCandidate(toSender[sentToSender]);
            return received && received->Width() > 0;
        },
        15))
        << "no picture arrived; candidates " << toReceiver.size() << "/" << toSender.size() << " track "
        << (trackEvent.Track != nullptr) << " states " << receiverStates.size()
        << (toReceiver.empty() ? std::string() : " first " + toReceiver[0].Candidate);
    EXPECT_EQ(received->Width(), 640);
    EXPECT_EQ(received->Height(), 480);
    ASSERT_FALSE(toReceiver.empty());
    EXPECT_TRUE(toReceiver[0].SdpMLineIndex.has_value());
    EXPECT_TRUE(toReceiver[0].SdpMid.has_value());
    ASSERT_EQ(trackEvent.Streams.size(), 1u);
    EXPECT_EQ(trackEvent.Track->Kind(), TrackKind::Video);
    // The whole history is searched, not just the last state, so passing through Connected at any
    // time is enough.
    EXPECT_NE(std::find(receiverStates.begin(), receiverStates.end(), RTCPeerConnectionState::Connected),
              receiverStates.end());
    // The picture keeps changing (the synthetic camera's pattern moves).
    const auto version = received->Version();
    // Asks for more than five further versions: from version 3 it takes at least 9, so one late
    // picture is not enough.
    EXPECT_TRUE(RunUntil([&] { return received->Version() > version + 5; }, 5));

    bool removed = false;
    trackEvent.Streams[0]->OnRemoveTrack = [&](const std::shared_ptr<MediaStreamTrack>&) { removed = true; };
    // The removal callback has to be in place before this call, and it is expected to have run by
    // the time Close returns, since nothing is pumped in between.
    receiver->Close();
    EXPECT_TRUE(removed);
    EXPECT_EQ(receiver->ConnectionState(), RTCPeerConnectionState::Closed);
    sender->Close();
    track->Dispose();
}

TEST_F(WebRtcTest, Vp8CameraReachesReceiverTexture) { ExpectVideoArrives(GstVideoCodec::Vp8); }

// What Safari sends; the receiver decodes it as well.
TEST_F(WebRtcTest, H264CameraReachesReceiverTexture) { ExpectVideoArrives(GstVideoCodec::H264); }

// A phone that comes and goes adds a track to a new connection each time: the track's elements
// must go with the connection and the track, or every visit leaks a capture branch.
TEST_F(WebRtcTest, AnOutgoingTracksElementsAreFreedWithItsConnection) {
    SyntheticCamera camera;
    auto opened = camera.Open(SyntheticCamera::DefaultName, 320, 240, 30);
    ASSERT_TRUE(opened) << opened.Error();
    auto sender = _webrtc->CreatePeerConnection(Loopback());
    ASSERT_TRUE(sender);
    bool negotiationNeeded = false;
    sender->OnNegotiationNeeded = [&] { negotiationNeeded = true; };
    opened.Value()->Update(++_frame, Now());
    auto track = _webrtc->CreateVideoTrack(*opened.Value(), false);
    ASSERT_TRUE(track);
    // A raw pointer that does not keep the track alive. It is used only to reach the bin, and must
    // not be touched after track.reset() below.
    auto* outgoing = dynamic_cast<GstOutgoingVideoTrack*>(track.get());
    ASSERT_TRUE(outgoing && outgoing->Bin());
    bool freed = false;
    // Called by GObject on whichever thread drops the last reference.
    g_object_weak_ref(G_OBJECT(outgoing->Bin()), [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; },
                      &freed);
    sender->AddTrack(track);
    ASSERT_TRUE(RunUntil([&] { return negotiationNeeded; }));
    sender->Close();
    track->Dispose();
    // The test's own references have to go too, or they alone would keep the elements alive. The
    // last release may happen later on another thread, hence the wait that follows.
    sender.reset();
    track.reset();
    EXPECT_TRUE(RunUntil([&] { return freed; }, 5)) << "the track's bin outlived its connection and its track";
}

TEST_F(WebRtcTest, ClosingBeforeAnyMediaAndBadInput) {
    auto pc = _webrtc->CreatePeerConnection(Loopback());
    ASSERT_TRUE(pc);
    // Text that does not parse must fail at once: the operation is finished and in error without
    // any pumping.
    auto bad = pc->SetRemoteDescription({RTCSdpType::Offer, "not sdp"});
    EXPECT_TRUE(bad->IsDone());
    EXPECT_TRUE(bad->IsError());
    // With neither a media id nor a line index, nothing ties this candidate to a media section.
    EXPECT_FALSE(pc->AddIceCandidate({"candidate:1 1 UDP 1 127.0.0.1 9 typ host", std::nullopt, std::nullopt}));
    auto offer = pc->CreateOffer();
    // The result of the wait is not used. What counts is that the operation finishes, whether or
    // not an offer without tracks succeeds.
    RunUntil([&] { return offer->IsDone(); }, 5);
    EXPECT_TRUE(offer->IsDone());
    pc->Close();
    // A second Close must be harmless.
    pc->Close();
    auto late = pc->CreateAnswer();
    EXPECT_TRUE(late->IsDone() && late->IsError());
    // A connection dropped right after it started, before any media.
    auto other = _webrtc->CreatePeerConnection(Loopback());
    auto op = other->CreateOffer();
    // The operation is held separately and outlives its connection. It must still finish, or
    // whoever waits on it would wait forever.
    other.reset();
    RunUntil([&] { return op->IsDone(); }, 5);
    EXPECT_TRUE(op->IsDone());
}

}  // namespace
}  // namespace platform
