/*
 * Turns level text into a checked LevelData or an error message. Parse runs the text through the
 * JSON parser, looks for the members that must be present, and lets ReadJson fill the record by
 * way of the two field tables and the vector and rotation codecs below. Rules that span several
 * members are checked last, once the record is complete. Read feeds Parse from one file, and
 * ReadFolder calls Read for each file of a folder, so one bad file costs only its own level.
 */
#include "puzzle/LevelFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "service/JsonCodec.h"

namespace service {

// The quoted names are the members as spelled in the level files, so changing one changes the file
// format.
template <>
struct RecordTraits<puzzle::MirrorLineData> {
    static constexpr std::string_view Name = "MirrorLineData";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("CanMoveStart", r.CanMoveStart);
        v("CanMoveEnd", r.CanMoveEnd);
        v("CanMoveMirror", r.CanMoveMirror);
        v("Start", r.Start);
        v("End", r.End);
    }
};

// Source is not listed because it does not come from the JSON; Parse fills it in.
template <>
struct RecordTraits<puzzle::LevelData> {
    static constexpr std::string_view Name = "LevelData";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Level", r.Level);
        v("LightPosition", r.LightPosition);
        v("LightRotation", r.LightRotation);
        v("TargetPosition", r.TargetPosition);
        v("MirrorLines", r.MirrorLines);
        v("Solution", r.Solution);
    }
};

namespace json {
namespace {

// A required number member of a vector or rotation; it must be finite.
Result<void> ReadNumber(const Json& object, std::string_view name, double& out, const PathNode* path, bool required) {
    Json value;
    if (!object.FindMember(name, value)) {
        // An absent optional member leaves `out` as the caller had it.
        if (!required) return {};
        PathNode node{path, name, -1};
        return Fail("member " + PathText(&node) + " is missing");
    }
    PathNode node{path, name, -1};
    // Both number forms are accepted, so a file may say 3 or 3.0.
    if (value.Type() == JsonType::Integer) out = static_cast<double>(value.IntValue());
    else if (value.Type() == JsonType::Float) out = value.FloatValue();
    else return WrongType(&node, "a number", value);
    if (!std::isfinite(out)) return Fail("member " + PathText(&node) + " must be a finite number");
    return {};
}

}  // namespace

// x and y are required, but z may be left out. A failure can leave `out` partly written, so it
// must not be used after an error.
template <>
struct Codec<puzzle::Vector3> {
    static std::string DisplayName() { return "vector"; }
    static Result<void> Read(const Json& value, puzzle::Vector3& out, const PathNode* path) {
        if (!value.IsObject()) return WrongType(path, "an object {\"x\", \"y\", \"z\"}", value);
        if (auto r = ReadNumber(value, "x", out.x, path, true); !r) return r;
        if (auto r = ReadNumber(value, "y", out.y, path, true); !r) return r;
        return ReadNumber(value, "z", out.z, path, false);
    }
};

template <>
struct Codec<puzzle::Quaternion> {
    static std::string DisplayName() { return "rotation"; }
    static Result<void> Read(const Json& value, puzzle::Quaternion& out, const PathNode* path) {
        if (!value.IsObject()) return WrongType(path, "an object {\"x\", \"y\", \"z\", \"w\"}", value);
        for (auto [name, member] : {std::pair<std::string_view, double*>{"x", &out.x}, {"y", &out.y}, {"z", &out.z},
                                    {"w", &out.w}}) {
            if (auto r = ReadNumber(value, name, *member, path, true); !r) return r;
        }
        // The parts need not have length 1 in the file: {0, 0, 3, 4} has length 5 and becomes {0,
        // 0, 0.6, 0.8}. The length is checked first because dividing by one near 0 would give
        // meaningless parts.
        const double length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w);
        if (length < 1e-9) return Fail("member " + PathText(path) + " is not a rotation (all four parts are 0)");
        // Scaling comes before the tilt check so that its limit applies to a unit rotation: x =
        // 0.001 beside w = 10000 shrinks to 1e-7 and passes, but beside w = 1 it is refused.
        out = {out.x / length, out.y / length, out.z / length, out.w / length};
        // The world is flat: a rotation that tilts the light out of it has no meaning here.
        if (std::fabs(out.x) > 1e-6 || std::fabs(out.y) > 1e-6)
            return Fail("member " + PathText(path) + " must turn about z only (x and y 0)");
        return {};
    }
};

}  // namespace json
}  // namespace service

namespace puzzle {

engine::Result<LevelData> LevelFile::Parse(std::string_view text, const std::string& fileName) {
    auto parsed = service::JsonDocument::Parse(text);
    if (!parsed) return engine::Failure(engine::ErrorKind::Invalid, fileName + ": " + parsed.Error());
    const service::JsonValue root = parsed.Value().Root();
    if (!root.IsObject()) {
        return engine::Failure(engine::ErrorKind::Invalid,
                               fileName + ": a level must be an object, not " + std::string(service::json::JsonTypeName(root)));
    }
    // Where the light and the flower stand has no sensible default: a level must say it.
    for (std::string_view required : {"LightPosition", "LightRotation", "TargetPosition"}) {
        service::JsonValue member;
        // An explicit null counts as missing.
        if (!root.FindMember(required, member) || member.IsNull())
            return engine::Failure(engine::ErrorKind::Invalid, fileName + ": member " + std::string(required) + " is missing");
    }
    LevelData level;
    if (auto read = service::json::ReadJson(root, level); !read)
        return engine::Failure(engine::ErrorKind::Invalid, fileName + ": " + read.Error());
    // An empty Solution is allowed. Otherwise it needs one entry per mirror: two entries for three
    // mirrors are refused.
    if (!level.Solution.empty() && level.Solution.size() != level.MirrorLines.size()) {
        return engine::Failure(engine::ErrorKind::Invalid,
                               fileName + ": member Solution must place each of the " +
                                   std::to_string(level.MirrorLines.size()) + " mirrors, not " +
                                   std::to_string(level.Solution.size()));
    }
    level.Source = fileName;
    return level;
}

engine::Result<LevelData> LevelFile::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return engine::Failure(engine::ErrorKind::NotFound, path + ": cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file is not a read error: copying nothing marks `text` as failed, not `in`, and
    // Parse then gets an empty string.
    if (in.bad()) return engine::Failure(engine::ErrorKind::Io, path + ": cannot be read");
    return Parse(text.str(), path);
}

LevelFile::Folder LevelFile::ReadFolder(const std::string& folder) {
    Folder out;
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".json" && it->is_regular_file(error)) files.push_back(it->path());
    }
    // A folder that fails partway gives one error and no levels, even if some files were already
    // found.
    if (error) {
        out.Errors.push_back(folder + ": the level folder cannot be read (" + error.message() + ")");
        return out;
    }
    // Directory iteration has no fixed order, so sorting keeps each level's place the same between
    // runs. Names compare as text: level10.json comes before level2.json.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        auto level = Read(file.string());
        if (level) out.Levels.push_back(std::move(level.Value()));
        else out.Errors.push_back(level.Error());
    }
    return out;
}

}  // namespace puzzle
