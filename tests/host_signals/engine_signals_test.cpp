#include "host/threads/engine_signals.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Brel {
namespace {

class EngineSignalTest : public ::testing::Test {
 protected:
  void TearDown() override { signal_.disconnect_all_slots(); }

  std::function<void()> Record(std::string name) {
    return [this, name] { calls_.push_back(name); };
  }

  EngineSignal signal_;
  std::vector<std::string> calls_;
};

TEST_F(EngineSignalTest, GroupsRunInAscendingOrderThenUngroupedSlotsInConnectionOrder) {
  ConnectPersistent(signal_, Record("plain-1"));
  ConnectGrouped(signal_, 3, Record("group3-a"));
  ConnectOneShot(signal_, Record("once"));
  ConnectGrouped(signal_, 1, Record("group1-a"));
  ConnectPersistent(signal_, Record("plain-2"));
  ConnectGrouped(signal_, 2, Record("group2"));
  ConnectGrouped(signal_, 1, Record("group1-b"));
  ConnectGrouped(signal_, 3, Record("group3-b"));

  signal_();
  EXPECT_EQ(calls_, (std::vector<std::string>{"group1-a", "group1-b", "group2", "group3-a", "group3-b",
                                              "plain-1", "once", "plain-2"}));
  calls_.clear();
  signal_();
  EXPECT_EQ(calls_, (std::vector<std::string>{"group1-a", "group1-b", "group2", "group3-a", "group3-b",
                                              "plain-1", "plain-2"}));
}

TEST_F(EngineSignalTest, SelfEndingSlotRunsUntilItDisconnectsItself) {
  int runs = 0;
  SignalConnection connection = ConnectSelfEnding(signal_, [&](const SignalConnection& self) {
    if (++runs == 3) self.disconnect();
  });
  for (int i = 0; i < 5; ++i) signal_();
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(connection.connected());
}

TEST_F(EngineSignalTest, OneShotCanBeDisconnectedBeforeItRuns) {
  SignalConnection connection = ConnectOneShot(signal_, Record("once"));
  connection.disconnect();
  signal_();
  EXPECT_TRUE(calls_.empty());
}

TEST_F(EngineSignalTest, SlotConnectedDuringAFiringRunsFromTheNextFiring) {
  ConnectOneShot(signal_, [this] { ConnectOneShot(signal_, Record("late")); });
  signal_();
  EXPECT_TRUE(calls_.empty());
  signal_();
  EXPECT_EQ(calls_, std::vector<std::string>{"late"});
  EXPECT_TRUE(signal_.empty());
}

TEST_F(EngineSignalTest, OneShotRunsOnceEvenWhenItFiresItsOwnSignal) {
  int runs = 0;
  ConnectOneShot(signal_, [&] {
    ++runs;
    signal_();
  });
  signal_();
  signal_();
  EXPECT_EQ(runs, 1);
}

TEST_F(EngineSignalTest, OneShotThatThrowsIsStillGoneAfterItsFiring) {
  int runs = 0;
  ConnectOneShot(signal_, [&] {
    ++runs;
    throw std::runtime_error("load failed");
  });
  EXPECT_THROW(signal_(), std::runtime_error);
  EXPECT_NO_THROW(signal_());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(signal_.empty());
}

TEST(UpdateSignalTest, ScriptUpdateInGroupTwoRunsBetweenTheEffectsPhasesAndBeforeCompletions) {
  std::vector<std::string> calls;
  ConnectOneShot(Torvan::UpdateSignal, [&] { calls.push_back("completion"); });
  ConnectGrouped(Torvan::UpdateSignal, 3, [&] { calls.push_back("effects tasks"); });
  ConnectGrouped(Torvan::UpdateSignal, 2, [&] { calls.push_back("script update"); });
  ConnectGrouped(Torvan::UpdateSignal, 1, [&] { calls.push_back("effects pre-update"); });
  Torvan::FireUpdateSignal();
  EXPECT_EQ(calls,
            (std::vector<std::string>{"effects pre-update", "script update", "effects tasks", "completion"}));
  Torvan::UpdateSignal.disconnect_all_slots();
}

TEST(UpdateSignalTest, FiringLeavesNoFinishedOneShotBehind) {
  int runs = 0;
  ConnectOneShot(Torvan::UpdateSignal, [&] { ++runs; });
  Torvan::FireUpdateSignal();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(Torvan::UpdateSignal.empty());
  EXPECT_EQ(Torvan::UpdateSignal.num_slots(), 0u);
}

}  // namespace
}  // namespace Brel
