#pragma once
// The user's lasting local choices and the music library, kept in AppData.json.

#include <vector>

#include "service/Enums.h"
#include "service/LocalMp3.h"

namespace service {

struct AppData {
    service::RecordType RecordType = service::RecordType::Screen;
    service::PlayModel PlayModel = service::PlayModel::Loop;
    std::vector<service::LocalMp3> LocalMp3;
    bool NeedShowSplashPage = true;
    bool NeedShowTip = true;
    bool NeedShowAddVideoTip = true;

    bool operator==(const AppData&) const = default;
};

}  // namespace service
