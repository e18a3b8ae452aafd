#pragma once
// The app's log sink: every engine::Log line, with a timestamp and its level, goes to stderr and
// to an owner-only (0600) log file (normally in the data directory) through spdlog.
//
// Implements: engine::Log's sink. Not: log viewing, remote logging.

#include <string>

#include "engine/Log.h"

namespace platform {

class SpdlogSink {
public:
    // Installs the sink for the whole process. The file is appended to and rotated at a few MB, so a
    // long-lived install does not fill the disk; its folder is made when missing. Returns false (and
    // logs to stderr only) when the file cannot be opened.
    static bool Install(const std::string& logFilePath);
    // Restores the engine's default sink and flushes the file.
    static void Uninstall();
    // Forces buffered lines to the file (the sink already flushes on warnings and errors).
    static void Flush();
};

}  // namespace platform
