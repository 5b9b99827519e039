#include "format_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using sqstd::FormatArg;

std::string fmt(const std::string& format, std::vector<FormatArg> args) {
  auto r = sqstd::format_values(format, args);
  return r.ok ? r.text : std::string("error: ") + r.error;
}

FormatArg I(int v) { return FormatArg::of_integer(v); }
FormatArg F(float v) { return FormatArg::of_float(v); }
FormatArg S(std::string_view v) { return FormatArg::of_string(v); }

struct Case {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

TEST(FormatCore, ConversionsFlagsWidthAndPrecision) {
  const Case cases[] = {
      {"%s=%d 0x%04X", {S("id"), I(42), I(255)}, "id=42 0x00FF"},
      {"%i|%5d|%-5d|%05d|%+d|% d", {I(7), I(7), I(7), I(7), I(7), I(7)}, "7|    7|7    |00007|+7| 7"},
      {"%u", {I(-1)}, "4294967295"},
      {"%x %X %o %#x %#o", {I(255), I(255), I(8), I(255), I(8)}, "ff FF 10 0xff 010"},
      {"%x", {I(-1)}, "ffffffff"},
      {"%c%c", {I(65), I(321)}, "AA"},
      {"%d %x", {F(1.9f), F(1.5f)}, "1 1"},  // integer conversions truncate floats
      {"%d", {F(-2.7f)}, "-2"},
      {"%f", {I(3)}, "3.000000"},  // float conversions take integers
      {"%.2f|%8.3f|%-8.1f|%+.1e|%G",
       {F(2.5f), F(2.5f), F(2.5f), F(2.5f), F(1e-10f)},
       "2.50|   2.500|2.5     |+2.5e+00|1E-10"},
      {"%.3s|%5s|%-5s|%.0s", {S("abcdef"), S("ab"), S("ab"), S("x")}, "abc|   ab|ab   |"},
      {"%99d", {I(1)}, nullptr},  // two-digit widths work (checked by length below)
      {"100%%", {}, "100%"},
      {"%d", {I(1), I(2), I(3)}, "1"},  // extra arguments are ignored
      {"%d", {I(-2147483647 - 1)}, "-2147483648"},
  };
  for (const auto& c : cases) {
    if (!c.expected) continue;
    EXPECT_EQ(fmt(c.format, c.args), c.expected) << c.format;
  }
  EXPECT_EQ(fmt("%99d", {I(1)}).size(), 99u);
  EXPECT_EQ(fmt("%.99f", {F(1.0f)}).size(), 101u);
}

// The float columns of the observed float-to-string table: a 32-bit float widened to double.
TEST(FormatCore, FloatsPrintTheir32BitValue) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* f;
    const char* g10;
    const char* e;
  } rows[] = {
      {0.1f, "0.100000", "0.1000000015", "1.000000e-01"},
      {1.0f / 3, "0.333333", "0.3333333433", "3.333333e-01"},
      {1e10f, "10000000000.000000", "1e+10", "1.000000e+10"},
      {123456789.0f, "123456792.000000", "123456792", "1.234568e+08"},
      {-0.0f, "-0.000000", "-0", "-0.000000e+00"},
      {1e-5f, "0.000010", "9.999999747e-06", "1.000000e-05"},
      {inf, "inf", "inf", "inf"},
      {-inf, "-inf", "-inf", "-inf"},
      {123456.7f, "123456.703125", "123456.7031", "1.234567e+05"},
      {3.4e38f, "339999995214436424907732413799364296704.000000", "3.399999952e+38", "3.400000e+38"},
      {1e-45f, "0.000000", "1.401298464e-45", "1.401298e-45"},
      {3.14159265f, "3.141593", "3.141592741", "3.141593e+00"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(fmt("%f", {F(r.value)}), r.f) << r.f;
    EXPECT_EQ(fmt("%.10g", {F(r.value)}), r.g10) << r.g10;
    EXPECT_EQ(fmt("%e", {F(r.value)}), r.e) << r.e;
  }
  const float negative_nan = -std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(fmt("%f", {F(negative_nan)}), "-nan");
  EXPECT_EQ(fmt("%f", {F(-negative_nan)}), "nan");
}

TEST(FormatCore, ErrorsNameTheFault) {
  const Case cases[] = {
      {"%ld", {I(1)}, "error: invalid format"},
      {"%lf", {F(1)}, "error: invalid format"},
      {"%p", {I(1)}, "error: invalid format"},
      {"%n", {I(1)}, "error: invalid format"},
      {"%a", {F(1)}, "error: invalid format"},
      {"%b", {I(1)}, "error: invalid format"},
      {"%*d", {I(1), I(2)}, "error: invalid format"},
      {"%.*f", {I(1), F(2)}, "error: invalid format"},
      {"%5%", {I(1)}, "error: invalid format"},
      {"abc%", {I(1)}, "error: invalid format"},
      {"abc%", {}, "error: not enough paramters for the given format string"},
      {"%d %d", {I(1)}, "error: not enough paramters for the given format string"},
      {"%100d", {I(1)}, "error: width format too long"},
      {"%.100f", {F(1)}, "error: precision format too long"},
      {"%s", {I(5)}, "error: string expected for the specified format"},
      {"%s", {F(1.5f)}, "error: string expected for the specified format"},
      {"%s", {FormatArg::other()}, "error: string expected for the specified format"},
      {"%d", {S("5")}, "error: integer expected for the specified format"},
      {"%x", {FormatArg::other()}, "error: integer expected for the specified format"},
      {"%f", {S("1.5")}, "error: float expected for the specified format"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt(c.format, c.args), c.expected) << c.format;
}

TEST(FormatCore, ZerosStopTheFormatButNotTheArguments) {
  EXPECT_EQ(fmt(std::string("a\0%d", 4), {I(5)}), "a");
  EXPECT_EQ(fmt("[%s]", {S(std::string_view("x\0y", 3))}), std::string("[x\0y]", 5));
  EXPECT_EQ(fmt("%c", {I(0)}), std::string(1, '\0'));
}

TEST(FormatCore, FloatToIntegerSaturatesLikeTheRuntime) {
  EXPECT_EQ(sqstd::float_to_int32(2.7f), 2);
  EXPECT_EQ(sqstd::float_to_int32(-2.7f), -2);
  EXPECT_EQ(sqstd::float_to_int32(1e10f), INT32_MIN);
  EXPECT_EQ(sqstd::float_to_int32(std::nanf("")), INT32_MIN);
  EXPECT_EQ(sqstd::float_to_int32(2147483520.0f), 2147483520);
}

// Random formats over the conversion alphabet with random arguments: each one formats or fails with a
// message, never crashes (the sanitizer build checks memory), and output stays bounded.
TEST(FormatCore, SurvivesRandomFormats) {
  const std::string alphabet = "%%%-+ #0123456789.dioxXuceEfgGs*lhpn";
  const FormatArg pool[] = {I(0),  I(-1),     I(2147483647),     F(1e38f), F(-0.0f), F(std::nanf("")),
                            S(""), S("text"), FormatArg::other()};
  std::mt19937 rng(99);
  int succeeded = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string format;
    for (int n = static_cast<int>(rng() % 12); n > 0; --n)
      format.push_back(alphabet[rng() % alphabet.size()]);
    std::vector<FormatArg> args;
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) args.push_back(pool[rng() % std::size(pool)]);
    auto r = sqstd::format_values(format, args);
    if (r.ok) {
      ++succeeded;
      EXPECT_LT(r.text.size(), 4096u) << format;
    } else {
      EXPECT_NE(r.error, nullptr) << format;
    }
  }
  EXPECT_GT(succeeded, 500);
}

}  // namespace

// Integer fields are formatted by hand: every flag combination, with and without width and precision,
// must print exactly what the C formatter prints.
TEST(FormatCore, IntegerFieldsMatchTheCFormatter) {
  const char flag_chars[] = "-+ #0";
  const char* const sizes[] = {"", "1", "7", "12", ".0", ".1", ".5", "8.3", "3.0", "1.12", "10.0"};
  const int values[] = {0, 1, -1, 7, 8, 255, -255, 4096, 2147483647, -2147483647 - 1};
  for (char conversion : std::string_view("diouxX")) {
    for (int mask = 0; mask < 32; ++mask) {
      std::string flags;
      for (int bit = 0; bit < 5; ++bit) {
        if (mask & (1 << bit)) flags.push_back(flag_chars[bit]);
      }
      for (const char* size : sizes) {
        const std::string format = "[%" + flags + size + conversion + "]";
        for (int value : values) {
          char expected[64];
          if (conversion == 'd' || conversion == 'i')
            std::snprintf(expected, sizeof expected, format.c_str(), value);
          else
            std::snprintf(expected, sizeof expected, format.c_str(), static_cast<unsigned>(value));
          EXPECT_EQ(fmt(format, {I(value)}), expected) << format << " " << value;
        }
      }
    }
  }
}

// Output longer than the inline buffer moves to the heap intact.
TEST(FormatCore, LongOutputSurvivesGrowth) {
  const std::string piece(300, 'a');
  std::string expected;
  for (int n = 0; n < 5; ++n) expected += piece + "-" + std::to_string(n) + "     .";
  EXPECT_EQ(fmt("%s-%d%6s%s-%d%6s%s-%d%6s%s-%d%6s%s-%d%6s",
                {S(piece), I(0), S("."), S(piece), I(1), S("."), S(piece), I(2), S("."), S(piece), I(3),
                 S("."), S(piece), I(4), S(".")}),
            expected);
}
