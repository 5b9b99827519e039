#pragma once

// Debug output into the log file: while the game runs, every text sent to the debug-output channel
// (platform/debug_output.h: allocator reports, script errors and the like) is appended to the same file
// as the crash records, as it arrives, with no line break added.

#include <string>

namespace Brel {

// Routes debug output to `logPath` (normally DefaultCrashReportPaths().log), opened for appending.
// False, with the channel left as it was, when the file cannot be opened.
bool SendDebugOutputToLog(const std::string& logPath);

}  // namespace Brel
