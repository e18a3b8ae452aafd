#pragma once
// The QR-code pictures already made, by their request (data, error level, margin, size), shared by
// every worker of one service: the app asks for the same pairing code again and again, and each
// picture costs milliseconds of a worker. Holds at most `capacity` pictures and drops the least
// recently used first.
//
//   QrCodeCache cache(64);
//   auto picture = cache.Get(request);   // encodes on a miss, else the kept picture

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/media/QrCodeImage.h"
#include "service/Result.h"

namespace server {

struct QrPicture {
    std::shared_ptr<const std::vector<uint8_t>> Jpeg;
    // True when the picture came from the cache rather than a new encoding.
    bool FromCache = false;
};

class QrCodeCache {
public:
    static constexpr size_t DefaultCapacity = 64;

    explicit QrCodeCache(size_t capacity = DefaultCapacity);

    // The picture for `request`, made with QrCodeImage::MakeJpeg when not kept. Refused requests
    // are not kept. Any thread.
    service::Result<QrPicture> Get(const QrRequest& request);

    // How many pictures were encoded since the start, and how many are kept now.
    uint64_t Encoded() const;
    size_t Size() const;

private:
    struct Entry {
        std::string Key;
        std::shared_ptr<const std::vector<uint8_t>> Jpeg;
    };

    static std::string KeyOf(const QrRequest& request);

    const size_t _capacity;
    mutable std::mutex _mutex;
    // Most recently used first.
    std::list<Entry> _order;
    std::unordered_map<std::string, std::list<Entry>::iterator> _byKey;
    uint64_t _encoded = 0;
};

}  // namespace server
