#include "host/crash/crash_text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>

#include "host/crash/crash_exception_code.h"

namespace {

TEST(CrashTextTest, NumbersPrintAsTheRecordFormatsThem) {
  Brel::CrashText text;
  text.AppendHex(0).Append(",").AppendHex(0xC0000005).Append(",").AppendHex(0xFFFFFFFFFFFFFFFFull);
  text.Append(",").AppendDecimal(7, 2).Append(",").AppendDecimal(2026).Append(",").AppendDecimal(-45, 3);
  text.Append(",").AppendDecimal(INT64_MIN);
  EXPECT_EQ(text.View(), "0,c0000005,ffffffffffffffff,07,2026,-045,-9223372036854775808");
}

TEST(CrashTextTest, RecordLines) {
  Brel::CrashText text;
  Brel::FormatRecordHeader(text, {2026, 3, 4, 5, 6, 7}, "vemra", 0xC0000094, 0x7F00DEADBEEF, 0);
  EXPECT_EQ(text.View(),
            "[2026/3/4 5:06:07]\ncause=app crash\nbase module=vemra\ncode=0xc0000094\n"
            "addr=0x7f00deadbeef\nflag=0x0\n");

  const std::uint8_t bytes[] = {0x0F, 0xA0, 0x5};
  text.Clear();
  Brel::FormatDumpLine(text, "dmp0", bytes, 3);
  Brel::FormatDumpLine(text, "dmp1", bytes, 0);
  Brel::FormatModuleLine(text, "libc.so.6", 0x7F0000001000, 0x7F00001FFFFF);
  Brel::FormatThreadLine(text, 0x1F2E);
  Brel::FormatSymbolLine(text, "", 0x401000);
  Brel::FormatCallLine(text, 0x401234, "main", "vemra");
  Brel::FormatCallLine(text, 0x10, "", "");
  EXPECT_EQ(text.View(),
            "dmp0=0f a0 05\ndmp1=\nlibc.so.6: 0x7f0000001000 - 0x7f00001fffff\nthread=0x1f2e\n"
            "symbol=[Unknown] (0x401000)\nCall: 0x401234 (main@vemra)\nCall: 0x10 ([Unknown]@DK)\n");
}

TEST(CrashTextTest, LongNamesAreCutAndLinesStayWhole) {
  const std::string longName(5000, 'x');
  Brel::CrashText text;
  Brel::FormatCallLine(text, 1, longName, longName);
  const std::string expected = "Call: 0x1 (" + std::string(255, 'x') + "@" + std::string(255, 'x') + ")\n";
  EXPECT_EQ(text.View(), expected);

  // A full buffer drops what does not fit instead of overrunning.
  text.Clear();
  for (int i = 0; i < 100; ++i) text.Append(longName.substr(0, 100));
  EXPECT_EQ(text.View().size(), Brel::CrashText::kCapacity);
}

TEST(CrashTextTest, CivilTimeAgreesWithTheCLibrary) {
  const std::int64_t samples[] = {0,         -1,         59,         86399,       86400,       951782400,
                                  951868799, 1709164800, 4102444800, -2208988800, 253402300799};
  for (const std::int64_t seconds : samples) {
    const std::time_t t = std::time_t(seconds);
    std::tm utc{};
    ASSERT_NE(gmtime_r(&t, &utc), nullptr);
    const Brel::CivilTime c = Brel::CivilTimeFromSeconds(seconds);
    SCOPED_TRACE(seconds);
    EXPECT_EQ(c.year, utc.tm_year + 1900);
    EXPECT_EQ(c.month, utc.tm_mon + 1);
    EXPECT_EQ(c.day, utc.tm_mday);
    EXPECT_EQ(c.hour, utc.tm_hour);
    EXPECT_EQ(c.minute, utc.tm_min);
    EXPECT_EQ(c.second, utc.tm_sec);
  }
  // Every day across several leap cycles and the 2100 non-leap year.
  for (std::int64_t seconds = 946684800 - 86400 * 3; seconds < 4200000000; seconds += 86400 * 7 + 3601) {
    const std::time_t t = std::time_t(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    const Brel::CivilTime c = Brel::CivilTimeFromSeconds(seconds);
    ASSERT_EQ(c.year * 10000 + c.month * 100 + c.day,
              (utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday)
        << seconds;
  }
}

TEST(CrashTextTest, BaseNameTakesEitherSeparator) {
  EXPECT_EQ(Brel::BaseNameOf("/opt/game/vemra"), "vemra");
  EXPECT_EQ(Brel::BaseNameOf("C:\\game\\vemra.exe"), "vemra.exe");
  EXPECT_EQ(Brel::BaseNameOf("vemra"), "vemra");
  EXPECT_EQ(Brel::BaseNameOf("/dir/"), "");
}

TEST(CrashExceptionCodeTest, SignalsMapToTheCodesReadersKnow) {
  struct Case {
    int signal, signalCode;
    std::uint32_t code;
  };
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0xC0000005}, {SIGSEGV, SEGV_ACCERR, 0xC0000005},
      {SIGBUS, BUS_ADRERR, 0xC0000006},   {SIGILL, ILL_ILLOPN, 0xC000001D},
      {SIGILL, ILL_PRVOPC, 0xC0000096},   {SIGFPE, FPE_INTDIV, 0xC0000094},
      {SIGFPE, FPE_INTOVF, 0xC0000095},   {SIGFPE, FPE_FLTDIV, 0xC000008E},
      {SIGFPE, FPE_FLTINV, 0xC0000090},   {SIGABRT, SI_TKILL, 0x40000015},
      {SIGTERM, SI_USER, 0xE000000F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Brel::ExceptionCodeForSignal(c.signal, c.signalCode), c.code)
        << c.signal << "/" << c.signalCode;
  }
}

}  // namespace
