/*
 * Keeps the app's records in memory and moves them to and from their JSON files. Configure has to
 * run first: whatever needs the settings or the data directory goes through RequireConfigured,
 * which aborts without them. GetUser and GetAppData read a file through ReadRecordFile and keep
 * what it yields; UpdateUser and UpdateAppData write the file first and replace the kept record
 * only when that worked. Settings, data directory and the list of tidied files share one
 * StoreSetup, while the records are static members of Store.
 */
#include "service/Store.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "service/AtomicFile.h"
#include "service/DeviceId.h"
#include "service/Json.h"
#include "service/UrlEncoding.h"
#include "service/Uuid.h"

namespace service {
namespace {

// AppSettings is empty until Configure fills it, and IsConfigured tests just that, so Data means
// something only once AppSettings is set.
struct StoreSetup {
    std::optional<Settings> AppSettings;
    service::DataDirectory Data;
    // Files whose leftovers of an interrupted write were already cleared in this run.
    std::vector<std::string> Tidied;
};

// The object is built on the first call, so it does not depend on the order in which source files
// initialise their statics.
StoreSetup& Setup() {
    static StoreSetup setup;
    return setup;
}

// Keeps an unreadable file for the user to inspect, under a name nothing else uses.
void MoveAside(const std::string& path, const std::string& parseError) {
    if (auto moved = AtomicFile::MoveAside(path); moved) {
        engine::Log::Error("cannot parse " + path + " (" + parseError + "); moved it aside to " + moved.Value() +
                           " and starting without it");
    } else {
        // The file stays in place here, so the next read of this record parses it again.
        engine::Log::Error("cannot parse " + path + " (" + parseError + ") and cannot move it aside (" +
                           moved.Error() + "); starting without it");
    }
}

// Null stands for an absent, an unreadable and an unparseable file alike. Only the unparseable one
// is moved aside; after a read error the file stays where it is and a later call can try again.
template <class T>
std::shared_ptr<T> ReadRecordFile(const std::string& path) {
    if (!AtomicFile::Exists(path)) return nullptr;
    auto text = AtomicFile::Read(path);
    if (!text) {
        engine::Log::Error(text.Error());
        return nullptr;
    }
    auto record = FromJson<T>(text.Value());
    if (!record) {
        MoveAside(path, record.Error());
        return nullptr;
    }
    return std::make_shared<T>(std::move(record).Value());
}

// Writes the record's file; a failure is logged here, once, and handed back with kind Io.
template <class T>
Result<void> WriteRecordFile(const std::string& path, const T& record, const char* what) {
    // The directory comes first because the steps below work on files inside it. Returning here
    // leaves the path out of Tidied, so the next attempt still clears leftovers.
    auto root = Store::Data().Ensure();
    if (!root) {
        const std::string message = std::string("cannot save ") + what + " to " + path + ": " + root.Error();
        engine::Log::Error(message);
        return Failure(engine::ErrorKind::Io, message);
    }
    auto& tidied = Setup().Tidied;
    if (std::find(tidied.begin(), tidied.end(), path) == tidied.end()) {
        if (const int removed = AtomicFile::RemoveLeftovers(path); removed > 0)
            engine::Log::Warning("removed " + std::to_string(removed) + " unfinished temporary file(s) of " + path);
        // Recorded even when nothing was removed, so the clearing runs once per path until
        // Configure empties the list.
        tidied.push_back(path);
    }
    auto written = AtomicFile::Write(path, ToJson(record));
    if (!written) {
        const std::string message = std::string("cannot save ") + what + ": " + written.Error();
        engine::Log::Error(message);
        return Failure(engine::ErrorKind::Io, message);
    }
    return {};
}

void RemoveFile(const std::string& path) {
    // A file that is already gone counts as deleted, so signing out a user who was never saved
    // logs nothing.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        engine::Log::Error("cannot delete " + path + ": " + std::strerror(errno));
}

}  // namespace

void Store::Configure(Settings settings) {
    StoreSetup& setup = Setup();
    // Has to stay ahead of the next line, which moves `settings` away; in the other order the
    // directory would be read from a moved-from object.
    setup.Data = service::DataDirectory(settings.DataDirectory());
    setup.AppSettings.emplace(std::move(settings));
    setup.Tidied.clear();
    // Dropping the kept records makes the next GetUser and GetAppData read from the directory just
    // set.
    _user.reset();
    _appData.reset();
    _onlineVideos.clear();
    _deviceId.clear();
    SelecetedVideo.reset();
    SelectedUser.reset();
    SelectedMessage.reset();
    MyVideoSelectTab = service::MyVideoSelectTab::MyLiked;
    RedirectFrom = service::RedirectFrom::Unknown;
    IsNeedRefershSelectVideoPage = false;
    SelectedPage = Pages::Mine;
    // Reads the stored settings, since the parameter has been moved from by now.
    DefaultVideo = std::make_shared<Video>(MakeDefaultVideo(*setup.AppSettings));
}

bool Store::IsConfigured() { return Setup().AppSettings.has_value(); }

// Using the Store before it knows its settings and data directory is a programming error; it
// stops the program with a message instead of guessing a directory (tests must never fall back
// to the real home).
static void RequireConfigured() {
    if (Store::IsConfigured()) return;
    engine::Log::Error("Store used before Store::Configure(settings): configure it at start-up");
    std::abort();
}

// The reference is to the live settings, so a change made through it shows in the next address
// built from them. Configure replaces the object, so fetch the reference anew after it.
Settings& Store::AppSettings() {
    RequireConfigured();
    return *Setup().AppSettings;
}

const service::DataDirectory& Store::Data() {
    RequireConfigured();
    return Setup().Data;
}

void Store::SetActualPort(std::string_view name, int port) {
    Settings& settings = AppSettings();
    // The old addresses must be derived before the port changes, or there would be nothing to
    // compare the current ones with.
    const Video before = MakeDefaultVideo(settings);
    settings.SetActualPort(name, port);
    const Video after = MakeDefaultVideo(settings);
    // Only addresses that still are the derived ones move; a music file put into Url stays.
    if (DefaultVideo) {
        // Url and ImageUrl are compared separately: with a music file in Url, the cover address
        // can still follow the new port.
        if (DefaultVideo->Url == before.Url) DefaultVideo->Url = after.Url;
        if (DefaultVideo->ImageUrl == before.ImageUrl) DefaultVideo->ImageUrl = after.ImageUrl;
    }
}

// Depends on nothing but `settings`, which lets SetActualPort call it before and after a change
// and compare. Id stays null, so SameId never matches this video with another.
Video Store::MakeDefaultVideo(const Settings& settings) {
    Video v;
    v.Title = "徒手燃脂Tabata";
    v.ShortDescription = "五分钟徒手训练";
    v.Difficulty = Difficulty::Advance;
    v.Description =
        "A fast, intense five-minute workout that raises your heart rate from the first round. "
        "It needs no equipment, just a little floor space. Push hard for twenty seconds, rest for "
        "ten, and repeat until the timer ends.";
    v.ImageUrl = settings.SampleCoverUrl();
    v.Url = settings.SampleVideoUrl();
    return v;
}

std::string Store::ApiServiceUrl() { return AppSettings().ApiOrigin() + "/Workout"; }

std::string Store::ServiceAddress() {
    const Settings& s = AppSettings();
    return s.ServiceHost() + ":" + std::to_string(s.SignalPort());
}

std::string Store::HttpServiceUrl() { return "https://" + ServiceAddress() + "/"; }

std::optional<std::string> Store::GetUserClientsUrl() {
    auto user = GetUser();
    // Checked before the address is built, because an empty id would leave an empty path segment
    // in "user//clients".
    if (!user || !user->Id || user->Id->empty()) return std::nullopt;
    // The id is one path segment: encoded so that an id holding "/", "?" or "#" cannot point the
    // request at another path. Ordinary ids (letters, digits, "-") are unchanged.
    return HttpServiceUrl() + "user/" + PercentEncode(*user->Id) + "/clients";
}

// An empty _deviceId means not loaded yet. After a failure the substitute id is kept as well, so
// the id stays the same for later callers and LoadOrCreate is not tried again until Configure
// clears it.
const std::string& Store::DeviceUniqueId() {
    if (!_deviceId.empty()) return _deviceId;
    auto id = DeviceId::LoadOrCreate(Data());
    if (id) {
        _deviceId = std::move(id).Value();
    } else {
        _deviceId = NewUuid();
        engine::Log::Error("cannot keep the device id (" + id.Error() + "); using a new one for this run");
    }
    return _deviceId;
}

std::string Store::UserDataPath() { return Data().PathOf("User.json"); }

std::string Store::AppDataPath() { return Data().PathOf("AppData.json"); }

// Only a record that was found is kept. While there is none, each call looks for the file again.
std::shared_ptr<User> Store::GetUser() {
    if (_user) return _user;
    _user = ReadRecordFile<User>(UserDataPath());
    return _user;
}

// The record is shared, not copied: edits to the object GetUser returned show in memory at once,
// but reach User.json only when a call like this writes them.
Result<void> Store::UpdateUser(std::shared_ptr<User> user) {
    ENGINE_ASSERT(user, "Store::UpdateUser(null): use DeleteUser to sign out");
    auto written = WriteRecordFile(UserDataPath(), *user, "the user");
    if (written) _user = std::move(user);
    return written;
}

void Store::DeleteUser() {
    RemoveFile(UserDataPath());
    _user.reset();
}

std::shared_ptr<AppData> Store::GetAppData() {
    if (_appData) return _appData;
    _appData = ReadRecordFile<AppData>(AppDataPath());
    if (_appData) return _appData;
    // Not stored in _appData, so edits to this default are lost unless the caller passes it to
    // UpdateAppData.
    return std::make_shared<AppData>();
}

Result<void> Store::UpdateAppData(std::shared_ptr<AppData> appData) {
    ENGINE_ASSERT(appData, "Store::UpdateAppData(null): use DeleteAppData to forget the app data");
    auto written = WriteRecordFile(AppDataPath(), *appData, "the app data");
    if (written) _appData = std::move(appData);
    return written;
}

void Store::DeleteAppData() {
    RemoveFile(AppDataPath());
    _appData.reset();
}

void Store::SetOnlineVideos(std::vector<Video> videos) { _onlineVideos = std::move(videos); }

// Returns a copy, so adding to or removing from the result changes neither the online list nor the
// user's own.
std::vector<Video> Store::GetVideos() {
    if (SelectedPage == Pages::Index) return _onlineVideos;
    if (auto user = GetUser()) return user->MyWorkoutList;
    return {};
}

std::shared_ptr<Video> Store::GetNextVideo() { return nullptr; }

std::shared_ptr<Video> Store::GetPrevVideo() { return nullptr; }

}  // namespace service
