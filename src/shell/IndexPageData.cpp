/*
 * Builds the start page's sample videos from a table held in the code. Get without arguments
 * chooses the address prefix and hands it to the other Get, which has Make produce a record for
 * each card. OfLevel then picks cards from the finished category list by their difficulty.
 */
#include "shell/IndexPageData.h"

#include "service/Store.h"

namespace shell {
namespace {

enum class Sample { A, B, C, D, E };

// The level comes from the caller because the same sample is offered at different levels. `files`
// is put directly before the stem, so it must end in a slash: "media/" with sample A gives
// "media/5minFatBurn.jpeg" and "media/5minFatBurn.mp4".
service::Video Make(Sample sample, service::Difficulty level, const std::string& files) {
    struct Entry {
        const char* title;
        const char* shortDescription;
        const char* stem;
        const char* description;
    };
    // Rows are picked by the enum's value, so they must stay in the order of Sample: C has the
    // value 2 and takes the third row. A new sample needs its enumerator and its row at the same
    // position.
    static const Entry entries[] = {
        {"全身徒手健身", "5分钟快速燃脂", "5minFatBurn",
         "A five-minute full-body session that gets your heart rate up fast. Simple bodyweight moves, "
         "no equipment needed, suitable for any room at home."},
        {"全身徒手Tabata", "4分钟极速燃脂", "5minFullbodtTabata",
         "Four minutes of Tabata intervals: twenty seconds of hard work, ten seconds of rest. "
         "A short, intense full-body burner that needs no equipment."},
        {"徒手燃脂Tabata", "五分钟徒手训练", "5minTebata3",
         "A five-minute bodyweight Tabata for burning fat. The moves are easy to learn and "
         "you only need a little floor space."},
        {"中级快速燃脂", "10分钟快速燃脂", "10minCalorieBurn",
         "Ten minutes of steady, moderately intense cardio for people who already train a little. "
         "No equipment needed; keep water close by."},
        {"有氧 HIIT 训练 ", "12分钟踢腿燃脂", "12minKickingCalories",
         "A twelve-minute high-intensity interval workout built around kicks. "
         "It is demanding on the legs and lungs, so warm up first. No equipment needed."},
    };
    const Entry& e = entries[static_cast<int>(sample)];
    service::Video video;
    video.Title = e.title;
    video.ShortDescription = e.shortDescription;
    video.Description = e.description;
    video.ImageUrl = files + e.stem + ".jpeg";
    video.Url = files + e.stem + ".mp4";
    video.Difficulty = level;
    return video;
}

}  // namespace

IndexPageData IndexPageData::Get() {
    // Without a configured Store the default settings supply the address, so the page data can be
    // had before the Store is set up.
    const std::string files = service::Store::IsConfigured() ? service::Store::AppSettings().SampleFilesUrl()
                                                             : service::Settings::Defaults().SampleFilesUrl();
    return Get(files);
}

IndexPageData IndexPageData::Get(const std::string& sampleFilesUrl) {
    using service::Difficulty;
    IndexPageData data;
    data.Plan = Make(Sample::A, Difficulty::Beginner, sampleFilesUrl);
    // Two cards for each level, and their order here is the order OfLevel returns.
    data.CategoryVideos = {
        Make(Sample::B, Difficulty::Beginner, sampleFilesUrl), Make(Sample::C, Difficulty::Beginner, sampleFilesUrl),
        Make(Sample::D, Difficulty::Medium, sampleFilesUrl),   Make(Sample::E, Difficulty::Medium, sampleFilesUrl),
        Make(Sample::C, Difficulty::Advance, sampleFilesUrl),  Make(Sample::E, Difficulty::Advance, sampleFilesUrl),
    };
    // D and E count as Beginner in this list although they are Medium above; OfLevel does not look
    // at these cards.
    data.Othres = {
        Make(Sample::B, Difficulty::Beginner, sampleFilesUrl),
        Make(Sample::C, Difficulty::Beginner, sampleFilesUrl),
        Make(Sample::D, Difficulty::Beginner, sampleFilesUrl),
        Make(Sample::E, Difficulty::Beginner, sampleFilesUrl),
    };
    return data;
}

// Returns copies in list order, for example C then E for Advance, and an empty vector when no card
// has the level.
std::vector<service::Video> IndexPageData::OfLevel(service::Difficulty level) const {
    std::vector<service::Video> out;
    for (const auto& video : CategoryVideos) {
        if (video.Difficulty == level) out.push_back(video);
    }
    return out;
}

}  // namespace shell
