#pragma once

// The replaceable table of file operations behind every engine file reader.
//
// Readers never call the operating system themselves; they go through these eight function objects, so
// tests and tools can substitute a file system. The defaults work on Linux file descriptors and reach
// the disk through the file-name boundary (engine names: `\`, any case, Shift-JIS). A handle is an
// opaque pointer-sized value; -1 is the invalid handle.
//
// The table is written only before other threads start (or by tests), and read without a lock.

#include <cstdint>
#include <functional>

namespace Brel {

using FileHandle = std::intptr_t;

namespace FileHooks {

// The handle that means "no file".
extern std::function<FileHandle()> InvalidHandle;
extern std::function<bool(FileHandle)> IsValid;
// Opens an existing regular file for reading; the invalid handle when it cannot.
extern std::function<FileHandle(const char* name)> Open;
extern std::function<void(FileHandle)> Close;
// Reads up to `count` bytes (short only at the end of the file); `got` receives the count delivered.
extern std::function<bool(FileHandle, void* destination, std::uint32_t count, std::uint32_t* got)> Read;
// Origin 0 start, 1 current, 2 end. Returns the new position, 0 for an unknown origin, 0xFFFFFFFF when
// the position would be negative or the handle is bad.
extern std::function<std::uint32_t(FileHandle, std::int32_t distance, std::int32_t origin)> Seek;
// File size (0xFFFFFFFF on error).
extern std::function<std::uint32_t(FileHandle)> Size;
// Current position of the file (0xFFFFFFFF on error).
extern std::function<std::uint32_t(FileHandle)> Tell;

// Puts the Linux defaults back (tests that replace hooks call this when they finish).
void InstallDefaults();

}  // namespace FileHooks

}  // namespace Brel
