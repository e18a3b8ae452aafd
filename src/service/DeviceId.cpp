/*
 * Keeps one UUID per data directory, returning the stored one when it is valid and a new one only
 * after it has been written.
 */
#include "service/DeviceId.h"

#include "engine/Log.h"
#include "service/AtomicFile.h"
#include "service/Uuid.h"

namespace service {

Result<std::string> DeviceId::LoadOrCreate(const DataDirectory& directory) {
    auto root = directory.Ensure();
    if (!root) return Fail(root.Error());
    const std::string path = directory.PathOf(FileName);
    if (auto kept = AtomicFile::Read(path); kept.Ok()) {
        // The file ends in a newline after the id; trimming makes later runs return the same text
        // as the first.
        std::string id = kept.Value();
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
        if (IsUuid(id)) return id;
        engine::Log::Warning("device id file " + path + " does not hold an id; making a new one");
    }
    const std::string id = NewUuid();
    auto written = AtomicFile::Write(path, id + "\n");
    if (!written) return Fail(written.Error());
    return id;
}

}  // namespace service
