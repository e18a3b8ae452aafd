/*
 * Checks how puzzle levels are read from JSON, one text at a time and a folder at a time. Parse
 * yields either a level or an error of kind Invalid whose text starts with the given source name
 * and, for a wrong member, its path. ReadFolder gathers the good levels in file name order and
 * puts failures in a separate list, so one bad file does not cost the others. The shipped levels
 * are read the same way, which makes the first test a check of the level data as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "puzzle/LevelFile.h"
#include "service/TempDirectory.h"

using puzzle::LevelFile;

TEST(LevelFile, TheShippedLevelsReadInOrderEachWithASolutionForEveryMirror) {
    const auto folder = LevelFile::ReadFolder(STEPBACK_PUZZLE_LEVELS);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(folder.Errors.empty()) << folder.Errors.front();
    // Has to stop the test, since the fourth level is indexed below.
    ASSERT_GE(folder.Levels.size(), 5u);
    std::size_t mirrors = 0;
    for (std::size_t i = 0; i < folder.Levels.size(); ++i) {
        const auto& level = folder.Levels[i];
        // Numbers start at 1 and must match the place in reading order: index 3 holds level 4.
        EXPECT_EQ(level.Level, static_cast<int>(i + 1)) << level.Source;
        EXPECT_FALSE(level.MirrorLines.empty()) << level.Source;
        EXPECT_EQ(level.Solution.size(), level.MirrorLines.size()) << level.Source;
        // Harder levels have at least as many mirrors to place.
        EXPECT_GE(level.MirrorLines.size(), mirrors) << level.Source;
        mirrors = level.MirrorLines.size();
    }
    // These numbers repeat the shipped level's data, so editing that level means changing them
    // too.
    const auto& fourth = folder.Levels[3];
    EXPECT_NEAR(fourth.LightRotation.ZAngleDegrees(), 45, 1e-6);
    EXPECT_DOUBLE_EQ(fourth.LightPosition.x, -2.6);
    EXPECT_DOUBLE_EQ(fourth.MirrorLines[2].End.y, -2.5);
}

TEST(LevelFile, ABadLevelIsRefusedNamingTheFileAndTheMember) {
    const std::string good =
        R"({"Level":1,"LightPosition":{"x":0,"y":0},"LightRotation":{"x":0,"y":0,"z":0,"w":1},)"
        R"("TargetPosition":{"x":1,"y":1,"z":0},"MirrorLines":[{"Start":{"x":0,"y":1},"End":{"x":1,"y":1}}]})";
    auto read = LevelFile::Parse(good, "good.json");
    ASSERT_TRUE(read.Ok()) << read.Error();
    EXPECT_EQ(read.Value().MirrorLines.size(), 1u);
    // The text has no CanMoveMirror member, so this is the default: a mirror can be moved unless
    // the level says otherwise.
    EXPECT_TRUE(read.Value().MirrorLines[0].CanMoveMirror);

    // `says` is the expected start of the error; left empty, it means the text must be accepted.
    struct Case {
        std::string text;
        std::string says;
    };
    // None of these texts has a Level member, and the accepted one shows that it may be left out.
    // MirrorLines may be absent too, which is why the Solution case counts 0 mirrors.
    const Case cases[] = {
        {R"({"LightPosition":{"x":0,"y":0},"LightRotation":{"x":0,"y":0,"z":0,"w":1},"TargetPosition":{"x":1,"y":1},)"
         R"("MirrorLines":[{"Start":{"x":0,"y":1},"End":{"x":1,"y":1}},{"Start":{"x":"a","y":1},"End":{"x":1,"y":1}}]})",
         "bad.json: member MirrorLines[1].Start.x must be a number, not text"},
        {R"({"LightPosition":{"x":0,"y":0},"TargetPosition":{"x":1,"y":1}})", "bad.json: member LightRotation is missing"},
        {R"({"LightPosition":{"x":0},"LightRotation":{"x":0,"y":0,"z":0,"w":1},"TargetPosition":{"x":1,"y":1}})",
         "bad.json: member LightPosition.y is missing"},
        {R"({"LightPosition":{"x":0,"y":0},"LightRotation":{"x":1,"y":0,"z":0,"w":0},"TargetPosition":{"x":1,"y":1}})",
         "bad.json: member LightRotation must turn about z only"},
        {R"({"LightPosition":{"x":0,"y":0},"LightRotation":{"x":0,"y":0,"z":0,"w":1},"TargetPosition":{"x":1,"y":1},)"
         R"("MirrorLines":[{"Start":{"x":0,"y":1},"End":{"x":1,"y":1}}],"Solution":[]})",
         ""},  // an empty solution is no solution: allowed
        {R"({"LightPosition":{"x":0,"y":0},"LightRotation":{"x":0,"y":0,"z":0,"w":1},"TargetPosition":{"x":1,"y":1},)"
         R"("Solution":[{"Start":{"x":0,"y":1},"End":{"x":1,"y":1}}]})",
         "bad.json: member Solution must place each of the 0 mirrors, not 1"},
        {R"({"LightPosition":{"x":0,"y":0},)", "bad.json: "},
        {R"([1, 2])", "bad.json: a level must be an object, not a list"},
    };
    for (const Case& c : cases) {
        auto bad = LevelFile::Parse(c.text, "bad.json");
        if (c.says.empty()) {
            EXPECT_TRUE(bad.Ok()) << bad.Error();
            continue;
        }
        ASSERT_FALSE(bad.Ok()) << c.text;
        EXPECT_EQ(bad.Kind(), engine::ErrorKind::Invalid);
        // rfind with position 0 tests for a prefix. For the cut-off text only "bad.json: " is
        // required, leaving the wording after it open.
        EXPECT_EQ(bad.Error().rfind(c.says, 0), 0u) << bad.Error();
    }
}

TEST(LevelFile, AFolderLeavesOutItsBadFilesAndReportsThem) {
    service::testing::TempDirectory dir;
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the folder is read.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    };
    // Written before a.json and with target x 1 instead of 2, so the value of the first level
    // tells name order from writing order.
    write("b.json", R"({"LightPosition":{"x":0,"y":0},"LightRotation":{"x":0,"y":0,"z":0,"w":1},"TargetPosition":{"x":1,"y":1}})");
    write("a.json", R"({"LightPosition":{"x":0,"y":0},"LightRotation":{"x":0,"y":0,"z":0,"w":1},"TargetPosition":{"x":2,"y":1}})");
    write("c.json", R"({"LightPosition":true})");
    write("notes.txt", "not a level");
    const auto folder = LevelFile::ReadFolder(dir.Path());
    ASSERT_EQ(folder.Levels.size(), 2u);
    EXPECT_DOUBLE_EQ(folder.Levels[0].TargetPosition.x, 2);  // a.json first
    // Four files give two levels and one error: notes.txt counts as neither.
    ASSERT_EQ(folder.Errors.size(), 1u);
    EXPECT_NE(folder.Errors[0].find("c.json: member"), std::string::npos) << folder.Errors[0];

    // A folder that does not exist is reported as an error too, so it can be told from an empty
    // one.
    const auto missing = LevelFile::ReadFolder(dir / "nothing-here");
    EXPECT_TRUE(missing.Levels.empty());
    ASSERT_EQ(missing.Errors.size(), 1u);
}
