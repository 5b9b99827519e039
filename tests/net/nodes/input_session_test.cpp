// The input session: its push and send rules on one session with hand-made partners, SyncStart,
// InputFrames and SyncEnd through the nodes over fake transports (forged ones included), and lockstep
// between nodes over the simulated network.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/files/byte_order.h"
#include "input/replay/input_recorder.h"
#include "input/script/input_api.h"
#include "input/script/input_recorder_class.h"
#include "input/script/input_single.h"
#include "net/nodes/framework_messages.h"
#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_input_session.h"
#include "net/nodes/network_server_impl.h"
#include "net/nodes/node_fixture.h"
#include "net/support/fake_transport.h"
#include "net/support/lockstep_rig.h"

namespace vemra::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Torvan::NetworkInputSession;

constexpr std::uint8_t kSyncStart = 4;
constexpr std::uint8_t kFrames = 6;
constexpr std::uint64_t kMs = 1000 * 1000;

// An InputFrames of `players` players from `sender`: `words` as frames [n - words, n) with n at the
// sender's count, `counts` for the others.
Bytes Frames(std::uint8_t sender, std::uint32_t id, std::vector<std::uint32_t> counts,
             std::vector<std::uint16_t> words = {}) {
  Bytes message(Torvan::InputFramesBytes(counts.size()));
  Torvan::EncodeInputFrames(message.data(), sender, id, words, counts);
  return message;
}

std::uint32_t CountAt(const Bytes& message, int player) {
  return Brel::LoadU32(message.data() + 16 + 4 * player);
}
std::uint16_t WordAt(const Bytes& message, int index) {
  return Brel::LoadU16(message.data() + 2 + 2 * index);
}

std::vector<std::uint16_t> TrackWords(const NetworkInputSession& session, int player) {
  std::vector<std::uint16_t> words(static_cast<std::size_t>(session.Recorder()->Track(player)->Count()));
  session.Recorder()->ReadTrack(player, words.data(), 0, static_cast<std::int32_t>(words.size()));
  return words;
}

class InputSessionTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    Torvan::RegisterInputAPI(torvan_);
  }
};

// One session with partners for the given players whose sends, round trips and drops the test holds.
struct SessionRig {
  SessionRig(HSQUIRRELVM vm, int players, std::vector<std::uint8_t> partners, std::uint8_t own) {
    session.Init(players, false, Sqrat::Object(), vm, recorder, devices);
    sent.resize(partners.size());
    rtt.resize(partners.size());
    for (std::size_t e = 0; e < partners.size(); ++e)
      session.AddPartner(partners[e],
                         {[this, e](const void* data, std::uint32_t size) {
                            const auto* bytes = static_cast<const std::uint8_t*>(data);
                            sent[e].emplace_back(bytes, bytes + size);
                          },
                          [this, e] { return rtt[e]; }, [this, e] { drops.push_back(static_cast<int>(e)); }});
    session.SetRelay(own == 0 && players > 2);
    session.Start(7, own);
  }
  void Push(int player, int words) {
    for (int i = 0; i < words; ++i)
      session.Recorder()->PushWord(player, static_cast<std::uint16_t>(100 * player + i));
  }
  void Consume(int player, int frames) {
    for (int i = 0; i < frames; ++i) session.PlayerDevice(player)->Update();
  }

  std::uint64_t now = 0;
  NetworkInputSession session{[this] { return now; }};
  Sqrat::Object recorder, devices;
  std::vector<std::vector<Bytes>> sent;
  std::vector<std::uint32_t> rtt;
  std::vector<int> drops;
};

TEST_F(InputSessionTest, TheDelayIsHalfTheRoundTripInFramesRoundedUp) {
  struct Case {
    std::vector<std::uint32_t> rtt;
    std::uint32_t delay;
  };
  for (const Case& c : {Case{{100}, 4}, Case{{0}, 0}, Case{{1}, 0}, Case{{2}, 1}, Case{{32}, 1},
                        Case{{34}, 2}, Case{{20, 100, 40}, 4}}) {
    SessionRig rig(vm_, static_cast<int>(c.rtt.size()) + 1, std::vector<std::uint8_t>(c.rtt.size()), 0);
    rig.rtt = c.rtt;
    EXPECT_EQ(rig.session.Delay(), c.delay) << c.rtt[0];
  }
  // A client of three players gets the other client's track through the server: the whole round trip.
  SessionRig client(vm_, 3, {0}, 1);
  client.session.SetRelayed(true);
  client.rtt = {100};
  EXPECT_EQ(client.session.Delay(), 7u);
}

TEST_F(InputSessionTest, TheLocalPlayerRunsAtMostDelayPlusOneAheadOfItsReplayAndFiveAheadOfPartners) {
  SessionRig rig(vm_, 2, {1}, 0);
  rig.rtt = {100};  // delay 4
  for (int i = 0; i < 10; ++i) rig.session.Step();
  EXPECT_EQ(rig.session.Recorder()->Track(0)->Count(), 5) << "five ahead of a partner holding nothing";
  rig.session.HandleInputFrames(*Torvan::DecodeInputFrames(Frames(1, 7, {0, 20})), 0);
  for (int i = 0; i < 10; ++i) rig.session.Step();
  EXPECT_EQ(rig.session.Recorder()->Track(0)->Count(), 6) << "pushes while its replay is at most 5 behind";
  rig.Consume(0, 1);
  rig.session.Step();
  rig.session.Step();
  EXPECT_EQ(rig.session.Recorder()->Track(0)->Count(), 7);
  // Every step sent the partner the last frames it lacks, with the own count and the others'.
  const Bytes& last = rig.sent[0].back();
  EXPECT_EQ(last.size(), 24u);
  EXPECT_EQ(last[0], kFrames);
  EXPECT_EQ(last[1], 0);
  EXPECT_EQ(Brel::LoadU32(last.data() + 12), 7u);
  EXPECT_EQ(CountAt(last, 0), 5u) << "the partner holds 0: frames 0-4";
  EXPECT_EQ(CountAt(last, 1), 0u) << "the partner's words never arrived";
}

TEST_F(InputSessionTest, AvailableIsTheLeastWordsAheadOfAnyCursorAtMostFive) {
  struct Case {
    std::vector<int> counts, cursors;
    int available;
  };
  for (const Case& c : {Case{{12, 9}, {9, 9}, 0}, Case{{12, 12}, {9, 9}, 3}, Case{{20, 30, 40}, {0, 0, 0}, 5},
                        Case{{3}, {0}, 3}}) {
    SessionRig rig(vm_, static_cast<int>(c.counts.size()), {}, 0);
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      rig.Push(static_cast<int>(i), c.counts[i]);
      rig.Consume(static_cast<int>(i), c.cursors[i]);
    }
    EXPECT_EQ(rig.session.Available(), c.available) << c.counts[0];
  }
}

TEST_F(InputSessionTest, EachPartnerGetsTheFiveFramesAfterWhatItHolds) {
  SessionRig rig(vm_, 3, {1, 2}, 0);
  rig.Push(0, 30);
  rig.session.HandleInputFrames(*Torvan::DecodeInputFrames(Frames(1, 7, {10, 0, 0})), 0);
  rig.session.HandleInputFrames(*Torvan::DecodeInputFrames(Frames(2, 7, {20, 0, 0})), 1);
  rig.session.Step();
  ASSERT_EQ(rig.sent[0].size(), 1u) << "no other client has frames to relay";
  ASSERT_EQ(rig.sent[1].size(), 1u);
  for (const auto& [entry, first] : {std::pair{0, 10}, std::pair{1, 20}}) {
    const Bytes& message = rig.sent[entry][0];
    EXPECT_EQ(CountAt(message, 0), static_cast<std::uint32_t>(first + 5));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(WordAt(message, i), first + i);
  }
  // A partner claiming to hold nearly 2^32 frames gets the last five, not a wrapped window.
  rig.session.HandleInputFrames(*Torvan::DecodeInputFrames(Frames(1, 7, {0xFFFFFFFE, 0, 0})), 0);
  rig.session.Step();
  EXPECT_EQ(CountAt(rig.sent[0].back(), 0), 30u);
  EXPECT_EQ(WordAt(rig.sent[0].back(), 0), 25);
}

TEST_F(InputSessionTest, TheServerRelaysEachClientTheOtherClientsFramesItLacks) {
  SessionRig rig(vm_, 3, {1, 2}, 0);
  // Client 1 sent 8 frames of its track; client 2 reports holding 6 of them.
  rig.session.HandleInputFrames(
      *Torvan::DecodeInputFrames(Frames(1, 7, {0, 5, 0}, {100, 101, 102, 103, 104})), 0);
  rig.session.HandleInputFrames(
      *Torvan::DecodeInputFrames(Frames(1, 7, {0, 8, 0}, {103, 104, 105, 106, 107})), 0);
  rig.session.HandleInputFrames(*Torvan::DecodeInputFrames(Frames(2, 7, {0, 6, 3}, {200, 201, 202})), 1);
  EXPECT_EQ(TrackWords(rig.session, 1), (std::vector<std::uint16_t>{100, 101, 102, 103, 104, 105, 106, 107}));
  rig.session.Step();
  ASSERT_EQ(rig.sent[1].size(), 2u) << "its own frames and client 1's";
  const Bytes& relay = rig.sent[1][1];
  EXPECT_EQ(relay[1], 1) << "sent as player 1's";
  EXPECT_EQ(CountAt(relay, 1), 8u);
  EXPECT_EQ(WordAt(relay, 0), 103) << "frames 3-7";
  EXPECT_EQ(WordAt(relay, 4), 107);
  ASSERT_EQ(rig.sent[0].size(), 2u);
  EXPECT_EQ(rig.sent[0][1][1], 2);
  EXPECT_EQ(CountAt(rig.sent[0][1], 2), 3u);
}

TEST_F(InputSessionTest, WordsWithACountBelowFiveFillTheTrackFromFrameZero) {
  for (std::uint32_t n = 1; n <= 4; ++n) {
    SessionRig rig(vm_, 2, {0}, 1);
    const std::vector<std::uint16_t> words = {9, 8, 7, 6, 5};
    rig.session.HandleInputFrames(*Torvan::DecodeInputFrames(Frames(0, 7, {n, 0}, words)),
                                  NetworkInputSession::kFromParent);
    EXPECT_EQ(TrackWords(rig.session, 0), std::vector<std::uint16_t>(words.begin(), words.begin() + n)) << n;
  }
  SessionRig rig(vm_, 2, {0}, 1);
  rig.session.HandleInputFrames(*Torvan::DecodeInputFrames(Frames(0, 7, {7, 0}, {1, 2, 3, 4, 5})),
                                NetworkInputSession::kFromParent);
  EXPECT_EQ(rig.session.Recorder()->Track(0)->Count(), 0) << "frames 2-6 leave a gap";
}

TEST_F(InputSessionTest, APartnerSilentForMoreThanEightSecondsAfterAFrameIsDroppedOnce) {
  SessionRig rig(vm_, 3, {1, 2}, 0);
  rig.session.HandleInputFrames(*Torvan::DecodeInputFrames(Frames(1, 7, {0, 1, 0}, {1})), 0);
  rig.now = 8000 * kMs;
  rig.session.Step();
  EXPECT_TRUE(rig.drops.empty());
  rig.now = 8001 * kMs;
  rig.session.Step();
  rig.session.Step();
  EXPECT_EQ(rig.drops, std::vector<int>{0}) << "the partner that never sent a frame stays";
}

// The receiving thread stamps a message after the step has read the clock: the partner is not silent.
TEST_F(InputSessionTest, AFrameStampedAfterTheStepReadTheClockKeepsThePartner) {
  SessionRig rig(vm_, 2, {1}, 0);
  rig.now = 20000 * kMs;
  rig.session.HandleInputFrames(*Torvan::DecodeInputFrames(Frames(1, 7, {0, 1}, {1})), 0);
  rig.now -= 1;
  rig.session.Step();
  EXPECT_TRUE(rig.drops.empty());
}

TEST_F(InputSessionTest, ForgedInputFramesChangeNothing) {
  SessionRig rig(vm_, 3, {1, 2}, 0);
  struct Case {
    const char* what;
    Bytes message;
    int fromSlot;
  };
  const Case cases[] = {
      {"player 1 from slot 1", Frames(1, 7, {0, 3, 0}, {1, 2, 3}), 1},
      {"the server's own index", Frames(0, 7, {3, 0, 0}, {1, 2, 3}), 0},
      {"another session", Frames(1, 8, {0, 3, 0}, {1, 2, 3}), 0},
      {"two players' counts", Frames(1, 7, {0, 3}, {1, 2, 3}), 0},
      {"a player beyond the session", Frames(3, 7, {0, 3, 0, 3}, {1, 2, 3}), 2},
      {"a count past any track", Frames(1, 7, {0, 0xFFFFFFF0, 0}, {1, 2, 3}), 0},
  };
  for (const Case& c : cases) {
    if (const auto view = Torvan::DecodeInputFrames(c.message))
      rig.session.HandleInputFrames(*view, c.fromSlot);
    EXPECT_EQ(rig.session.Entry(0).sessionIdSeen.load(), 0u) << c.what;
    EXPECT_EQ(rig.session.Entry(1).sessionIdSeen.load(), 0u) << c.what;
    for (int player = 0; player < 3; ++player)
      EXPECT_EQ(rig.session.Recorder()->Track(player)->Count(), 0) << c.what;
  }
  const Bytes cut = Frames(1, 7, {0, 3, 0}, {1, 2, 3});
  EXPECT_FALSE(Torvan::DecodeInputFrames(std::span<const std::uint8_t>(cut).first(cut.size() - 2)));
}

// ---- nodes over fake transports ----

class InputNodesTest : public InputSessionTest {
 protected:
  void SetUp() override {
    InputSessionTest::SetUp();
    server_ = std::make_shared<Torvan::NetworkServerImpl>();
    client_ = std::make_shared<Torvan::NetworkClientImpl>();
    ASSERT_TRUE(server_->Init(&serverTransport_, 0, 3));
    ASSERT_TRUE(client_->Init(&clientTransport_, 0, 0));
    wire_.Connect();
  }
  void FromChild(int slot, const Bytes& bytes) {
    server_->OnReceiveFromPeer(slot, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  void FromParent(const Bytes& bytes) {
    client_->OnReceiveFromServer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }

  FakeTransport serverTransport_, clientTransport_;
  std::shared_ptr<Torvan::NetworkServerImpl> server_;
  std::shared_ptr<Torvan::NetworkClientImpl> client_;
  NodeWire wire_{serverTransport_, clientTransport_, 0};
};

TEST_F(InputNodesTest, SessionsStartWithSyncStartAndThenAdvanceInStep) {
  server_->BeginSyncInput(Sqrat::Object(), 2, false);
  client_->BeginSyncInput(Sqrat::Object(), 2, false);
  // The client waits for its SyncStart and sends nothing meanwhile.
  EXPECT_FALSE(client_->SyncInput());
  EXPECT_TRUE(clientTransport_.sent.empty());
  // The server sends SyncStart on every call until the client reports the session.
  for (int call = 0; call < 3; ++call) {
    EXPECT_FALSE(server_->SyncInput());
    const auto starts = serverTransport_.Take(kSyncStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].bytes, (Bytes{4, 2, 1, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(serverTransport_.sent.empty());
  }
  FromParent({4, 2, 1, 0, 1, 0, 0, 0});
  EXPECT_EQ(client_->CurrentSession()->Id(), 1u);
  EXPECT_EQ(client_->CurrentSession()->OwnIndex(), 1);
  // Updates with everything delivered between them: both advance the same frames.
  int advanced[2] = {};
  for (int update = 0; update < 40; ++update) {
    for (Torvan::NetworkNode* node : {static_cast<Torvan::NetworkNode*>(server_.get()),
                                      static_cast<Torvan::NetworkNode*>(client_.get())}) {
      while (node->SyncInput()) {
        for (int player = 0; player < 2; ++player) node->CurrentSession()->PlayerDevice(player)->Update();
        ++advanced[node == server_.get() ? 0 : 1];
      }
    }
    wire_.Deliver();
  }
  EXPECT_GT(advanced[0], 20);
  EXPECT_GT(advanced[1], 20);
}

TEST_F(InputNodesTest, AvailableThreeAnswersTrueTrueFalse) {
  serverTransport_.peerRtt = {100};  // delay 4
  server_->BeginSyncInput(Sqrat::Object(), 2, false);
  FromChild(0, Frames(1, 1, {0, 5}, {1, 2, 3, 4, 5}));
  auto session = server_->CurrentSession();
  session->Recorder()->PushWord(0, 0);
  session->Recorder()->PushWord(0, 0);
  // Step pushes a third word: Available is 3, so the update advances two frames.
  EXPECT_TRUE(server_->SyncInput());
  EXPECT_EQ(session->Recorder()->Track(0)->Count(), 3);
  EXPECT_TRUE(server_->SyncInput());
  EXPECT_FALSE(server_->SyncInput());
  // The next update steps again.
  EXPECT_TRUE(server_->SyncInput());
}

TEST_F(InputNodesTest, ForgedSyncStartsAreDropped) {
  client_->BeginSyncInput(Sqrat::Object(), 3, false);
  for (const Bytes& forged :
       {Bytes{4, 2, 1, 0, 5, 0, 0, 0}, Bytes{4, 3, 0, 0, 5, 0, 0, 0}, Bytes{4, 3, 3, 0, 5, 0, 0, 0},
        Bytes{4, 3, 1, 0, 0, 0, 0, 0}, Bytes{4, 3, 1, 0, 5, 0, 0}}) {
    FromParent(forged);
    FromChild(0, {4, 3, 1, 0, 5, 0, 0, 0});
    EXPECT_EQ(client_->CurrentSession()->Id(), 0u);
  }
  FromParent({4, 3, 2, 0, 5, 0, 0, 0});
  EXPECT_EQ(client_->CurrentSession()->Id(), 5u);
  EXPECT_EQ(client_->CurrentSession()->OwnIndex(), 2);
  FromParent({4, 3, 1, 0, 6, 0, 0, 0});
  EXPECT_EQ(client_->CurrentSession()->Id(), 5u) << "a started session keeps its id";
}

TEST_F(InputNodesTest, SyncEndMapsThePlayerToItsEntryFromItsOwnSlotOnly) {
  serverTransport_.peerStates = {0, 0, 0};
  server_->BeginSyncInput(Sqrat::Object(), 3, false);
  const auto session = server_->CurrentSession();
  const auto end = [](std::uint32_t id, std::uint32_t player) {
    Bytes message(12, 0);
    message[0] = 8;
    Brel::StoreU32(message.data() + 4, id);
    Brel::StoreU32(message.data() + 8, player);
    return message;
  };
  FromChild(1, end(1, 1));  // player 1 is slot 0's
  FromChild(1, end(2, 2));  // another session
  FromChild(1, end(1, 3));  // no such player
  EXPECT_EQ(session->Entry(0).partnerFrames.load(), 0u);
  EXPECT_EQ(session->Entry(1).partnerFrames.load(), 0u);
  FromChild(1, end(1, 2));
  EXPECT_EQ(session->Entry(1).partnerFrames.load(), NetworkInputSession::kEndedFrames)
      << "player 2 is entry 1";
  EXPECT_EQ(session->Entry(0).partnerFrames.load(), 0u);
}

TEST_F(InputNodesTest, APartnerStillInThePreviousSessionGetsItsMissingFrames) {
  server_->BeginSyncInput(Sqrat::Object(), 2, false);
  auto first = server_->CurrentSession();
  first->Recorder()->PushWord(0, 11);
  first->Recorder()->PushWord(0, 12);
  server_->BeginSyncInput(Sqrat::Object(), 2, false);
  EXPECT_EQ(server_->PreviousSession(), first);
  EXPECT_TRUE(first->Recorder()->Track(0)->Ended());
  serverTransport_.sent.clear();
  FromChild(0, Frames(1, 1, {1, 0}));
  auto resent = serverTransport_.Take(kFrames);
  ASSERT_EQ(resent.size(), 1u);
  EXPECT_EQ(Brel::LoadU32(resent[0].bytes.data() + 12), 1u);
  EXPECT_EQ(CountAt(resent[0].bytes, 0), 2u);
  EXPECT_EQ(WordAt(resent[0].bytes, 0), 11);
  EXPECT_EQ(WordAt(resent[0].bytes, 1), 12);
  FromChild(0, Frames(1, 1, {2, 0}));
  EXPECT_TRUE(serverTransport_.Take(kFrames).empty()) << "it holds them all";
}

TEST_F(InputNodesTest, ASilentClientDropsItsServer) {
  std::uint64_t now = 0;
  client_->SetInputClock([&now] { return now; });
  client_->BeginSyncInput(Sqrat::Object(), 2, false);
  FromParent({4, 2, 1, 0, 3, 0, 0, 0});
  FromParent(Frames(0, 3, {1, 0}, {5}));
  now = 8001 * kMs;
  client_->SyncInput();
  EXPECT_EQ(clientTransport_.calls.back(), "leave");
}

// ---- the script rows ----

TEST_F(InputSessionTest, ScriptRowsMakeTheDevicesAndRecorderAndCheckThePlayerCount) {
  ASSERT_EQ(Run("::server <- torvan.NetworkServer(); ::client <- torvan.NetworkClient();"), "");
  EXPECT_EQ(Text("::server.device == null && ::server.recorder == null"), "true");
  EXPECT_EQ(Text("::client.SyncInput()"), "false");
  EXPECT_EQ(Text("::server.GetInputDelay(0)"), "0");
  EXPECT_EQ(Text("::client.GetInputDelay(1)"), "0");
  EXPECT_EQ(Run("::server.Init(0, 2)"), "");
  for (const char* call :
       {"::server.BeginSyncInput(null, 0, false)", "::server.BeginSyncInput(null, 4, false)",
        "::client.BeginSyncInput(null, 256, false)", "::client.BeginSyncInput(null, -1, false)"})
    EXPECT_NE(Run(call), "") << call;
  ASSERT_EQ(Run("::server.BeginSyncInput(torvan.InputSingle(), 3, true)"), "");
  EXPECT_EQ(Text("::server.device.len()"), "3");
  EXPECT_EQ(Text("::server.device[2] instanceof torvan.InputSingle"), "true");
  EXPECT_EQ(Text("::server.recorder instanceof torvan.InputRecorder"), "true");
  ASSERT_EQ(Run("::client.BeginSyncInput(null, 255, false)"), "");
  EXPECT_EQ(Text("::client.device.len()"), "255");
}

TEST_F(InputNodesTest, TheLocalDeviceOutlivesTheScriptThatDroppedIt) {
  ASSERT_EQ(Run("::pad <- torvan.InputSingle();"), "");
  server_->BeginSyncInput(Root("pad"), 1, false);
  std::shared_ptr<Torvan::InputSingle> pad =
      std::static_pointer_cast<Torvan::InputSingle>(Torvan::ScriptDevice(Root("pad")));
  pad->b[2] = 1;
  pad->x = -3;
  pad.reset();
  ASSERT_EQ(Run("::pad = null; collectgarbage();"), "");
  ASSERT_TRUE(server_->SyncInput());
  EXPECT_FALSE(server_->SyncInput());
  EXPECT_EQ(TrackWords(*server_->CurrentSession(), 0), (std::vector<std::uint16_t>{1 | 1 << 6}));
  ASSERT_EQ(Run("::pad2 <- torvan.InputMulti();"), "");
  server_->SetLocalInputDevice(Root("pad2"));
  server_->SetLocalInputDevice(Sqrat::Object());
  server_->CurrentSession()->PlayerDevice(0)->Update();
  ASSERT_TRUE(server_->SyncInput());
  EXPECT_EQ(TrackWords(*server_->CurrentSession(), 0).back(), 0) << "no device: word 0";
}

TEST_F(InputSessionTest, ScriptsPlayInLockstepOverLoopback) {
  // Each side's script steps its session as a game would and notes what every device replayed.
  ASSERT_EQ(Run("::server <- torvan.NetworkServer(); ::client <- torvan.NetworkClient();"
                "::server.Init(0, 1); ::client.Init(0, 0); ::trace <- [\"\", \"\"]; ::frames <- [0, 0];"
                "::pads <- [torvan.InputSingle(), torvan.InputSingle()];"
                "function play(side, node, update) {"
                "  ::pads[side].x = (update * (side + 2)) % 3 - 1; ::pads[side].b3 = update % (side + 3);"
                "  while (node.SyncInput()) {"
                "    foreach (device in node.device) { device.Update(); ::trace[side] += device.x + \",\" + "
                "device.b3 + \";\"; }"
                "    ::frames[side]++;"
                "  }"
                "}"),
            "");
  ASSERT_EQ(Run("::client.Connect(\"127.0.0.1\", " + std::to_string(PortOf("server")) + ", null)"), "");
  ASSERT_TRUE(FramesUntil([&] { return Text("::client.GetConnectState()") == "0"; }));
  ASSERT_EQ(Run("::server.BeginSyncInput(::pads[0], 2, false); ::client.BeginSyncInput(::pads[1], 2, false);"
                "::update <- 0;"),
            "");
  EXPECT_TRUE(FramesUntil([&] {
    EXPECT_EQ(Run("::update++; play(0, ::server, ::update); play(1, ::client, ::update);"), "");
    return Text("::frames[0] >= 60 && ::frames[1] >= 60") == "true";
  }));
  const std::string server = Text("::trace[0]"), client = Text("::trace[1]");
  const std::size_t both = std::min(server.size(), client.size());
  EXPECT_EQ(server.substr(0, both), client.substr(0, both));
  EXPECT_NE(server.find("-1,"), std::string::npos);
  ASSERT_EQ(Run("::client = null; ::server = null;"), "");
}

// ---- lockstep over the simulated network ----

class LockstepTest : public InputSessionTest,
                     public ::testing::WithParamInterface<std::tuple<int, double>> {};

TEST_P(LockstepTest, EveryFrameBothNodesAdvancedHasTheSameWordsOnEveryTrack) {
  const auto [players, loss] = GetParam();
  LockstepRig rig(players, {.loss = loss, .reorder = 0.1, .delay = 20, .jitter = 10},
                  static_cast<std::uint64_t>(players * 100 + loss * 1000));
  ASSERT_TRUE(rig.Joined());
  rig.Begin();
  for (int update = 0; update < 600; ++update) rig.Update();
  auto& nodes = rig.Players();
  for (const auto& player : nodes) EXPECT_GT(player.frames.size(), 200u) << "waited " << player.waited;
  for (int i = 1; i < players; ++i) EXPECT_EQ(LockstepRig::Desyncs(nodes[0], nodes[i]), 0u) << "player " << i;
  // Every track carried its player's input, not zeros.
  for (int k = 0; k < players; ++k) {
    bool nonZero = false;
    for (const auto& words : nodes[0].frames) nonZero |= words[k] != 0;
    EXPECT_TRUE(nonZero) << "track " << k;
  }
}

TEST_F(InputSessionTest, AKilledClientIsDroppedAndTheOthersPlayOnInTheNextSession) {
  LockstepRig rig(3, {.loss = 0.05, .delay = 20, .jitter = 5}, 21);
  ASSERT_TRUE(rig.Joined());
  rig.Begin();
  for (int update = 0; update < 100; ++update) rig.Update();
  auto& nodes = rig.Players();
  std::size_t victim = 0, survivor = 0;
  for (std::size_t i = 1; i < 3; ++i)
    (nodes[i].node->CurrentSession()->OwnIndex() == 2 ? victim : survivor) = i;
  ASSERT_NE(victim, 0u);
  rig.Cut(victim);
  // The others wait out the silence; the server then kicks the victim's slot (player 2 is slot 1).
  const std::size_t before = nodes[survivor].frames.size();
  for (int update = 0; update < 9000 / 16; ++update) rig.Update();
  EXPECT_LE(nodes[survivor].frames.size(), before + 10) << "the session waits for the victim";
  EXPECT_NE(nodes[0].transport->GetPeerState(1), 0);
  EXPECT_EQ(nodes[0].transport->GetPeerState(0), 0);
  // The server's script begins a new session of the two left, and the survivor joins it.
  rig.Begin();
  for (int update = 0; update < 200; ++update) rig.Update();
  EXPECT_GT(nodes[0].frames.size(), 100u);
  EXPECT_GT(nodes[survivor].frames.size(), 100u);
  EXPECT_EQ(LockstepRig::Desyncs(nodes[0], nodes[survivor]), 0u);
  EXPECT_EQ(nodes[survivor].node->CurrentSession()->OwnIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(PlayersAndLoss, LockstepTest,
                         ::testing::Combine(::testing::Values(2, 3, 4), ::testing::Values(0.0, 0.1)));

}  // namespace
}  // namespace vemra::test
