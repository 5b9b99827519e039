#pragma once

// The crash record writer. Start-up arms it first of all, with the command line; from then on a fatal
// signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or std::terminate appends a record to the log file
// (layout in host/crash_text.h) and writes the window image (host/crash_window_image.h,
// host/crash/bmp_image.h), and the process then dies of the original signal.
//
// The handler runs on an alternate stack and avoids the allocator and C library locks: its storage is
// set up when arming, text is formatted by host/crash_text.h and written with write(2), local time comes
// from the zone offset taken when arming, memory is read with host/memory_prefix_read.h, modules come
// from /proc/self/maps, names from the executable's symbol table or else the dynamic symbols (dladdr),
// and the stack walk is the compiler runtime's unwinder (_Unwind_Backtrace, warmed up when arming),
// which steps through the signal frame into the crashed code; when it cannot, the frame-pointer chain
// from the signal context is followed instead. Function names are printed as the symbol tables hold
// them (mangled C++ names): demangling allocates.
//
// The record's lines are those of host/crash_text.h, followed by "cmdline=<the command line>" (so a
// record says how the crashed run was started) and, when no window image is written, "image=none".

#include <string>
#include <string_view>

namespace Brel {

struct CrashReportPaths {
  std::string log;    // appended to
  std::string image;  // replaced
};

// "<executable path>.log" and "<executable path>.crash.bmp".
CrashReportPaths DefaultCrashReportPaths();

// Installs the handlers (replacing any installed before, a sanitizer's included) and an alternate
// signal stack for the calling thread. Arming again replaces the paths and the command line. Arm
// before other threads start: the paths are not guarded against a crash in the middle of re-arming.
// False when the handlers could not be installed.
bool ArmCrashReporter(std::string_view commandLine);
bool ArmCrashReporter(std::string_view commandLine, const CrashReportPaths& paths);

}  // namespace Brel
