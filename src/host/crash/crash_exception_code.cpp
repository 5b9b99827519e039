#include "host/crash/crash_exception_code.h"

#include <csignal>

namespace Brel {

namespace {

std::uint32_t FloatingPointCode(int signalCode) {
  switch (signalCode) {
    case FPE_INTDIV: return kIntegerDivideByZeroCode;
    case FPE_INTOVF: return kIntegerOverflowCode;
    case FPE_FLTDIV: return 0xC000008E;
    case FPE_FLTOVF: return 0xC0000091;
    case FPE_FLTUND: return 0xC0000093;
    case FPE_FLTRES: return 0xC000008F;
    case FPE_FLTSUB: return 0xC000008C;
    default: return 0xC0000090;  // invalid operation
  }
}

}  // namespace

std::uint32_t ExceptionCodeForSignal(int signal, int signalCode) {
  switch (signal) {
    case SIGSEGV: return kAccessViolationCode;
    case SIGBUS: return kInPageErrorCode;
    case SIGILL: return signalCode == ILL_PRVOPC ? kPrivilegedInstructionCode : kIllegalInstructionCode;
    case SIGFPE: return FloatingPointCode(signalCode);
    case SIGABRT: return kFatalAppExitCode;
    default: return 0xE0000000u + std::uint32_t(signal);
  }
}

}  // namespace Brel
