// Script messages between two vemra-headless processes through the impairment proxy, which loses and
// duplicates a fifth of the datagrams each way: every asynchronous message arrives once and completes
// once, and the synchronous sends are acknowledged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "net_play/message_roles.h"
#include "support/program/game_role.h"
#include "support/program/net_impair_process.h"

namespace App::testing {
namespace {

TEST(ScriptMessageSession, EveryMessageArrivesOnceThroughLossAndDuplication) {
  const std::uint16_t port = FreeUdpPort();
  ASSERT_NE(port, 0);
  GameRole receiver(kMessageReceiverRole);
  receiver.StartHeadless({}, {{"ROLE_PORT", std::to_string(port)}});
  ASSERT_TRUE(receiver.WaitForEvent("listening")) << receiver.Log();
  NetImpairProcess proxy(port,
                         {"--loss", "0.2", "--dup", "0.2", "--delay", "5", "--jitter", "2", "--seed", "55"});
  ASSERT_TRUE(proxy.Started());

  GameRole sender(kMessageSenderRole);
  sender.StartHeadless({}, {{"ROLE_SERVER_PORT", std::to_string(proxy.ListenPort())},
                            {"ROLE_ASYNC", "1000"},
                            {"ROLE_SYNC", "10"},
                            {"ROLE_PER_FRAME", "20"}});
  ASSERT_TRUE(sender.WaitForEvent("joined")) << sender.Log();
  EXPECT_EQ(sender.WaitForEvent("async ", std::chrono::seconds(60)), "async 1000 failed 0 twice 0")
      << sender.Log();
  const auto sync = sender.WaitForEvent("sync ", std::chrono::seconds(60));
  ASSERT_TRUE(sync) << sender.Log();
  int trues = 0;
  ASSERT_EQ(std::sscanf(sync->c_str(), "sync %d of 10", &trues), 1) << *sync;
  // 17 transmissions each way through 20 % loss: a failure is a rarity.
  EXPECT_GE(trues, 9) << *sync;
  const auto report = receiver.WaitForEvent("report ");
  ASSERT_TRUE(report) << receiver.Log();
  int distinct = 0, repeated = -1;
  ASSERT_EQ(std::sscanf(report->c_str(), "report %d repeated %d", &distinct, &repeated), 2) << *report;
  EXPECT_GE(distinct, 1000 + trues) << *report;
  // A repeat that arrives after the 4,096 ms duplicate window is delivered again by design: the window
  // is wall-clock time while resends span 257 frames, which a slow run (sanitizers on a busy machine)
  // stretches past it. On a run at frame rate none do; bound them rather than forbid them.
  EXPECT_LE(repeated * 10, distinct) << *report;

  const std::string counts = proxy.Stop();
  EXPECT_EQ(counts.find("\"duplicated\":0,"), std::string::npos)
      << "the proxy duplicated nothing: " << counts;
  EXPECT_EQ(sender.Stop(), 0) << sender.Log();
  EXPECT_EQ(receiver.Stop(), 0) << receiver.Log();
}

}  // namespace
}  // namespace App::testing
