#pragma once
// Owner-only file modes for the service's data: folders 0700 and files 0600, whatever the
// process's umask, so that other local users can read neither messages nor uploads nor keys.
// Folders made on first start, files written later (uploads) and data left by older versions
// with wider modes all go through here.

#include <string>

#include "service/Result.h"

namespace server {

class FileModes {
public:
    static constexpr unsigned FolderMode = 0700;
    static constexpr unsigned FileMode = 0600;

    // Creates `folder` and its missing parents; the folder itself ends up owner-only.
    static service::Result<void> MakeFolder(const std::string& folder);
    // Makes an empty file owner-only before anything opens it (SQLite gives its -wal and -shm
    // files the mode of the database file). Keeps an existing file's content.
    static service::Result<void> MakeFile(const std::string& file);
    // Narrows `root` and everything below it: folders to 0700, regular files to 0600. Links are
    // not followed, so nothing outside the tree changes.
    static service::Result<void> Narrow(const std::string& root);
};

}  // namespace server
