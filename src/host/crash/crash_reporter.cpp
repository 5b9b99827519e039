#include "host/crash/crash_reporter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

#include "host/crash/bmp_image.h"
#include "host/crash/crash_exception_code.h"
#include "host/crash/crash_signal_stack.h"
#include "host/crash/crash_text.h"
#include "host/crash/crash_window_image.h"
#include "host/crash/elf_symbol_table.h"
#include "host/crash/memory_prefix_read.h"
#include "host/crash/process_memory_map.h"
#include "platform/system/executable_path.h"

namespace Brel {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kMaxFrames = 128;
constexpr std::size_t kDumpSize = 64;
// The second dump covers the bytes from address - 65 to address - 2.
constexpr std::uintptr_t kDumpBeforeOffset = 65;

// A string kept in fixed storage, cut to its capacity.
template <std::size_t N>
struct FixedString {
  char text[N] = {};
  std::size_t size = 0;
  void Assign(std::string_view value) {
    size = std::min(value.size(), N - 1);
    std::memcpy(text, value.data(), size);
    text[size] = '\0';
  }
  std::string_view View() const { return {text, size}; }
};

// Everything the handler touches, made when first arming and never freed, so that no part of it is
// destroyed under a crash that happens during exit.
struct CrashReporterState {
  FixedString<4096> logPath;
  FixedString<4096> imagePath;
  FixedString<256> baseModule;
  FixedString<8192> commandLine;
  long utcOffsetSeconds = 0;
  ElfSymbolTable executableSymbols;
  ThreadCrashStack armingThreadStack;
  std::terminate_handler previousTerminate = nullptr;
  // The thread writing a record; 0 while none is.
  std::atomic<pid_t> reportingThread{0};
  // Set by the terminate handler just before it aborts, so the abort is reported as what it is.
  std::atomic<std::uint32_t> pendingCode{0};
  // Scratch for the handler.
  ProcessMemoryMap memoryMap;
  CrashText text;
  std::uintptr_t frames[kMaxFrames];
  std::uint8_t dump[kDumpSize];
};

CrashReporterState* g_state = nullptr;

pid_t CurrentThreadId() { return pid_t(syscall(SYS_gettid)); }

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    text.remove_prefix(std::size_t(count));
  }
}

// Writes `state.text` as one write and empties it.
void Flush(CrashReporterState& state, int fd) {
  WriteAll(fd, state.text.View());
  state.text.Clear();
}

long LocalUtcOffsetSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  return localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
}

struct FunctionName {
  std::string_view name;
  std::uintptr_t address = 0;
};

bool FindFunction(const CrashReporterState& state, std::uintptr_t address, FunctionName& found) {
  ElfSymbolTable::Symbol symbol;
  if (state.executableSymbols.Find(address, symbol)) {
    found = {symbol.name, symbol.address};
    return true;
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_saddr == nullptr) return false;
  found = {info.dli_sname != nullptr ? info.dli_sname : "", reinterpret_cast<std::uintptr_t>(info.dli_saddr)};
  return true;
}

// ---- stack walk ----

struct StackWalk {
  std::uintptr_t* frames;
  std::size_t count = 0;
  bool reachedCrashedFrame = false;
};

// The unwinder first visits the handler's own frames and the signal trampoline; the frame after the
// trampoline is marked as interrupted by a signal (its address is the faulting instruction itself,
// not a return address), and the record starts there.
_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* argument) {
  StackWalk& walk = *static_cast<StackWalk*>(argument);
  int interrupted = 0;
  const std::uintptr_t pc = _Unwind_GetIPInfo(context, &interrupted);
  if (!walk.reachedCrashedFrame) {
    if (interrupted == 0) return _URC_NO_REASON;
    walk.reachedCrashedFrame = true;
  } else if (pc == 0) {
    return _URC_END_OF_STACK;
  }
  walk.frames[walk.count++] = pc;
  return walk.count == kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// Frame-pointer chain: each frame holds the caller's frame pointer and then the return address.
std::size_t WalkFramePointers(CrashReporterState& state, const ucontext_t& context) {
  std::size_t count = 0;
  state.frames[count++] = std::uintptr_t(context.uc_mcontext.gregs[REG_RIP]);
  std::uintptr_t frame = std::uintptr_t(context.uc_mcontext.gregs[REG_RBP]);
  while (count < kMaxFrames && frame != 0 && frame % sizeof(void*) == 0) {
    std::uintptr_t link[2];
    if (ReadMemoryPrefix(frame, reinterpret_cast<std::uint8_t*>(link), sizeof link, &state.memoryMap) !=
        sizeof link) {
      break;
    }
    if (link[1] == 0) break;
    state.frames[count++] = link[1];
    if (link[0] <= frame) break;  // the chain must climb the stack, or it is not a chain
    frame = link[0];
  }
  return count;
}

std::size_t WalkStack(CrashReporterState& state, const ucontext_t& context) {
  StackWalk walk{state.frames};
  _Unwind_Backtrace(CollectFrame, &walk);
  if (walk.count > 1) return walk.count;
  return WalkFramePointers(state, context);
}

// ---- the record ----

void WriteDump(CrashReporterState& state, int fd, std::string_view key, std::uintptr_t from) {
  const std::size_t count = ReadMemoryPrefix(from, state.dump, kDumpSize, &state.memoryMap);
  FormatDumpLine(state.text, key, state.dump, count);
  Flush(state, fd);
}

void WriteCallLines(CrashReporterState& state, int fd, const ucontext_t& context) {
  const std::size_t count = WalkStack(state, context);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uintptr_t pc = state.frames[i];
    // Callers' addresses are return addresses: the call itself is the byte before.
    const std::uintptr_t lookup = i == 0 || pc == 0 ? pc : pc - 1;
    FunctionName function;
    FindFunction(state, lookup, function);
    ProcessMemoryMap::Module module;
    const bool inModule = state.memoryMap.FindModule(lookup, module);
    FormatCallLine(state.text, pc, function.name, inModule ? BaseNameOf(module.path) : std::string_view());
    Flush(state, fd);
  }
}

void WriteRecord(CrashReporterState& state, int fd, std::uint32_t code, const ucontext_t& context) {
  const std::uintptr_t address = std::uintptr_t(context.uc_mcontext.gregs[REG_RIP]);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  FormatRecordHeader(state.text, CivilTimeFromSeconds(std::int64_t(now.tv_sec) + state.utcOffsetSeconds),
                     state.baseModule.View(), code, address, 0);
  Flush(state, fd);

  state.memoryMap.Read();
  WriteDump(state, fd, "dmp0", address);
  WriteDump(state, fd, "dmp1", address - kDumpBeforeOffset);

  ProcessMemoryMap::Module module;
  if (state.memoryMap.FindModule(address, module)) {
    FormatModuleLine(state.text, BaseNameOf(module.path), module.first, module.last);
    Flush(state, fd);
  }
  FormatThreadLine(state.text, std::uint64_t(CurrentThreadId()));
  Flush(state, fd);
  FunctionName symbol;
  if (FindFunction(state, address, symbol)) {
    FormatSymbolLine(state.text, symbol.name, symbol.address);
    Flush(state, fd);
  }
  WriteCallLines(state, fd, context);
  state.text.Append("cmdline=").Append(state.commandLine.View()).Append("\n");
  Flush(state, fd);
}

// The image goes to its file row by row straight from the source's memory, bottom row first.
bool WriteWindowImage(const CrashReporterState& state, const CrashWindowImageView& view) {
  const auto header = EncodeBmpHeader(view.width, view.height);
  if (!header || view.bgra == nullptr) return false;
  const int fd = open(state.imagePath.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  WriteAll(fd, {reinterpret_cast<const char*>(header->data()), header->size()});
  const std::size_t rowBytes = std::size_t(view.width) * 4;
  for (std::uint32_t row = view.height; row-- > 0;) {
    WriteAll(fd, {reinterpret_cast<const char*>(view.bgra) + row * rowBytes, rowBytes});
  }
  close(fd);
  return true;
}

void RestoreDefaultActions() {
  for (const int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

void OnFatalSignal(int signal, siginfo_t* info, void* rawContext) {
  CrashReporterState& state = *g_state;
  const pid_t self = CurrentThreadId();
  pid_t reporting = 0;
  if (!state.reportingThread.compare_exchange_strong(reporting, self)) {
    if (reporting == self) {
      // Crashed while writing the record: give up on it and die of this signal.
      RestoreDefaultActions();
      raise(signal);
      return;
    }
    // Another thread is writing its record and will end the process.
    for (;;) {
      timespec pause{0, 10'000'000};
      nanosleep(&pause, nullptr);
    }
  }

  const ucontext_t& context = *static_cast<const ucontext_t*>(rawContext);
  const std::uint32_t pending = state.pendingCode.load();
  const std::uint32_t code =
      signal == SIGABRT && pending != 0 ? pending : ExceptionCodeForSignal(signal, info->si_code);

  CrashWindowImageView image;
  const CrashWindowImageSource source = GetCrashWindowImageSource();
  const bool haveImage = source != nullptr && source(image) && EncodeBmpHeader(image.width, image.height);

  const int log = open(state.logPath.text, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log >= 0) {
    WriteRecord(state, log, code, context);
    if (!haveImage) WriteAll(log, "image=none\n");
    close(log);
  }
  if (haveImage) WriteWindowImage(state, image);

  // Die of the original signal: it is pending until this handler returns, and a fault that
  // returns re-runs the faulting instruction, now under the default action.
  RestoreDefaultActions();
  raise(signal);
}

[[noreturn]] void OnTerminate() {
  g_state->pendingCode.store(kUncaughtCppExceptionCode);
  // The standard library's handler names the uncaught exception on stderr before it aborts.
  if (g_state->previousTerminate != nullptr) g_state->previousTerminate();
  std::abort();
}

// Runs the unwinder and the symbol lookup once, so their first-use set-up (lazy binding, caches)
// happens here rather than inside the handler.
void WarmUpHandlerPaths() {
  _Unwind_Backtrace([](_Unwind_Context*, void*) { return _URC_END_OF_STACK; }, nullptr);
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&WarmUpHandlerPaths), &info);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
}

}  // namespace

CrashReportPaths DefaultCrashReportPaths() {
  const std::string executable = vemra::platform::ExecutablePath().string();
  return {executable + ".log", executable + ".crash.bmp"};
}

bool ArmCrashReporter(std::string_view commandLine) {
  return ArmCrashReporter(commandLine, DefaultCrashReportPaths());
}

bool ArmCrashReporter(std::string_view commandLine, const CrashReportPaths& paths) {
  const bool firstArming = g_state == nullptr;
  if (firstArming) {
    g_state = new CrashReporterState;
    const std::string executable = vemra::platform::ExecutablePath().string();
    g_state->baseModule.Assign(BaseNameOf(executable));
    g_state->executableSymbols.Open(executable.c_str(), ExecutableLoadBias());
    WarmUpHandlerPaths();
  }
  CrashReporterState& state = *g_state;
  state.logPath.Assign(paths.log);
  state.imagePath.Assign(paths.image);
  state.commandLine.Assign(commandLine);
  state.utcOffsetSeconds = LocalUtcOffsetSeconds();

  bool installed = true;
  for (const int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    installed = sigaction(signal, &action, nullptr) == 0 && installed;
  }
  const std::terminate_handler previous = std::set_terminate(OnTerminate);
  if (previous != OnTerminate) state.previousTerminate = previous;
  return installed;
}

}  // namespace Brel
