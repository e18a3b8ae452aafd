/*
 * Keeps the settings panel's choices in function-local statics, so every caller gets a reference
 * to the same items and sees the marks others have set. MarkInitialSelection resets the marks of
 * all four lists.
 */
#include "practice/options/OptionProvider.h"

namespace practice {

using service::AlignAt;
using service::PlayModel;
using service::RecordType;

std::vector<BindItem<float>>& OptionProvider::PlaybackSpeedOptions() {
    // Steps of 0.25 are exact in a float, so MarkSelected can find a speed with plain ==.
    static std::vector<BindItem<float>> items = {
        {"1", "0.25", 0.25f}, {"2", "0.5", 0.5f}, {"3", "0.75", 0.75f}, {"4", "1", 1.0f},
        {"5", "1.25", 1.25f}, {"6", "1.5", 1.5f}, {"7", "1.75", 1.75f}, {"8", "2", 2.0f},
    };
    return items;
}

std::vector<BindItem<PlayModel>>& OptionProvider::PlayModelOptions() {
    static std::vector<BindItem<PlayModel>> items = {
        {"1", "循环播放", PlayModel::Loop},
        {"2", "顺序播放", PlayModel::Order},
    };
    return items;
}

std::vector<BindItem<RecordType>>& OptionProvider::RecordTypeOptions() {
    // The ids follow the list order, not the enumeration's values (id "1" is Camera, value 2).
    static std::vector<BindItem<RecordType>> items = {
        {"1", "摄像机", RecordType::Camera},
        {"2", "屏幕", RecordType::Screen},
    };
    return items;
}

std::vector<BindItem<AlignAt>>& OptionProvider::AlignAtOptions() {
    // Unlike in the other lists, the ids here don't follow the row order: the top row has id "2".
    static std::vector<BindItem<AlignAt>> items = {
        {"2", "顶部", AlignAt::Top},
        {"0", "居中", AlignAt::Center},
        {"1", "底部", AlignAt::Bottom},
    };
    return items;
}

void OptionProvider::MarkInitialSelection(PlayModel playModel, RecordType recordType) {
    // The result is ignored: a value missing from its list leaves that list with no mark.
    MarkSelected(PlaybackSpeedOptions(), 1.0f);
    MarkSelected(PlayModelOptions(), playModel);
    MarkSelected(RecordTypeOptions(), recordType);
    MarkSelected(AlignAtOptions(), AlignAt::Bottom);
}

}  // namespace practice
