#pragma once

// Text for the crash record, built without allocating so that the fatal-signal handler can use it.
//
// Record layout (appended to "<executable>.log"; numbers are lower-case hexadecimal without leading
// zeros, pointers printed at their full 64-bit width):
//   [year/month/day hour:mm:ss]        local time of the crash
//   cause=app crash
//   base module=<executable file name>
//   code=0x<exception code>  addr=0x<faulting address>  flag=0x<flags>   (one line each)
//   dmp0=<up to 64 bytes from the address, "%02x" separated by one space>
//   dmp1=<up to 64 bytes from address - 65>
//   <module>: 0x<first byte> - 0x<last byte>          the module holding the address, if any
//   thread=0x<thread id>
//   symbol=<name> (0x<symbol address>)                when a symbol covers the address
//   Call: 0x<pc> (<function or [Unknown]>@<module or DK>)   one per frame, innermost first
// The header (time to flag) is one write; every other line is written as soon as it is built.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Brel {

// One or more record lines in a fixed buffer. Appends past the capacity are cut off, so a line can
// never overrun; the formatters below cap names so that a whole line always fits.
class CrashText {
 public:
  static constexpr std::size_t kCapacity = 2048;
  // Longest name the record prints (the size of the name buffers the record format was made with).
  static constexpr std::size_t kMaxNameLength = 255;

  CrashText& Append(std::string_view text);
  CrashText& AppendName(std::string_view name);  // at most kMaxNameLength characters
  CrashText& AppendHex(std::uint64_t value);
  CrashText& AppendDecimal(std::int64_t value, int minimumDigits = 1);
  void Clear() { size_ = 0; }
  std::string_view View() const { return {text_, size_}; }

 private:
  char text_[kCapacity];
  std::size_t size_ = 0;
};

struct CivilTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The calendar date and time of a count of seconds since 1970-01-01 00:00 (proleptic Gregorian).
// Pass local seconds (UTC seconds plus the zone offset) to get local time without the C library,
// whose time-zone functions take locks.
CivilTime CivilTimeFromSeconds(std::int64_t seconds);

// The part of a path after its last '/' or '\'.
std::string_view BaseNameOf(std::string_view path);

void FormatRecordHeader(CrashText& out, const CivilTime& time, std::string_view baseModule,
                        std::uint64_t code, std::uint64_t address, std::uint64_t flags);
// `key` is "dmp0" or "dmp1"; count may be 0 (unreadable memory).
void FormatDumpLine(CrashText& out, std::string_view key, const std::uint8_t* bytes, std::size_t count);
void FormatModuleLine(CrashText& out, std::string_view module, std::uint64_t first, std::uint64_t last);
void FormatThreadLine(CrashText& out, std::uint64_t threadId);
void FormatSymbolLine(CrashText& out, std::string_view name, std::uint64_t address);
// An empty function prints "[Unknown]", an empty module "DK".
void FormatCallLine(CrashText& out, std::uint64_t pc, std::string_view function, std::string_view module);

}  // namespace Brel
