/*
 * Loads the seed catalogue from a JSON file and returns it only when every check has passed. Load
 * reads the file and hands its bytes to Parse, which decodes them and runs a SeedChecker over the
 * result. The checker works on the catalogue in place: while it checks references between entries,
 * it also fills in creator details, category names and defaults. It stops at the first problem,
 * and Parse puts the source name in front of that message. The free functions at the end hold the
 * rules for media file names, media URLs and colours.
 */
#include "server/media/SeedCatalogue.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "service/JsonCodec.h"

namespace server {
namespace {

using service::Fail;
using service::Failure;
using service::Text;

// Counted in bytes. The message in BadId spells this limit out as 64, so the two have to change
// together.
constexpr size_t MaxIdLength = 64;
constexpr size_t MaxFileNameLength = 128;

// Accepts only ASCII letters, digits, "_" and "-", so a dot, slash, space or non-ASCII byte fails,
// as do a null and an empty id. After a true result the caller may dereference the id.
bool IsId(const Text& id) {
    if (!id || id->empty() || id->size() > MaxIdLength) return false;
    for (char c : *id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool HasText(const Text& text) { return text && !text->empty(); }

// Shows a missing value as a bare null and an empty one as a pair of quotes, so an error message
// tells the two apart.
std::string Quoted(const Text& text) { return text ? "\"" + *text + "\"" : "null"; }

// Cuts at the last dot only: "a.b.mp4" gives "a.b". Without a dot, rfind returns npos and substr
// then keeps the whole name.
std::string StemOf(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    return std::string(fileName.substr(0, dot));
}

// Checks the parsed file entry by entry; the first problem becomes the error, with the entry named
// the way the file names it ("Videos[3] (yoga-01)").
class SeedChecker {
public:
    // Keeps a reference, so the catalogue must outlive the checker, and changes made during Check
    // show up in the caller's object.
    explicit SeedChecker(SeedCatalogue& seed) : _seed(seed) {}

    // Returns the first failure. The order matters: categories and creators come first because
    // later checks dereference their ids and names and copy their data into videos, comments and
    // messages. It also decides which entry gets blamed when two claim one media file: the one
    // checked later.
    Result<void> Check() {
        if (_seed.Version != SeedCatalogue::CurrentVersion)
            return Fail("Version must be " + std::to_string(SeedCatalogue::CurrentVersion) + ", not " +
                        std::to_string(_seed.Version));
        if (auto r = CheckCategories(); !r) return r;
        if (auto r = CheckCreators(); !r) return r;
        // IsId runs first because it also rules out null, which makes the dereference in the
        // lookup valid. CheckMessages relies on this result when it falls back to the system user.
        if (!IsId(_seed.SystemUserId) || _seed.FindCreator(*_seed.SystemUserId) == nullptr)
            return Fail("SystemUserId " + Quoted(_seed.SystemUserId) + " names no creator");
        if (!HasText(_seed.FeedbackReply)) return Fail("FeedbackReply must be a non-empty text");
        if (auto r = CheckAvatars(); !r) return r;
        if (auto r = CheckVideos(); !r) return r;
        if (auto r = CheckComments(); !r) return r;
        if (auto r = CheckMessages(); !r) return r;
        if (auto r = CheckSamples(); !r) return r;
        return CheckMusic();
    }

private:
    Result<void> CheckCategories() {
        if (_seed.Categories.empty()) return Fail("Categories must list at least one category");
        std::set<std::string> ids;
        for (size_t i = 0; i < _seed.Categories.size(); ++i) {
            const auto& c = _seed.Categories[i];
            const std::string where = "Categories[" + std::to_string(i) + "]";
            if (!IsId(c.Id)) return BadId(where, c.Id);
            // insert reports false in second when the id is already in the set, so the later of
            // two equal entries is the one named in the error.
            if (!ids.insert(*c.Id).second) return Fail(where + ": Id " + Quoted(c.Id) + " is used twice");
            if (!HasText(c.Name)) return Fail(where + " (" + *c.Id + "): Name must be a non-empty text");
        }
        return {};
    }

    Result<void> CheckCreators() {
        std::set<std::string> ids;
        for (size_t i = 0; i < _seed.Creators.size(); ++i) {
            const auto& c = _seed.Creators[i];
            const std::string where = "Creators[" + std::to_string(i) + "]";
            if (!IsId(c.Info.Id)) return BadId(where, c.Info.Id);
            if (!ids.insert(*c.Info.Id).second)
                return Fail(where + ": Id " + Quoted(c.Info.Id) + " is used twice");
            const std::string named = where + " (" + *c.Info.Id + ")";
            if (!HasText(c.Info.Name)) return Fail(named + ": Name must be a non-empty text");
            if (auto r = CheckImage(named, "Image", c.Info.Image); !r) return r;
            if (auto r = CheckColor(named, c.Color); !r) return r;
        }
        // A second pass, so every creator's Id is known to be present and unique before
        // subscriptions are looked up. A creator may therefore subscribe to one listed further
        // down.
        for (size_t i = 0; i < _seed.Creators.size(); ++i) {
            const auto& c = _seed.Creators[i];
            const std::string named = "Creators[" + std::to_string(i) + "] (" + *c.Info.Id + ")";
            std::set<std::string> seen;
            for (const auto& other : c.MySubscriptions) {
                if (_seed.FindCreator(other) == nullptr)
                    return Fail(named + ": MySubscriptions names no creator \"" + other + "\"");
                if (other == *c.Info.Id) return Fail(named + ": a creator cannot subscribe to itself");
                if (!seen.insert(other).second)
                    return Fail(named + ": MySubscriptions lists \"" + other + "\" twice");
            }
        }
        return {};
    }

    // An empty list passes. The images go through the same claim on file names as creator images
    // and video covers, so an avatar cannot reuse one of those.
    Result<void> CheckAvatars() {
        for (size_t i = 0; i < _seed.SignInAvatars.size(); ++i) {
            const auto& a = _seed.SignInAvatars[i];
            const std::string where = "SignInAvatars[" + std::to_string(i) + "]";
            if (auto r = CheckImage(where, "Image", a.Image); !r) return r;
            if (auto r = CheckColor(where, a.Color); !r) return r;
            if (!HasText(a.Letter)) return Fail(where + ": Letter must be a non-empty text");
        }
        return {};
    }

    // Checks each video and completes it: the creator's full details, the category's name and the
    // type are written into the entry. Ids must be unique among videos only, so a video may have
    // the same id as a comment or creator.
    Result<void> CheckVideos() {
        std::set<std::string> ids;
        for (size_t i = 0; i < _seed.Videos.size(); ++i) {
            auto& sv = _seed.Videos[i];
            auto& v = sv.Video;
            const std::string where = "Videos[" + std::to_string(i) + "]";
            if (!IsId(v.Id)) return BadId(where, v.Id);
            if (!ids.insert(*v.Id).second) return Fail(where + ": Id " + Quoted(v.Id) + " is used twice");
            const std::string named = where + " (" + *v.Id + ")";
            if (auto r = CheckClip(named, sv); !r) return r;
            // Narrower than the 64 to 1920 that CheckClip allows. Only catalogue videos are held
            // to these two widths; the start page samples and the default video are not.
            if (v.Width != 1280 && v.Width != 720)
                return Fail(named + ": Width must be 1280 (landscape) or 720 (portrait), not " +
                            std::to_string(v.Width));
            if (!v.Creator || !IsId(v.Creator->Id))
                return Fail(named + ": Creator must be an object with the Id of a creator");
            const SeedCreator* creator = _seed.FindCreator(*v.Creator->Id);
            if (creator == nullptr) return Fail(named + ": Creator names no creator " + Quoted(v.Creator->Id));
            // The file needs to give only the creator's Id. Anything else it says about the
            // creator is replaced by the checked entry from Creators, so the two cannot disagree.
            v.Creator = creator->Info;
            // A malformed or missing CategoryId gives a null category too, so both cases end in
            // the same error below.
            const service::Category* category = IsId(v.CategoryId) ? _seed.FindCategory(*v.CategoryId) : nullptr;
            if (category == nullptr) return Fail(named + ": CategoryId " + Quoted(v.CategoryId) + " names no category");
            // The name is optional in the file, but if given it must match exactly. The category's
            // name can be dereferenced because CheckCategories has already refused empty ones.
            if (v.CategoryName && *v.CategoryName != *category->Name)
                return Fail(named + ": CategoryName " + Quoted(v.CategoryName) + " is not the name of category " +
                            *category->Id + " (" + *category->Name + ")");
            v.CategoryName = category->Name;
            // Overrides whatever type the file gave.
            v.Type = service::VideoType::Public;
            if (sv.Published.Year() < 2000)
                return Fail(named + ": Published must be a date-time (2026-01-31T08:00:00Z)");
            // Both lists follow the same rules, so one loop serves them; comparing the address
            // tells which member name belongs in the message. The set is created anew for each
            // list, so one creator may both like and favourite a video.
            for (const auto* list : {&sv.LikedBy, &sv.FavoritedBy}) {
                const char* member = list == &sv.LikedBy ? "LikedBy" : "FavoritedBy";
                std::set<std::string> seen;
                for (const auto& id : *list) {
                    if (_seed.FindCreator(id) == nullptr)
                        return Fail(named + ": " + member + " names no creator \"" + id + "\"");
                    if (!seen.insert(id).second)
                        return Fail(named + ": " + member + " lists \"" + id + "\" twice");
                }
            }
        }
        return {};
    }

    Result<void> CheckComments() {
        std::set<std::string> ids;
        for (size_t i = 0; i < _seed.Comments.size(); ++i) {
            auto& sc = _seed.Comments[i];
            const std::string where = "Comments[" + std::to_string(i) + "]";
            if (!IsId(sc.Comment.Id)) return BadId(where, sc.Comment.Id);
            if (!ids.insert(*sc.Comment.Id).second)
                return Fail(where + ": Id " + Quoted(sc.Comment.Id) + " is used twice");
            const std::string named = where + " (" + *sc.Comment.Id + ")";
            if (!IsId(sc.VideoId) || _seed.FindVideo(*sc.VideoId) == nullptr)
                return Fail(named + ": VideoId " + Quoted(sc.VideoId) + " names no video");
            if (!sc.Comment.Creator || !IsId(sc.Comment.Creator->Id) ||
                _seed.FindCreator(*sc.Comment.Creator->Id) == nullptr)
                return Fail(named + ": Creator must be an object with the Id of a creator");
            // As with videos, only the Id from the file counts; the details come from the Creators
            // entry. The lookup cannot return null here, since the condition above has just found
            // the same id.
            sc.Comment.Creator = _seed.FindCreator(*sc.Comment.Creator->Id)->Info;
            if (!HasText(sc.Comment.Message)) return Fail(named + ": Message must be a non-empty text");
            if (sc.Comment.Created.Year() < 2000)
                return Fail(named + ": Created must be a date-time (2026-01-31T08:00:00Z)");
        }
        return {};
    }

    Result<void> CheckMessages() {
        for (size_t i = 0; i < _seed.NewUserMessages.size(); ++i) {
            auto& m = _seed.NewUserMessages[i];
            const std::string where = "NewUserMessages[" + std::to_string(i) + "]";
            if (m.Type != service::MessageType::System && m.Type != service::MessageType::Task)
                return Fail(where + ": Type must be 0 (System) or 1 (Task), not " +
                            std::to_string(static_cast<int>(m.Type)));
            if (!HasText(m.Title)) return Fail(where + ": Title must be a non-empty text");
            if (!HasText(m.Content)) return Fail(where + ": Content must be a non-empty text");
            // A message without a creator comes from the system user. Only the Id is set here; the
            // lookup below supplies the remaining details.
            if (!m.Creator) m.Creator = service::UserBasicInfo{_seed.SystemUserId, {}, {}};
            const SeedCreator* creator = IsId(m.Creator->Id) ? _seed.FindCreator(*m.Creator->Id) : nullptr;
            if (creator == nullptr) return Fail(where + ": Creator names no creator " + Quoted(m.Creator->Id));
            m.Creator = creator->Info;
            // Drops any receiver given in the file, so the loaded messages are not tied to a user.
            m.Receiver.reset();
        }
        return {};
    }

    Result<void> CheckSamples() {
        for (size_t i = 0; i < _seed.StartPageSamples.size(); ++i) {
            const std::string where = "StartPageSamples[" + std::to_string(i) + "]";
            if (auto r = CheckSample(where, _seed.StartPageSamples[i]); !r) return r;
        }
        // StartPageSamples may be empty, but the default video is required.
        if (!_seed.DefaultVideo) return Fail("DefaultVideo must be given");
        return CheckSample("DefaultVideo", *_seed.DefaultVideo);
    }

    // The Url, when present, goes into the entry's name, because samples are not checked for an
    // Id. CheckClip must come before the stem comparison: it guarantees that Url and ImageUrl are
    // both present.
    Result<void> CheckSample(const std::string& where, SeedVideo& sample) {
        const std::string named = sample.Video.Url ? where + " (" + *sample.Video.Url + ")" : where;
        if (auto r = CheckClip(named, sample); !r) return r;
        // For example, "intro.mp4" with "intro.jpeg" passes since both stems are "intro", while
        // "intro.mp4" with "cover.jpeg" fails.
        if (StemOf(*sample.Video.Url) != StemOf(*sample.Video.ImageUrl))
            return Fail(named + ": Url and ImageUrl must share their file stem (name.mp4, name.jpeg)");
        return {};
    }

    Result<void> CheckMusic() {
        if (!_seed.SampleMusic) return Fail("SampleMusic must be given");
        const auto& m = *_seed.SampleMusic;
        if (!m.File || !IsMediaFileName(*m.File, {".mp3"}))
            return Fail("SampleMusic: File " + Quoted(m.File) + " must be a file name ending in .mp3");
        if (auto r = Claim("SampleMusic", *m.File); !r) return r;
        if (!HasText(m.Name)) return Fail("SampleMusic: Name must be a non-empty text");
        if (m.Seconds < 1 || m.Seconds > SeedCatalogue::MaxClipSeconds)
            return Fail("SampleMusic: Seconds must be 1 to " + std::to_string(SeedCatalogue::MaxClipSeconds) +
                        ", not " + std::to_string(m.Seconds));
        return {};
    }

    // What every generated clip needs: title, media file names, size, length and colour.
    Result<void> CheckClip(const std::string& named, const SeedVideo& sv) {
        const auto& v = sv.Video;
        if (!HasText(v.Title)) return Fail(named + ": Title must be a non-empty text");
        if (!v.Url || !IsMediaFileName(*v.Url, {".mp4"}))
            return Fail(named + ": Url " + Quoted(v.Url) + " must be a media file name ending in .mp4");
        if (auto r = Claim(named, *v.Url); !r) return r;
        if (auto r = CheckImage(named, "ImageUrl", v.ImageUrl); !r) return r;
        // Both sides need an even number within the range, limits included: 1280x720 passes,
        // 1280x721 fails on the odd height and 1922x1080 on the width.
        if (v.Width < 64 || v.Width > 1920 || v.Width % 2 != 0 || v.Height < 64 || v.Height > 1920 ||
            v.Height % 2 != 0)
            return Fail(named + ": Width and Height must be even numbers of 64 to 1920, not " +
                        std::to_string(v.Width) + "x" + std::to_string(v.Height));
        if (v.VideoLengthInSecond < 1 || v.VideoLengthInSecond > SeedCatalogue::MaxClipSeconds)
            return Fail(named + ": VideoLengthInSecond must be 1 to " +
                        std::to_string(SeedCatalogue::MaxClipSeconds) + ", not " +
                        std::to_string(v.VideoLengthInSecond));
        return CheckColor(named, sv.Color);
    }

    // Accepts .jpg as well as .jpeg, and claims the name on success. Call it just once per image,
    // since a second call for the same name fails as a duplicate.
    Result<void> CheckImage(const std::string& named, const char* member, const Text& name) {
        if (!name || !IsMediaFileName(*name, {".jpeg", ".jpg"}))
            return Fail(named + ": " + member + " " + Quoted(name) + " must be a media file name ending in .jpeg");
        return Claim(named, *name);
    }

    static Result<void> CheckColor(const std::string& named, const Text& color) {
        if (!color || !ParseColor(*color))
            return Fail(named + ": Color " + Quoted(color) + " must be a colour like #3A86FF");
        return {};
    }

    // Two entries writing the same media file would overwrite each other's picture or clip.
    Result<void> Claim(const std::string& named, const std::string& fileName) {
        // emplace leaves an existing entry untouched, so on a clash it->second still names the
        // first user of the file. Names are compared exactly, so "a.jpg" and "a.jpeg" count as
        // different files.
        auto [it, inserted] = _files.emplace(fileName, named);
        if (!inserted) return Fail(named + ": media file " + fileName + " is already used by " + it->second);
        return {};
    }

    static Failure BadId(const std::string& where, const Text& id) {
        return Fail(where + ": Id " + Quoted(id) +
                    " must be 1 to 64 letters, digits, \"_\" or \"-\"");
    }

    SeedCatalogue& _seed;
    // Maps each media file name to the entry that uses it, across all sections. It is never
    // cleared, so a checker is good for one Check; a second run would find its own names already
    // taken.
    std::map<std::string, std::string> _files;
};

}  // namespace

Result<SeedCatalogue> SeedCatalogue::Load(const std::string& path) {
    std::error_code ec;
    // On some platforms a directory can be opened as a stream and fails only on reading, so it
    // gets its own message here. With the error code, a missing path does not throw but falls
    // through to the open check.
    if (std::filesystem::is_directory(path, ec)) return Fail("seed file " + path + ": is a directory, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("seed file " + path + ": cannot be opened");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg returns -1 on failure. This has to be tested before the cast below, which would turn
    // it into a huge unsigned number.
    if (size < 0) return Fail("seed file " + path + ": cannot be read");
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<size_t>(size) > MaxFileBytes)
        return Fail("seed file " + path + ": " + std::to_string(size) + " bytes is more than the " +
                    std::to_string(MaxFileBytes) + " a seed file may have");
    in.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in.read(text.data(), size)) return Fail("seed file " + path + ": cannot be read");
    return Parse(text, path);
}

// Repeats the size limit because callers can pass text directly, without going through Load. The
// sourceName is used only in error messages.
Result<SeedCatalogue> SeedCatalogue::Parse(std::string_view text, std::string_view sourceName) {
    const std::string prefix = "seed file " + std::string(sourceName) + ": ";
    if (text.size() > MaxFileBytes) return Fail(prefix + "the text is larger than a seed file may be");
    auto parsed = service::json::ParseInto<SeedCatalogue>(text);
    if (!parsed) return Fail(prefix + parsed.Error());
    SeedCatalogue seed = std::move(parsed).Value();
    // The checker edits seed through its reference, so the object returned below is the completed
    // one.
    SeedChecker checker(seed);
    if (auto r = checker.Check(); !r) return Fail(prefix + r.Error());
    return seed;
}

// Scans in order and skips entries without an Id, which lets the checker call it before all ids
// are verified. The pointer refers into the Creators vector and becomes invalid when that vector
// is reallocated or destroyed; the other two lookups work alike.
const SeedCreator* SeedCatalogue::FindCreator(std::string_view id) const {
    for (const auto& c : Creators)
        if (c.Info.Id && *c.Info.Id == id) return &c;
    return nullptr;
}

const SeedVideo* SeedCatalogue::FindVideo(std::string_view id) const {
    for (const auto& v : Videos)
        if (v.Video.Id && *v.Video.Id == id) return &v;
    return nullptr;
}

const service::Category* SeedCatalogue::FindCategory(std::string_view id) const {
    for (const auto& c : Categories)
        if (c.Id && *c.Id == id) return &c;
    return nullptr;
}

// Leaves exactly one slash at the joint, whatever the two sides bring: "/media//" and "/a.mp4"
// give "/media/a.mp4". An empty base gives "/a.mp4".
std::string JoinMediaUrl(std::string_view mediaBaseUrl, std::string_view fileName) {
    while (!mediaBaseUrl.empty() && mediaBaseUrl.back() == '/') mediaBaseUrl.remove_suffix(1);
    while (!fileName.empty() && fileName.front() == '/') fileName.remove_prefix(1);
    std::string out(mediaBaseUrl);
    out += '/';
    out += fileName;
    return out;
}

// Accepts a plain file name only: the character set has no slash or backslash, so a name cannot
// lead into another directory. A leading dot is refused, which also keeps media files apart from
// the hidden manifest and temporary names in the media directory. Extensions are compared
// case-sensitively, so "a.MP4" does not match ".mp4".
bool IsMediaFileName(std::string_view name, std::initializer_list<std::string_view> extensions) {
    if (name.empty() || name.size() > MaxFileNameLength || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    if (name.find("..") != std::string_view::npos) return false;
    for (std::string_view ext : extensions) {
        // The size comparison comes first so that the subtraction cannot wrap around for a name
        // shorter than the extension.
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return true;
    }
    return false;
}

// Takes exactly "#" and six hex digits in either case; short forms such as "#FFF" and colours with
// an alpha part give nullopt.
std::optional<uint32_t> ParseColor(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    uint32_t rgb = 0;
    for (char c : text.substr(1)) {
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else return std::nullopt;
        // Shifts the earlier digits up by one hex place. For "#3A86FF" the first two steps give 3
        // and then 3 * 16 + 10 = 58, which is 0x3A.
        rgb = rgb * 16 + digit;
    }
    // Sets the top byte to full alpha, the same layout as SampleFile's default colour: "#3A86FF"
    // becomes 0xFF3A86FF.
    return 0xFF000000u | rgb;
}

}  // namespace server
