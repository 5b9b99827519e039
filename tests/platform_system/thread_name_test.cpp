#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/system/thread_name.h"

namespace vemra::platform {
namespace {

std::string NameSetOnAFreshThread(const std::string& name) {
  std::string seen;
  std::thread([&] {
    SetCurrentThreadName(name);
    seen = CurrentThreadName();
  }).join();
  return seen;
}

TEST(ThreadNameTest, ShortNameIsKept) { EXPECT_EQ(NameSetOnAFreshThread("vemra-tick"), "vemra-tick"); }

TEST(ThreadNameTest, LongNameIsCutToTheSystemLimit) {
  EXPECT_EQ(NameSetOnAFreshThread("vemra-a-very-long-worker-name"), "vemra-a-very-lo");
}

}  // namespace
}  // namespace vemra::platform
