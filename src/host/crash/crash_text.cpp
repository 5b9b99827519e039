#include "host/crash/crash_text.h"

#include <algorithm>
#include <cstring>

namespace Brel {

CrashText& CrashText::Append(std::string_view text) {
  const std::size_t count = std::min(text.size(), kCapacity - size_);
  std::memcpy(text_ + size_, text.data(), count);
  size_ += count;
  return *this;
}

CrashText& CrashText::AppendName(std::string_view name) {
  return Append(name.substr(0, std::min(name.size(), kMaxNameLength)));
}

CrashText& CrashText::AppendHex(std::uint64_t value) {
  char digits[16];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::reverse(digits, digits + count);
  return Append({digits, std::size_t(count)});
}

CrashText& CrashText::AppendDecimal(std::int64_t value, int minimumDigits) {
  char digits[24];
  int count = 0;
  const bool negative = value < 0;
  // Work on the magnitude as unsigned so the most negative value does not overflow.
  std::uint64_t magnitude = negative ? 0 - std::uint64_t(value) : std::uint64_t(value);
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count < minimumDigits && count < 20) digits[count++] = '0';
  if (negative) digits[count++] = '-';
  std::reverse(digits, digits + count);
  return Append({digits, std::size_t(count)});
}

CivilTime CivilTimeFromSeconds(std::int64_t seconds) {
  // Days and seconds of the day, flooring so that times before 1970 also come out right.
  std::int64_t days = seconds / 86400;
  std::int64_t secondOfDay = seconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  // Civil-from-days over 400-year eras whose years start on 1 March, so the leap day ends a year.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 = March
  CivilTime time;
  time.day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  time.month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  time.year = int(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
  time.hour = int(secondOfDay / 3600);
  time.minute = int(secondOfDay / 60 % 60);
  time.second = int(secondOfDay % 60);
  return time;
}

std::string_view BaseNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void FormatRecordHeader(CrashText& out, const CivilTime& time, std::string_view baseModule,
                        std::uint64_t code, std::uint64_t address, std::uint64_t flags) {
  out.Append("[").AppendDecimal(time.year).Append("/").AppendDecimal(time.month);
  out.Append("/").AppendDecimal(time.day).Append(" ").AppendDecimal(time.hour);
  out.Append(":").AppendDecimal(time.minute, 2).Append(":").AppendDecimal(time.second, 2).Append("]\n");
  out.Append("cause=app crash\n");
  out.Append("base module=").AppendName(baseModule).Append("\n");
  out.Append("code=0x").AppendHex(code).Append("\n");
  out.Append("addr=0x").AppendHex(address).Append("\n");
  out.Append("flag=0x").AppendHex(flags).Append("\n");
}

void FormatDumpLine(CrashText& out, std::string_view key, const std::uint8_t* bytes, std::size_t count) {
  out.Append(key).Append("=");
  for (std::size_t i = 0; i < count; ++i) {
    const char pair[3] = {' ', "0123456789abcdef"[bytes[i] >> 4], "0123456789abcdef"[bytes[i] & 0xF]};
    out.Append(i == 0 ? std::string_view(pair + 1, 2) : std::string_view(pair, 3));
  }
  out.Append("\n");
}

void FormatModuleLine(CrashText& out, std::string_view module, std::uint64_t first, std::uint64_t last) {
  out.AppendName(module).Append(": 0x").AppendHex(first).Append(" - 0x").AppendHex(last).Append("\n");
}

void FormatThreadLine(CrashText& out, std::uint64_t threadId) {
  out.Append("thread=0x").AppendHex(threadId).Append("\n");
}

void FormatSymbolLine(CrashText& out, std::string_view name, std::uint64_t address) {
  out.Append("symbol=").AppendName(name.empty() ? "[Unknown]" : name);
  out.Append(" (0x").AppendHex(address).Append(")\n");
}

void FormatCallLine(CrashText& out, std::uint64_t pc, std::string_view function, std::string_view module) {
  out.Append("Call: 0x").AppendHex(pc).Append(" (").AppendName(function.empty() ? "[Unknown]" : function);
  out.Append("@").AppendName(module.empty() ? "DK" : module).Append(")\n");
}

}  // namespace Brel
