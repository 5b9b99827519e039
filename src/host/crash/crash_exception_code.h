#pragma once

// The exception code a crash record gives for a fatal signal. The record's readers know the codes of
// the original platform, so each signal maps to the code of the matching exception there:
//
//   SIGSEGV                      0xC0000005  access violation
//   SIGBUS                       0xC0000006  in-page error (a mapped file page that cannot be read)
//   SIGILL                       0xC000001D  illegal instruction (0xC0000096 for a privileged one)
//   SIGFPE integer divide        0xC0000094  integer divide by zero
//   SIGFPE integer overflow      0xC0000095
//   SIGFPE float divide          0xC000008E; overflow 0xC0000091; underflow 0xC0000093;
//          inexact 0xC000008F; invalid 0xC0000090; subscript 0xC000008C; other 0xC0000090
//   SIGABRT                      0x40000015  fatal application exit (what abort() reports there)
//   std::terminate               0xE06D7363  the C++ exception code (an exception nobody caught)
//   any other signal             0xE0000000 + the signal number

#include <cstdint>

namespace Brel {

inline constexpr std::uint32_t kAccessViolationCode = 0xC0000005;
inline constexpr std::uint32_t kInPageErrorCode = 0xC0000006;
inline constexpr std::uint32_t kIllegalInstructionCode = 0xC000001D;
inline constexpr std::uint32_t kPrivilegedInstructionCode = 0xC0000096;
inline constexpr std::uint32_t kIntegerDivideByZeroCode = 0xC0000094;
inline constexpr std::uint32_t kIntegerOverflowCode = 0xC0000095;
inline constexpr std::uint32_t kFatalAppExitCode = 0x40000015;
inline constexpr std::uint32_t kUncaughtCppExceptionCode = 0xE06D7363;

// `signalCode` is the siginfo's si_code.
std::uint32_t ExceptionCodeForSignal(int signal, int signalCode);

}  // namespace Brel
