#pragma once
// The state a GStreamer delay stream shares between the main thread, its own threads, its
// pipelines' streaming threads and the replays opened on it (GstDelayCodec, GstDelayReplay):
// the pictures waiting for coding, the encoded access units kept, the decoded pictures waiting to
// be taken and the measures of the coder's load. Internal to platform/gst.

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/camera/DelayCodec.h"

namespace platform::delaycoding {

// One encoded access unit kept by the stream, with the capture time of its picture and its
// number in the stream (the first access unit is 0).
struct StoredPacket {
    GstBuffer* buffer;  // owned by the kept list: one encoded access unit
    std::size_t size;
    double time;
    bool key;
    std::uint64_t number;
};

// A camera picture waiting for its conversion to the encoder's YUV, with its presentation time.
struct PictureToConvert {
    std::shared_ptr<const std::vector<std::uint8_t>> rgba;
    GstClockTime pts;
};

// The pixel arrays of decoded pictures, used again once the delay buffer lets go of a picture: a
// new array for each 1920x1080 picture cost a page fault for every 4 KiB of it and a clearing
// pass, nearly as much as converting it. Shared by the decoder's streaming thread, which takes
// arrays, and whichever thread drops the last reference to a picture, which gives one back; a
// picture that outlives its stream frees its array.
struct PicturePool {
    std::mutex lock;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> free;
    // More than the lookahead, the shown picture and the one being decoded never wait at once.
    static constexpr std::size_t MaxKept = 12;

    static std::shared_ptr<std::vector<std::uint8_t>> Take(const std::shared_ptr<PicturePool>& pool, std::size_t size) {
        std::unique_ptr<std::vector<std::uint8_t>> pixels;
        {
            std::lock_guard guard(pool->lock);
            while (!pool->free.empty() && !pixels) {
                pixels = std::move(pool->free.back());
                pool->free.pop_back();
                if (pixels->size() != size) pixels.reset();
            }
        }
        if (!pixels) pixels = std::make_unique<std::vector<std::uint8_t>>(size);
        // The picture owns the array until its last reference goes; then the array goes back to
        // the pool, if the pool is still there and not full.
        return std::shared_ptr<std::vector<std::uint8_t>>(pixels.release(), [weak = std::weak_ptr<PicturePool>(pool)](std::vector<std::uint8_t>* array) {
            std::unique_ptr<std::vector<std::uint8_t>> owned(array);
            if (auto alive = weak.lock()) {
                std::lock_guard guard(alive->lock);
                if (alive->free.size() < MaxKept) alive->free.push_back(std::move(owned));
            }
        });
    }
};

// State shared by the main thread, the feeder thread and the two pipelines' streaming threads.
// Every member below `lock` is guarded by it.
struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<PictureToConvert> toConvert;  // pushed, not yet converted for the encoder
    int converting = 0;                     // taken by the converter thread, not yet in the encoder
    std::condition_variable pictureWaiting; // a picture was added to toConvert, or the stream stops
    // Encoded access units, oldest first: those not yet given to the decoder (from number
    // `nextFeed` on) and, before them, those kept for replay (keepSeconds). The oldest kept one
    // is a key picture once the first stretch has been trimmed.
    std::deque<StoredPacket> packets;
    std::uint64_t nextFeed = 0;              // number of the next access unit for the decoder
    std::uint64_t nextNumber = 0;            // number of the next access unit out of the encoder
    std::deque<std::uint64_t> keys;          // numbers of the kept key pictures, oldest first
    double keepSeconds = 0;
    std::deque<DelayedPicture> decoded;     // decoded, not yet taken
    std::size_t storedBytes = 0;
    std::uint64_t pushed = 0;                // pictures handed to the encoder and not dropped
    std::uint64_t lost = 0;                  // pictures accepted that the converter could not pass on
    std::uint64_t encoded = 0;               // access units out of the encoder
    std::uint64_t encodedBytes = 0;
    int inDecoder = 0;                      // access units given to the decoder, not yet decoded
    double newestDecoded = -1e300;
    bool stopping = false;
    double timeBase = 0;                    // capture time of the first picture pushed (presentation time 0)
    bool hasTimeBase = false;
    // The encoder shifts presentation times (x264enc adds 1000 hours to keep decoding times
    // positive); the first access unit, which is the first picture, tells by how much.
    GstClockTime ptsShift = 0;
    bool hasPtsShift = false;
    int width = 0;
    int height = 0;
    bool fullChroma = false;                // the decoded pictures are 4:4:4 (else 4:2:0)
    std::shared_ptr<PicturePool> pool = std::make_shared<PicturePool>();
    // Key pictures: the capture offset of the last one and the longest distance seen.
    double lastKey = -1;
    double longestKeyInterval = 0;
    // When each picture in the encoder was pushed (presentation time, steady clock), and how long
    // the encoder has lately taken per picture, smoothed; the measure of whether it keeps up.
    std::deque<std::pair<GstClockTime, std::chrono::steady_clock::time_point>> inEncoder;
    double encodeSeconds = 0;

    // The kept packets outlive the stream while a replay still reads them.
    ~Shared() {
        for (auto& packet : packets) gst_buffer_unref(packet.buffer);
    }

    // With the lock held: the capture time of an access unit's presentation time.
    double CaptureTime(GstClockTime pts) const {
        return timeBase + (pts >= ptsShift ? static_cast<double>(pts - ptsShift) / GST_SECOND
                                           : -static_cast<double>(ptsShift - pts) / GST_SECOND);
    }
    // With the lock held: the kept packet of a number, or null when it is no longer (or not yet) kept.
    const StoredPacket* Find(std::uint64_t number) const {
        if (packets.empty() || number < packets.front().number || number > packets.back().number) return nullptr;
        return &packets[number - packets.front().number];
    }
    // With the lock held: drops what is neither waiting for the decoder nor within keepSeconds of
    // the newest picture, a whole stretch from one key picture to the next at a time.
    void Trim();
};

// The decoded YUV picture in `sample` converted to RGBA in an array from the pool; null when the
// sample is not a picture of the stream's size and format. Runs on whichever thread decoded it.
std::shared_ptr<const std::vector<std::uint8_t>> ToRgba(Shared& shared, GstSample* sample);

}  // namespace platform::delaycoding
