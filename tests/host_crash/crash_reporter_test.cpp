#include "host/crash/crash_reporter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/crash/crash_exception_code.h"
#include "host/crash/crash_signal_stack.h"
#include "host/crash/crash_text.h"
#include "host/crash/crash_window_image.h"
#include "host/crash/process_memory_map.h"
#include "host_crash/bmp_file.h"
#include "host_crash/crash_record_parser.h"
#include "platform/system/executable_path.h"
#include "support/temp_folder.h"

namespace {

// The crashing functions are kept out of line and out of the sanitizers' reach, so that each one
// really executes the faulting instruction and appears as a frame of its own. Volatile operands stop
// the compiler from proving the fault and replacing it with something else.
[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void CrashHostByNullWrite() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void CrashHostByDivideByZero() {
  volatile int dividend = 1;
  volatile int divisor = 0;
  volatile int quotient = dividend / divisor;
  (void)quotient;
}

[[gnu::noinline]] void CrashHostByTrap() { __builtin_trap(); }

[[gnu::noinline]] void CrashHostByAbort() {
  std::abort();
  asm volatile("");  // keeps the call from being a tail call, so this frame stays on the stack
}

[[gnu::noinline]] void ThrowSomething() { throw std::runtime_error("nobody catches this"); }

[[gnu::noinline]] void ThrowOutOfNoexcept() noexcept { ThrowSomething(); }

[[gnu::noinline]] void CrashHostByUncaughtException() { ThrowOutOfNoexcept(); }

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void CrashHostByNullCall() {
  void (*volatile function)() = nullptr;
  function();
}

volatile bool g_keepRecursing = true;

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] int RecurseForever(int depth) {
  volatile char frame[512];
  frame[0] = char(depth);
  if (!g_keepRecursing) return 0;
  return RecurseForever(depth + 1) + frame[0];
}

// A thread that overflows its stack can only be reported from the alternate signal stack.
void CrashHostByStackOverflow() { RecurseForever(0); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::time_t LocalSecondsOf(const crash_test::CrashRecord& r) {
  std::tm t{};
  t.tm_year = r.year - 1900;
  t.tm_mon = r.month - 1;
  t.tm_mday = r.day;
  t.tm_hour = r.hour;
  t.tm_min = r.minute;
  t.tm_sec = r.second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::string TestBinaryName() { return vemra::platform::ExecutablePath().filename().string(); }

const char kCommandLine[] = "host_crash_tests --level 3 \"quoted arg\"";

class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");  // forked children share our addresses
    paths_ = {folder_ / "game.log", folder_ / "game.crash.bmp"};
  }

  // Runs `crash` in a child that armed the reporter, expecting it to die of `signal`.
  void CrashChild(void (*crash)(), int signal, Brel::CrashWindowImageSource image = nullptr) {
    EXPECT_EXIT(
        {
          Brel::ArmCrashReporter(kCommandLine, paths_);
          Brel::SetCrashWindowImageSource(image);
          crash();
        },
        ::testing::KilledBySignal(signal), "");
  }

  crash_test::ParsedLog ParseLog() const { return crash_test::ParseCrashLog(ReadFile(paths_.log)); }

  vemra::testing::TempFolder folder_;
  Brel::CrashReportPaths paths_;
};

struct CrashCase {
  const char* name;
  void (*crash)();
  int signal;
  std::uint32_t code;
  const char* faultingFunction;  // the function holding the faulting instruction, or null
  const char* testFrame;         // the test's own function the walk must show
};

const CrashCase kCrashCases[] = {
    {"null write", CrashHostByNullWrite, SIGSEGV, Brel::kAccessViolationCode, "CrashHostByNullWrite",
     "CrashHostByNullWrite"},
    {"divide by zero", CrashHostByDivideByZero, SIGFPE, Brel::kIntegerDivideByZeroCode,
     "CrashHostByDivideByZero", "CrashHostByDivideByZero"},
    {"trap", CrashHostByTrap, SIGILL, Brel::kIllegalInstructionCode, "CrashHostByTrap", "CrashHostByTrap"},
    {"stack overflow", CrashHostByStackOverflow, SIGSEGV, Brel::kAccessViolationCode, "RecurseForever",
     "RecurseForever"},
    {"abort", CrashHostByAbort, SIGABRT, Brel::kFatalAppExitCode, nullptr, "CrashHostByAbort"},
    {"uncaught exception", CrashHostByUncaughtException, SIGABRT, Brel::kUncaughtCppExceptionCode, nullptr,
     "ThrowOutOfNoexcept"},
};

TEST_F(CrashReporterTest, EachFatalSignalLeavesAWellFormedRecord) {
  auto ourMap = std::make_unique<Brel::ProcessMemoryMap>();
  ASSERT_TRUE(ourMap->Read());
  for (const CrashCase& c : kCrashCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(paths_.log);
    const std::time_t before = std::time(nullptr);
    CrashChild(c.crash, c.signal);
    const std::time_t after = std::time(nullptr);

    const crash_test::ParsedLog log = ParseLog();
    ASSERT_EQ(log.error, "");
    ASSERT_EQ(log.records.size(), 1u);
    const crash_test::CrashRecord& r = log.records[0];

    EXPECT_GE(LocalSecondsOf(r), before - 1);
    EXPECT_LE(LocalSecondsOf(r), after + 1);
    EXPECT_EQ(r.baseModule, TestBinaryName());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_NE(r.thread, 0u);
    EXPECT_EQ(r.commandLine, kCommandLine);
    EXPECT_TRUE(r.imageNone);
    EXPECT_FALSE(std::filesystem::exists(paths_.image));

    // The dumps are the code bytes around the address (the child was forked: same addresses).
    ASSERT_EQ(r.dump0.size(), 64u);
    EXPECT_EQ(std::memcmp(r.dump0.data(), reinterpret_cast<const void*>(r.address), 64), 0);
    ASSERT_EQ(r.dump1.size(), 64u);
    EXPECT_EQ(std::memcmp(r.dump1.data(), reinterpret_cast<const void*>(r.address - 65), 64), 0);

    // The module line is the image that holds the address, as our own map shows it.
    ASSERT_TRUE(r.module.has_value());
    Brel::ProcessMemoryMap::Module image;
    ASSERT_TRUE(ourMap->FindModule(r.address, image));
    EXPECT_EQ(r.module->name, Brel::BaseNameOf(image.path));
    EXPECT_EQ(r.module->first, image.first);
    EXPECT_EQ(r.module->last, image.last);
    // Under ThreadSanitizer the overflow can fault in the runtime's check of the recursion's own access;
    // the walk below must still show the recursion.
    const bool overflowInSanitizer =
        c.crash == CrashHostByStackOverflow && r.module->name.rfind("libtsan", 0) == 0;
    if (overflowInSanitizer) {
      ASSERT_FALSE(r.calls.empty());
    } else if (c.faultingFunction != nullptr) {
      EXPECT_EQ(r.module->name, TestBinaryName());
      ASSERT_TRUE(r.symbol.has_value());
      EXPECT_NE(r.symbol->name.find(c.faultingFunction), std::string::npos) << r.symbol->name;
      EXPECT_LE(r.symbol->address, r.address);
      ASSERT_FALSE(r.calls.empty());
      EXPECT_EQ(r.calls[0].pc, r.address);
    } else {
      // Raised inside the C library: its module is named, in the module line and in the walk.
      EXPECT_NE(r.module->name.find("libc"), std::string::npos) << r.module->name;
      ASSERT_FALSE(r.calls.empty());
      EXPECT_EQ(r.calls[0].module, r.module->name);
    }

    bool testFrameSeen = false;
    for (const crash_test::CallLine& call : r.calls) {
      if (call.function.find(c.testFrame) != std::string::npos) {
        testFrameSeen = true;
        EXPECT_EQ(call.module, TestBinaryName());
      }
    }
    EXPECT_TRUE(testFrameSeen) << ReadFile(paths_.log);
  }
}

TEST_F(CrashReporterTest, JumpToNullPrintsEmptyDumpsAndNoModule) {
  CrashChild(CrashHostByNullCall, SIGSEGV);
  const crash_test::ParsedLog log = ParseLog();
  ASSERT_EQ(log.error, "");
  ASSERT_EQ(log.records.size(), 1u);
  const crash_test::CrashRecord& r = log.records[0];
  EXPECT_EQ(r.code, Brel::kAccessViolationCode);
  EXPECT_EQ(r.address, 0u);
  EXPECT_TRUE(r.dump0.empty());
  EXPECT_TRUE(r.dump1.empty());
  EXPECT_FALSE(r.module.has_value());
  EXPECT_FALSE(r.symbol.has_value());
  ASSERT_FALSE(r.calls.empty());
  EXPECT_EQ(r.calls[0].pc, 0u);
  EXPECT_EQ(r.calls[0].function, "[Unknown]");
  EXPECT_EQ(r.calls[0].module, "DK");
}

// Two 2x2 frames, top row first, pixels B, G, R, A.
const std::uint8_t kFirstFrame[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::uint8_t kSecondFrame[16] = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 9, 9, 9, 9};

bool FirstFrame(Brel::CrashWindowImageView& view) {
  view = {kFirstFrame, 2, 2};
  return true;
}

bool SecondFrame(Brel::CrashWindowImageView& view) {
  view = {kSecondFrame, 2, 2};
  return true;
}

TEST_F(CrashReporterTest, TwoCrashesAppendTwoRecordsAndTheImageOfTheLast) {
  // Text already in the log (debug output) stays in front of the records.
  const std::string earlier = "script error: earlier text\n";
  std::ofstream(paths_.log) << earlier;
  CrashChild(CrashHostByNullWrite, SIGSEGV, FirstFrame);
  const std::string firstImage = ReadFile(paths_.image);
  EXPECT_EQ(std::vector<std::uint8_t>(firstImage.begin(), firstImage.end()),
            crash_test::BmpFile(kFirstFrame, 2, 2));
  CrashChild(CrashHostByAbort, SIGABRT, SecondFrame);

  const std::string text = ReadFile(paths_.log);
  ASSERT_EQ(text.substr(0, earlier.size()), earlier);
  const crash_test::ParsedLog log = crash_test::ParseCrashLog(text.substr(earlier.size()));
  ASSERT_EQ(log.error, "");
  ASSERT_EQ(log.records.size(), 2u);
  EXPECT_EQ(log.records[0].code, Brel::kAccessViolationCode);
  EXPECT_EQ(log.records[1].code, Brel::kFatalAppExitCode);
  EXPECT_FALSE(log.records[0].imageNone);
  EXPECT_FALSE(log.records[1].imageNone);

  const std::vector<std::uint8_t> expected = crash_test::BmpFile(kSecondFrame, 2, 2);
  const std::string image = ReadFile(paths_.image);
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.end()), expected);
}

TEST_F(CrashReporterTest, UnwritableLogStillWritesTheImage) {
  paths_.log = folder_ / "missing/game.log";
  CrashChild(CrashHostByNullWrite, SIGSEGV, FirstFrame);
  EXPECT_FALSE(std::filesystem::exists(paths_.log));
  const std::string image = ReadFile(paths_.image);
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.end()), crash_test::BmpFile(kFirstFrame, 2, 2));
}

TEST_F(CrashReporterTest, StackOverflowOnAnotherThreadIsReportedForThatThread) {
  // The child names its main thread in the command line, so the record can be checked against it.
  EXPECT_EXIT(
      {
        Brel::ArmCrashReporter(std::to_string(gettid()), paths_);
        std::thread worker([] {
          Brel::ThreadCrashStack crashStack;
          if (crashStack.Installed()) CrashHostByStackOverflow();
        });
        worker.join();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const crash_test::ParsedLog log = ParseLog();
  ASSERT_EQ(log.error, "");
  ASSERT_EQ(log.records.size(), 1u);
  const crash_test::CrashRecord& r = log.records[0];
  EXPECT_NE(r.thread, std::stoull(r.commandLine));
  ASSERT_TRUE(r.symbol.has_value());
#if !defined(__SANITIZE_THREAD__)
  // Under ThreadSanitizer every call first enters the sanitizer's runtime, on the same stack, so the
  // overflow may fault there instead; the other builds check where it faulted.
  EXPECT_NE(r.symbol->name.find("RecurseForever"), std::string::npos) << r.symbol->name;
#endif
}

TEST(CrashReportPathsTest, DefaultPathsSitBesideTheExecutable) {
  const std::string executable = vemra::platform::ExecutablePath().string();
  ASSERT_FALSE(executable.empty());
  const Brel::CrashReportPaths paths = Brel::DefaultCrashReportPaths();
  EXPECT_EQ(paths.log, executable + ".log");
  EXPECT_EQ(paths.image, executable + ".crash.bmp");
}

}  // namespace
