#pragma once
// Writes a whole file so that readers see either the old content or the new, never a mix: the
// text goes to a temporary file in the same directory, is flushed to disk, and replaces the old
// file by rename. A failure at any step leaves the old file as it was and removes the temporary.
// Several processes may write the same file at once (the app and `stepback camera` share a data
// folder): each write has a temporary of its own, locked while it is written, so that the clean-up
// of interrupted writes never takes one that is still being written.
// Tests can make a chosen step fail through a hook, as a full disk or a crash would.

#include <functional>
#include <string>
#include <string_view>

#include "service/Result.h"

namespace service {

enum class AtomicWriteStep { Create, Write, Sync, Rename };

class AtomicFile {
public:
    // Called before each step; a non-zero errno value makes that step fail with it. A failing
    // Write step has already written half of the content, as a disk that fills up would.
    using FaultHook = std::function<int(AtomicWriteStep)>;

    static Result<void> Write(const std::string& path, std::string_view content);
    // Reads a whole file; a missing file is an error whose message says so.
    static Result<std::string> Read(const std::string& path);

    // Removes temporary files that an interrupted earlier Write of `path` left beside it
    // ("<name>.tmp-<pid>-<n>-" + six characters, or "<name>.tmp-" + six characters from earlier
    // versions); nothing else is touched. A temporary file whose writer is still at work (it holds
    // the file's lock; the kernel drops the lock when the writer dies, or the pid in its name is a
    // running process's) is left alone, and so is one that cannot be locked at all. Returns how
    // many it removed.
    static int RemoveLeftovers(const std::string& path);

    // Whether anything (even a dangling link) stands at `path`.
    static bool Exists(const std::string& path);
    // Renames a file that cannot be read as what it should be to "<path>.corrupt-<UTC time>" (a
    // number added when that is taken), so the user's data is kept for inspection and the caller can
    // go on as if it were absent. Returns the new path, or why the rename failed.
    static Result<std::string> MoveAside(const std::string& path);

    static void SetFaultHookForTests(FaultHook hook);
};

}  // namespace service
