#pragma once
// The one app-wide holder through which screens hand things on: the signed-in user and the local
// app data with their files User.json and AppData.json, the video, creator or message the next
// screen is to show, a few navigation flags, and the service addresses. Static members only, for
// the whole run, main thread only.
//
// Records are shared objects: after UpdateUser(u), GetUser() returns u itself. Files are written
// whole and atomically; a failed write keeps the file and the memory copy as they were, logs the
// failure and returns false. A file that cannot be parsed is moved aside as
// "<name>.corrupt-<UTC time>" and the Store carries on as if it were absent.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/AppData.h"
#include "service/Result.h"
#include "service/DataDirectory.h"
#include "service/Enums.h"
#include "service/Message.h"
#include "service/Settings.h"
#include "service/User.h"
#include "service/UserBasicInfo.h"
#include "service/Video.h"

namespace service {

class Store {
public:
    // Once at start, before any screen runs. Also resets every member to its start value.
    static void Configure(Settings settings);
    static bool IsConfigured();
    static Settings& AppSettings();
    static const service::DataDirectory& Data();
    // Records a port the local service really got and moves the addresses that use it.
    static void SetActualPort(std::string_view name, int port);

    // "https://" + service host (+ ":" + API port unless 443) + "/Workout"; no trailing "/".
    static std::string ApiServiceUrl();
    // Service host + ":" + signal port.
    static std::string ServiceAddress();
    // "https://" + ServiceAddress() + "/".
    static std::string HttpServiceUrl();
    // HttpServiceUrl() + "user/" + the signed-in user's Id (percent-encoded) + "/clients"; none
    // while signed out or when the user has no Id.
    static std::optional<std::string> GetUserClientsUrl();

    // This install's device id (DeviceId), read or made on first use and kept for the run. When
    // the data directory cannot be written, a random id for this run only (logged).
    static const std::string& DeviceUniqueId();

    static std::string UserDataPath();
    static std::string AppDataPath();

    // The signed-in user, read from User.json on first use; null when there is none.
    static std::shared_ptr<User> GetUser();
    // Writes `user` to User.json, then keeps it. When the file could not be written: a failure of
    // kind Io with the cause (already logged, once); the previous file and memory copy then stay.
    // A caller with nothing to add to the log line may ignore it: `(void)Store::UpdateUser(u);`.
    static Result<void> UpdateUser(std::shared_ptr<User> user);
    static void DeleteUser();

    // The app data, read from AppData.json on first use. Without the file every call returns a
    // fresh default record that is not kept until UpdateAppData, which fails as UpdateUser does.
    static std::shared_ptr<AppData> GetAppData();
    static Result<void> UpdateAppData(std::shared_ptr<AppData> appData);
    static void DeleteAppData();

    static void SetOnlineVideos(std::vector<Video> videos);
    // The online list on page Index; otherwise the signed-in user's MyWorkoutList, or empty.
    static std::vector<Video> GetVideos();
    // Reserved for stepping through GetVideos(); there is no stepping, so both are null.
    static std::shared_ptr<Video> GetNextVideo();
    static std::shared_ptr<Video> GetPrevVideo();

    // Screen-to-screen hand-over, in memory only, back to these values at every Configure.
    inline static std::shared_ptr<Video> SelecetedVideo;
    inline static std::shared_ptr<UserBasicInfo> SelectedUser;
    inline static std::shared_ptr<service::Message> SelectedMessage;
    inline static service::MyVideoSelectTab MyVideoSelectTab = service::MyVideoSelectTab::MyLiked;
    inline static service::RedirectFrom RedirectFrom = service::RedirectFrom::Unknown;
    inline static bool IsNeedRefershSelectVideoPage = false;
    inline static Pages SelectedPage = Pages::Mine;
    // The built-in sample video (its addresses come from the settings); the music picker writes
    // the chosen music file into its Url.
    inline static std::shared_ptr<Video> DefaultVideo;

    // The built-in sample video as Configure makes it.
    static Video MakeDefaultVideo(const Settings& settings);

private:
    inline static std::shared_ptr<User> _user;
    inline static std::shared_ptr<AppData> _appData;
    inline static std::vector<Video> _onlineVideos;
    inline static std::string _deviceId;
};

}  // namespace service
