// The data directory's folders, the device id and the atomic file writer on their own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "TempDirectory.h"
#include "service/AtomicFile.h"
#include "service/DataDirectory.h"
#include "service/DeviceId.h"
#include "service/UrlEncoding.h"
#include "service/Uuid.h"

namespace service {
namespace {

using testing::TempDirectory;
namespace fs = std::filesystem;

TEST(DataDirectory, FoldersAreMadeOnDemand) {
    TempDirectory tmp;
    // The trailing slash has to be dropped, or Root() and the paths built on it would not compare
    // equal below. Constructing the object creates nothing on disk.
    DataDirectory dir(tmp / "a/b/stepback/");
    EXPECT_EQ(dir.Root(), tmp / "a/b/stepback");
    EXPECT_FALSE(fs::exists(dir.Root()));
    auto docs = dir.Documents();
    ASSERT_TRUE(docs.Ok()) << docs.Error();
    EXPECT_EQ(docs.Value(), tmp / "a/b/stepback/Documents");
    EXPECT_TRUE(fs::is_directory(docs.Value()));
    EXPECT_FALSE(fs::exists(tmp / "a/b/stepback/File"));
    auto files = dir.Files();
    ASSERT_TRUE(files.Ok()) << files.Error();
    EXPECT_TRUE(fs::is_directory(tmp / "a/b/stepback/File"));
    EXPECT_TRUE(dir.Files().Ok()) << "an existing folder is fine";

    // A regular file standing where the root folder should be makes creation fail whatever rights
    // the test runs with. The error has to name the path.
    std::ofstream(tmp / "plain") << "x";
    auto blocked = DataDirectory(tmp / "plain").Documents();
    ASSERT_FALSE(blocked.Ok());
    EXPECT_NE(blocked.Error().find("plain"), std::string::npos) << blocked.Error();
}

TEST(DeviceId, MadeOnceAndKept) {
    TempDirectory tmp;
    DataDirectory dir(tmp / "data");
    auto first = DeviceId::LoadOrCreate(dir);
    ASSERT_TRUE(first.Ok()) << first.Error();
    EXPECT_TRUE(IsUuid(first.Value())) << first.Value();
    // Index 14 follows 8 digits, a hyphen, 4 digits and a hyphen, so it is the first digit of the
    // third group, which holds the version.
    EXPECT_EQ(first.Value()[14], '4') << "a random (version 4) UUID";
    auto second = DeviceId::LoadOrCreate(dir);
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(second.Value(), first.Value());

    TempDirectory other;
    auto elsewhere = DeviceId::LoadOrCreate(DataDirectory(other.Path()));
    ASSERT_TRUE(elsewhere.Ok());
    EXPECT_NE(elsewhere.Value(), first.Value()) << "ids differ between installs";

    // An output stream makes no folders, so this relies on the calls above having created the data
    // folder. Stored text that is not a UUID must lead to a new id, not to an error or to the text
    // itself.
    std::ofstream(dir.PathOf(DeviceId::FileName)) << "not-an-id";
    auto replaced = DeviceId::LoadOrCreate(dir);
    ASSERT_TRUE(replaced.Ok());
    EXPECT_TRUE(IsUuid(replaced.Value()));
    EXPECT_NE(replaced.Value(), first.Value());
}

TEST(Uuid, FormAndRandomness) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = NewUuid();
        ASSERT_TRUE(IsUuid(id)) << id;
        EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos) << "lower case";
        // Index 19 opens the fourth group. Its top two bits are fixed at binary 10, which leaves
        // only 8, 9, a or b.
        EXPECT_TRUE(std::string("89ab").find(id[19]) != std::string::npos) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so a single repeated id would make the size less than 200.
    EXPECT_EQ(seen.size(), 200u);
    // In turn: empty, 32 digits without hyphens, a last character that is not hex, and an
    // underscore in a hyphen's place. The last two have the right length, so checking length alone
    // would let them through.
    for (const char* bad : {"", "0123456789abcdef0123456789abcdef", "01234567-89ab-cdef-0123-456789abcdeg",
                            "01234567-89ab-cdef-0123_456789abcdef"})
        EXPECT_FALSE(IsUuid(bad)) << bad;
}

TEST(AtomicFile, ReplacesWholeAndReportsMissingDirectories) {
    TempDirectory tmp;
    const std::string path = tmp / "f.json";
    // The longer text goes first, so a write that left the old tail behind would show up in the
    // read.
    ASSERT_TRUE(AtomicFile::Write(path, "first, longer content").Ok());
    ASSERT_TRUE(AtomicFile::Write(path, "second").Ok());
    EXPECT_EQ(AtomicFile::Read(path).Value(), "second");
    auto missing = AtomicFile::Write(tmp / "no/such/dir/f.json", "x");
    ASSERT_FALSE(missing.Ok());
    EXPECT_NE(missing.Error().find("no/such/dir/f.json"), std::string::npos) << missing.Error();
    EXPECT_FALSE(AtomicFile::Read(tmp / "absent").Ok());
}

TEST(UrlEncoding, OnlyUnreservedCharactersStay) {
    EXPECT_EQ(PercentEncode("https://h:8080/?clientId="), "https%3A%2F%2Fh%3A8080%2F%3FclientId%3D");
    EXPECT_EQ(PercentEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(PercentEncode("a b&c+d%"), "a%20b%26c%2Bd%25");
    // Escaping works on UTF-8 bytes, not characters: this one character is three bytes and becomes
    // three escapes.
    EXPECT_EQ(PercentEncode("中"), "%E4%B8%AD");
    EXPECT_EQ(PercentEncode(""), "");
}

}  // namespace
}  // namespace service
