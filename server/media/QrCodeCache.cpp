#include "server/media/QrCodeCache.h"

namespace server {

QrCodeCache::QrCodeCache(size_t capacity) : _capacity(capacity < 1 ? 1 : capacity) {}

std::string QrCodeCache::KeyOf(const QrRequest& request) {
    // The numbers first, then the data as it is: no separator can be confused with data bytes.
    return std::to_string(static_cast<int>(request.ErrorLevel)) + "/" + std::to_string(request.Margin) + "/" +
           std::to_string(request.Size) + "/" + request.Data;
}

service::Result<QrPicture> QrCodeCache::Get(const QrRequest& request) {
    const std::string key = KeyOf(request);
    {
        std::lock_guard lock(_mutex);
        if (auto it = _byKey.find(key); it != _byKey.end()) {
            _order.splice(_order.begin(), _order, it->second);
            return QrPicture{it->second->Jpeg, true};
        }
    }
    // Encoded outside the lock, so that other workers' hits do not wait for it; two workers that
    // miss the same key at once both encode, and the second keeps its own copy.
    auto jpeg = QrCodeImage::MakeJpeg(request);
    if (!jpeg.Ok()) return service::Fail(jpeg.Error());
    auto picture = std::make_shared<const std::vector<uint8_t>>(std::move(jpeg).Value());
    std::lock_guard lock(_mutex);
    ++_encoded;
    if (auto it = _byKey.find(key); it != _byKey.end()) {
        it->second->Jpeg = picture;
        _order.splice(_order.begin(), _order, it->second);
    } else {
        _order.push_front(Entry{key, picture});
        _byKey.emplace(key, _order.begin());
        while (_order.size() > _capacity) {
            _byKey.erase(_order.back().Key);
            _order.pop_back();
        }
    }
    return QrPicture{picture, false};
}

uint64_t QrCodeCache::Encoded() const {
    std::lock_guard lock(_mutex);
    return _encoded;
}

size_t QrCodeCache::Size() const {
    std::lock_guard lock(_mutex);
    return _order.size();
}

}  // namespace server
