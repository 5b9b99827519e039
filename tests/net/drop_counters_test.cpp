// Dropped datagrams are counted by reason, and the debug output gets at most one line per reason a second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/transport/drop_counters.h"
#include "platform/services/debug_output.h"

namespace {

using Brel::Net::DropCounters;
using Brel::Net::DropReason;

struct DebugLines {
  std::vector<std::string> lines;
  DebugLines() {
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) { lines.emplace_back(text); });
  }
  ~DebugLines() { vemra::platform::RemoveDebugOutputSink(); }
};

TEST(DropCounters, CountEveryDropAndWriteOneLinePerReasonASecond) {
  DebugLines debug;
  DropCounters drops;
  for (int i = 0; i < 100; ++i) drops.Count(DropReason::kSender, 5000 + i);
  drops.Count(DropReason::kToken, 5050);
  EXPECT_EQ(drops.Get(DropReason::kSender), 100u);
  EXPECT_EQ(drops.Get(DropReason::kToken), 1u);
  EXPECT_EQ(drops.Total(), 101u);
  ASSERT_EQ(debug.lines.size(), 2u);
  EXPECT_EQ(debug.lines[0], "UDP: dropped (sender), 1 so far\n");
  EXPECT_EQ(debug.lines[1], "UDP: dropped (token), 1 so far\n");
  drops.Count(DropReason::kSender, 5999);
  EXPECT_EQ(debug.lines.size(), 2u);
  drops.Count(DropReason::kSender, 6000);
  ASSERT_EQ(debug.lines.size(), 3u);
  EXPECT_EQ(debug.lines[2], "UDP: dropped (sender), 102 so far\n");
}

}  // namespace
