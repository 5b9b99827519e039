#include "host/files/cp932_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The converters stay open between calls: a call that ends in the middle of a character, or on one
// that cannot be converted, must leave nothing behind for the next call.
TEST(Cp932TextTest, CallsInARowConvertIndependently) {
  const std::pair<std::string, std::string> toCp932[] = {
      {"\xe3\x81\x82", "\x82\xa0"},
      {"\xe3\x81", "?"},  // cut short
      {"a", "a"},
      {"\xc3\xa9x", "?x"},  // not in CP932
      {"\xe3\x82\xa2", "\x83\x41"},
      {"", ""},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& [utf8, cp932] : toCp932) EXPECT_EQ(Torvan::Utf8ToCp932Lossy(utf8), cp932) << utf8;
  const std::pair<std::string, std::string> toUtf8[] = {
      {"\x82", "?"},  // a lead byte without its trail
      {"b", "b"},
      {"\x83\x41z", "\xe3\x82\xa2z"},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& [cp932, utf8] : toUtf8) EXPECT_EQ(Torvan::Cp932ToUtf8Lossy(cp932), utf8) << cp932;
}

TEST(Cp932TextTest, EachThreadConvertsOnItsOwn) {
  std::string results[2];
  std::thread a([&] {
    for (int i = 0; i < 500; ++i) results[0] += Torvan::Utf8ToCp932Lossy("\xe3\x81\x82");
  });
  std::thread b([&] {
    for (int i = 0; i < 500; ++i) results[1] += Torvan::Utf8ToCp932Lossy("\xe3\x82\xa2");
  });
  a.join();
  b.join();
  std::string expectA, expectB;
  for (int i = 0; i < 500; ++i) {
    expectA += "\x82\xa0";
    expectB += "\x83\x41";
  }
  EXPECT_EQ(results[0], expectA);
  EXPECT_EQ(results[1], expectB);
}

}  // namespace
