#pragma once
// A fresh directory under the system's temporary folder for one test, removed with everything in
// it when the test ends. Tests never touch the real home or data directory.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace service::testing {

class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stepback-test-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        _path = made ? made : "";
    }
    ~TempDirectory() {
        std::error_code ignored;
        if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& Path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

}  // namespace service::testing
