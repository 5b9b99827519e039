// Script messages between a server node and a client node over fake transports, on a virtual clock
// (the synchronous wait's steps advance it) and frames the test fires: the three kinds of send, the
// acknowledgements, duplicates, delivery to the receive callbacks, and the limits a flood meets.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/data_files/table_packing.h"
#include "host/files/byte_order.h"
#include "net/nodes/framework_messages.h"
#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_server_impl.h"
#include "net/nodes/node_fixture.h"
#include "net/support/fake_transport.h"

namespace vemra::test {
namespace {

using Torvan::ScriptMessages;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kMessage = 13;
constexpr std::uint8_t kAck = 14;

std::uint32_t SequenceOf(const Bytes& message) { return Brel::LoadU32(message.data() + 4); }

class ScriptMessagesTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    server_ = std::make_shared<Torvan::NetworkServerImpl>();
    client_ = std::make_shared<Torvan::NetworkClientImpl>();
    ASSERT_TRUE(server_->Init(&serverTransport_, 0, 2));
    ASSERT_TRUE(client_->Init(&clientTransport_, 0, 0));
    wire_.Connect();
    for (Torvan::NetworkNode* node :
         {static_cast<Torvan::NetworkNode*>(server_.get()), static_cast<Torvan::NetworkNode*>(client_.get())})
      node->Messages().SetClock([this] { return now_; }, [this] { WaitStep(); });
    ASSERT_EQ(Run("function text(t) { local keys = []; foreach (k, v in t) keys.append(k); keys.sort();"
                  "  local s = \"\"; foreach (k in keys) s += k + \"=\" + t[k] + \";\"; return s; }"
                  "function fromChild(index, table) { note(\"child \" + index + \" \" + text(table)); }"
                  "function fromParent(table) { note(\"parent \" + text(table)); }"
                  "function done(acknowledged) { note(\"done \" + acknowledged); }"
                  "::small <- {frame = 3, text = \"hi\"};"),
              "");
    server_->callbacks.ReceiveFromChild = Root("fromChild");
    client_->callbacks.ReceiveFromParent = Root("fromParent");
  }
  void TearDown() override {
    server_.reset();
    client_.reset();
    Frame();
    NodeTest::TearDown();
  }

  // One step of a synchronous wait: a millisecond passes, the time of a new transmission is noted and,
  // while the peer answers, everything sent is delivered.
  void WaitStep() {
    const std::size_t sent = serverTransport_.sent.size() + clientTransport_.sent.size();
    if (sent > seen_) transmissionTimes_.push_back(now_);
    ++now_;
    if (answering_) wire_.Deliver();
    seen_ = serverTransport_.sent.size() + clientTransport_.sent.size();
  }
  // A ScriptMessage as a peer sends it.
  Bytes Message(std::uint32_t sequence, const std::string& table) {
    EXPECT_EQ(Run("::packing <- " + table), "");
    Bytes packed;
    Torvan::PackTableToVector(vm_, Root("packing").GetObject(), packed);
    Bytes message(Torvan::kScriptMessageHeaderBytes);
    Torvan::EncodeScriptMessageHeader(message.data(), sequence);
    message.insert(message.end(), packed.begin(), packed.end());
    return message;
  }
  void FromChild(int slot, const Bytes& payload) {
    serverTransport_.callback->OnReceiveFromPeer(slot, payload.data(),
                                                 static_cast<std::uint32_t>(payload.size()));
  }
  void Ack(int slot, std::uint32_t sequence) {
    std::uint8_t ack[Torvan::kScriptAckBytes];
    Torvan::EncodeScriptAck(ack, sequence);
    serverTransport_.callback->OnReceiveFromPeer(slot, ack, sizeof ack);
  }
  ScriptMessages& ServerMessages() { return server_->Messages(); }
  ScriptMessages& ClientMessages() { return client_->Messages(); }

  FakeTransport serverTransport_, clientTransport_;
  NodeWire wire_{serverTransport_, clientTransport_, 0};
  std::shared_ptr<Torvan::NetworkServerImpl> server_;
  std::shared_ptr<Torvan::NetworkClientImpl> client_;
  std::uint32_t now_ = 1000;
  bool answering_ = true;
  std::size_t seen_ = 0;
  std::vector<std::uint32_t> transmissionTimes_;
};

TEST_F(ScriptMessagesTest, ASynchronousSendAnsweredAtOnceReturnsTrueJustAfter128Ms) {
  const std::uint32_t start = now_;
  EXPECT_TRUE(ClientMessages().SendSync(ScriptMessages::kParent, Root("small"), "SendToParentSync"));
  EXPECT_EQ(transmissionTimes_, std::vector<std::uint32_t>{start + 129});
  EXPECT_LE(now_ - start, 131u);
  EXPECT_EQ(ClientMessages().PendingCount(), 0u);
  EXPECT_EQ(ClientMessages().Counts().acknowledged, 1u);
  EXPECT_EQ(TakeLog(), "") << "delivered off the game thread";
  Frame();
  EXPECT_EQ(TakeLog(), "child 0 frame=3;text=hi;|");
}

TEST_F(ScriptMessagesTest, AnUnansweredSynchronousSendTransmits17Times128MsApartAndReturnsFalse) {
  answering_ = false;
  const std::uint32_t start = now_;
  EXPECT_FALSE(ServerMessages().SendSync(1, Root("small"), "SendToChildSync"));
  // The 17th transmission ends the wait at once.
  transmissionTimes_.push_back(now_);
  ASSERT_EQ(transmissionTimes_.size(), 17u);
  std::uint32_t previous = start;
  for (const std::uint32_t at : transmissionTimes_) {
    EXPECT_EQ(at - previous, 129u);
    previous = at;
  }
  EXPECT_EQ(now_ - start, 17u * 129u);
  const auto sent = serverTransport_.Take(kMessage);
  ASSERT_EQ(sent.size(), 17u);
  for (const auto& message : sent) EXPECT_EQ(message.to, 1);
  EXPECT_EQ(ServerMessages().PendingCount(), 0u);
}

TEST_F(ScriptMessagesTest, AnUnansweredAsynchronousSendRepeatsEvery8thFrameAndFailsOnFrame257) {
  ServerMessages().SendAsync(0, Root("small"), Root("done"), "SendToChildAsync");
  std::vector<int> sentOn;
  for (int frame = 1; frame <= 300; ++frame) {
    Frame();
    if (!serverTransport_.Take(kMessage).empty()) sentOn.push_back(frame);
    if (frame == 256) {
      EXPECT_EQ(TakeLog(), "");
    } else if (frame == 257) {
      EXPECT_EQ(TakeLog(), "done false|");
    }
  }
  ASSERT_EQ(sentOn.size(), 33u);
  for (std::size_t i = 0; i < sentOn.size(); ++i) EXPECT_EQ(sentOn[i], 1 + 8 * static_cast<int>(i));
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(ServerMessages().PendingCount(), 0u);
}

TEST_F(ScriptMessagesTest, AnAsynchronousSendCompletesOnceOnTheFrameAfterItsAcknowledgement) {
  ClientMessages().SendAsync(ScriptMessages::kParent, Root("small"), Root("done"), "SendToParentAsync");
  Frame();
  const auto sent = clientTransport_.sent;
  ASSERT_EQ(sent.size(), 1u);
  const std::uint32_t sequence = SequenceOf(sent[0].bytes);
  // The peer receives it twice; it acknowledges both and delivers once.
  wire_.Deliver();
  FromChild(0, sent[0].bytes);
  const auto acks = serverTransport_.Take(kAck);
  EXPECT_EQ(acks.size(), 1u);
  for (const auto& ack : acks) EXPECT_EQ(SequenceOf(ack.bytes), sequence);
  EXPECT_EQ(TakeLog(), "");
  Frame();
  EXPECT_EQ(TakeLog(), "child 0 frame=3;text=hi;|done true|");
  // A late second acknowledgement completes nothing, and nothing is sent again.
  std::uint8_t ack[Torvan::kScriptAckBytes];
  Torvan::EncodeScriptAck(ack, sequence);
  client_->OnReceiveFromServer(ack, sizeof ack);
  for (int frame = 0; frame < 20; ++frame) Frame();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_TRUE(clientTransport_.Take(kMessage).empty());
  EXPECT_EQ(ClientMessages().PendingCount(), 0u);
  EXPECT_EQ(ClientMessages().Counts().acknowledged, 1u);
  EXPECT_EQ(ServerMessages().Counts().duplicates, 1u);
}

TEST_F(ScriptMessagesTest, AnAcknowledgementAfterTheFailureCallsNothing) {
  ServerMessages().SendAsync(0, Root("small"), Root("done"), "SendToChildAsync");
  for (int frame = 0; frame < 257; ++frame) Frame();
  EXPECT_EQ(TakeLog(), "done false|");
  Ack(0, SequenceOf(serverTransport_.Take(kMessage).at(0).bytes));
  Frame();
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(ScriptMessagesTest, DuplicatesWithin4096MsAreAcknowledgedAndNotDelivered) {
  const Bytes five = Message(5, "{n = 5}"), seven = Message(7, "{n = 7}"), eight = Message(8, "{n = 8}");
  const struct {
    std::uint32_t at;  // ms after the first receipt
    const Bytes* message;
    bool delivered;
  } steps[] = {
      {0, &five, true},
      {100, &five, false},
      // Aged exactly 4096 ms, 5 is still remembered when 7 purges the older ones.
      {4096, &seven, true},
      {4096, &five, false},
      // 8 arrives after more than 4096 ms and purges 5; 5 is new again.
      {4097, &eight, true},
      {4097, &five, true},
  };
  const std::uint32_t start = now_;
  for (const auto& step : steps) {
    now_ = start + step.at;
    FromChild(1, *step.message);
    const auto acks = serverTransport_.Take(kAck);
    ASSERT_EQ(acks.size(), 1u) << step.at;
    EXPECT_EQ(acks[0].to, 1);
    EXPECT_EQ(SequenceOf(acks[0].bytes), SequenceOf(*step.message));
    Frame();
    const std::string log = TakeLog();
    EXPECT_EQ(log, step.delivered ? "child 1 n=" + std::to_string(SequenceOf(*step.message)) + ";|" : "")
        << step.at;
  }
}

TEST_F(ScriptMessagesTest, SequenceZeroIsDeliveredEveryTimeAndNeverAcknowledged) {
  const Bytes plain = Message(0, "{n = 0}");
  for (int i = 0; i < 3; ++i)
    client_->OnReceiveFromServer(plain.data(), static_cast<std::uint32_t>(plain.size()));
  Frame();
  EXPECT_EQ(TakeLog(), "parent n=0;|parent n=0;|parent n=0;|");
  EXPECT_TRUE(clientTransport_.sent.empty());
}

TEST_F(ScriptMessagesTest, PlainSendsGoOnlyToConnectedChildrenAndToTheParentAsTheyAre) {
  ServerMessages().Send(0, Root("small"), "SendToChild");
  ServerMessages().Send(1, Root("small"), "SendToChild");  // slot 1 has no child
  ServerMessages().Send(ScriptMessages::kNoChild, Root("small"), "SendToChild");
  ClientMessages().Send(ScriptMessages::kParent, Root("small"), "SendToParent");
  ASSERT_EQ(serverTransport_.sent.size(), 1u);
  EXPECT_EQ(serverTransport_.sent[0].to, 0);
  EXPECT_EQ(SequenceOf(serverTransport_.sent[0].bytes), 0u);
  EXPECT_EQ(clientTransport_.sent.size(), 1u);
  wire_.Deliver();
  EXPECT_TRUE(serverTransport_.sent.empty() && clientTransport_.sent.empty())
      << "a plain send was acknowledged";
  Frame();
  EXPECT_EQ(TakeLog(), "parent frame=3;text=hi;|child 0 frame=3;text=hi;|");
}

TEST_F(ScriptMessagesTest, OnlyTablesAreSent) {
  ASSERT_EQ(Run("::list <- [1, 2]; ::number <- 4;"), "");
  for (const char* value : {"list", "number"}) {
    EXPECT_FALSE(ClientMessages().SendSync(ScriptMessages::kParent, Root(value), "SendToParentSync"))
        << value;
    ClientMessages().SendAsync(ScriptMessages::kParent, Root(value), Root("done"), "SendToParentAsync");
    ClientMessages().Send(ScriptMessages::kParent, Root(value), "SendToParent");
  }
  for (int frame = 0; frame < 300; ++frame) Frame();
  EXPECT_TRUE(clientTransport_.sent.empty());
  EXPECT_TRUE(transmissionTimes_.empty()) << "a synchronous send waited";
  EXPECT_EQ(ClientMessages().PendingCount(), 0u);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(ScriptMessagesTest, TheSequenceCounterSkipsZero) {
  const struct {
    std::uint32_t counter;
    std::uint32_t next;
  } cases[] = {{0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1u}, {0u, 1u}};
  for (const auto& c : cases) {
    ServerMessages().SetSequenceCounter(c.counter);
    ServerMessages().SendAsync(0, Root("small"), Root("done"), "SendToChildAsync");
    Frame();
    const auto sent = serverTransport_.Take(kMessage);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(SequenceOf(sent[0].bytes), c.next);
  }
}

// Packed tables around the transport's payload limit (1279 bytes): 1271 bytes fit, 1272 do not.
TEST_F(ScriptMessagesTest, AMessageBeyondThePayloadLimitIsHandedOnAndNamedOnce) {
  ASSERT_EQ(Run("::filler <- function(length, seed) { local s = \"\", x = seed;"
                "  for (local i = 0; i < length; i++) { x = (x * 1103515245 + 12345) & 0x7FFFFFFF;"
                "    s += (33 + (x >> 16) % 90).tochar(); }"
                "  return {text = s}; }"),
            "");
  // A filler whose packed table has `bytes` bytes, in ::big. Packed sizes grow about a byte a
  // character but now and then skip one, so a few seeds are tried.
  const auto tableOf = [&](std::uint32_t bytes) -> bool {
    for (int seed = 1; seed < 20; ++seed)
      for (int length = 1400; length < 1700; ++length) {
        EXPECT_EQ(Run("::big <- ::filler(" + std::to_string(length) + ", " + std::to_string(seed) + ")"), "");
        Bytes packed;
        Torvan::PackTableToVector(vm_, Root("big").GetObject(), packed);
        if (packed.size() == bytes) return true;
        if (packed.size() > bytes) break;
      }
    return false;
  };
  ASSERT_TRUE(tableOf(1271));
  ServerMessages().Send(0, Root("big"), "SendToChild");
  EXPECT_EQ(serverTransport_.Take(kMessage).at(0).bytes.size(), 1279u);
  EXPECT_EQ(Debug().find("SendToChild"), std::string::npos) << Debug();

  ASSERT_TRUE(tableOf(1272));
  answering_ = false;
  EXPECT_FALSE(ClientMessages().SendSync(ScriptMessages::kParent, Root("big"), "SendToParentSync"));
  const auto sent = clientTransport_.Take(kMessage);
  ASSERT_EQ(sent.size(), 17u);
  EXPECT_EQ(sent[0].bytes.size(), 1280u);
  const std::string debug = Debug();
  const std::size_t named = debug.find("SendToParentSync: a message of 1280 bytes");
  EXPECT_NE(named, std::string::npos) << debug;
  EXPECT_EQ(debug.find("SendToParentSync", named + 1), std::string::npos) << "named more than once";
}

// Sequences are guessable: only the child a message went to can acknowledge it.
TEST_F(ScriptMessagesTest, AnotherChildCannotAcknowledgeAMessage) {
  serverTransport_.peerStates.at(1) = 0;
  ServerMessages().SendAsync(0, Root("small"), Root("done"), "SendToChildAsync");
  Frame();
  const std::uint32_t sequence = SequenceOf(serverTransport_.Take(kMessage).at(0).bytes);
  Ack(1, sequence);
  for (int frame = 0; frame < 8; ++frame) Frame();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(serverTransport_.Take(kMessage).size(), 1u) << "the 9th frame repeats it";
  Ack(0, sequence);
  Frame();
  EXPECT_EQ(TakeLog(), "done true|");
}

TEST_F(ScriptMessagesTest, AFloodIsHeldTo256WaitingDeliveriesAnd1024RecentSequences) {
  for (std::uint32_t sequence = 1; sequence <= 300; ++sequence) FromChild(0, Message(sequence, "{n = 1}"));
  EXPECT_EQ(ServerMessages().WaitingDeliveries(0), 256);
  EXPECT_EQ(serverTransport_.Take(kAck).size(), 256u) << "refused messages must not be acknowledged";
  EXPECT_EQ(ServerMessages().Counts().refused, 44u);
  Frame();
  EXPECT_EQ(ServerMessages().WaitingDeliveries(0), 0);
  EXPECT_EQ(ServerMessages().Counts().delivered, 256u);
  // A refused message is taken when repeated; plain messages are held to the same limit.
  FromChild(0, Message(300, "{n = 1}"));
  EXPECT_EQ(serverTransport_.Take(kAck).size(), 1u);

  for (std::uint32_t sequence = 1000; sequence < 3000; ++sequence) {
    ++now_;
    FromChild(0, Message(sequence, "{n = 1}"));
    if (sequence % 200 == 0) Frame();
  }
  Frame();
  const std::size_t remembered = server_->ChildLink(0)->WithRecentSequences([](auto& recent) {
    EXPECT_FALSE(recent.contains(1000u)) << "the oldest goes first";
    EXPECT_TRUE(recent.contains(2999u));
    return recent.size();
  });
  EXPECT_EQ(remembered, ScriptMessages::kMaxRecentSequences);
  TakeLog();
}

TEST_F(ScriptMessagesTest, MessagesOfARefusedLengthAreIgnored) {
  const Bytes message = Message(9, "{n = 9}");
  const Bytes cases[] = {
      Bytes(message.begin(), message.begin() + 7),  // a ScriptMessage shorter than its header
      {kAck, 0, 0, 0, 9, 0, 0},                     // ScriptAck of 7 bytes
      {kAck, 0, 0, 0, 9, 0, 0, 0, 0},               // and of 9
  };
  ServerMessages().SetSequenceCounter(8);
  ServerMessages().SendAsync(0, Root("small"), Root("done"), "SendToChildAsync");
  for (const Bytes& payload : cases) FromChild(0, payload);
  Frame();
  EXPECT_TRUE(serverTransport_.Take(kAck).empty());
  EXPECT_EQ(TakeLog(), "");
  // An 8-byte message carries no table: the callback gets an empty one.
  FromChild(0, Bytes(message.begin(), message.begin() + 8));
  Frame();
  EXPECT_EQ(TakeLog(), "child 0 |");
}

TEST_F(ScriptMessagesTest, ACallbackOfTheWrongShapeRaisesAtItsSlotAndTheFrameGoesOn) {
  ASSERT_EQ(Run("function one(table) { note(\"one\"); }"
                "function fails(index, table) { note(\"fails\"); throw \"no\"; }"),
            "");
  server_->callbacks.ReceiveFromChild = Root("one");
  FromChild(0, Message(0, "{n = 1}"));
  Frame();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_NE(Debug().find("wrong number of parameters"), std::string::npos) << Debug();
  server_->callbacks.ReceiveFromChild = Root("fails");
  FromChild(0, Message(0, "{n = 1}"));
  FromChild(0, Message(0, "{n = 2}"));
  Frame();
  EXPECT_EQ(TakeLog(), "fails|fails|");
  // The completion callback takes one argument.
  ClientMessages().SendAsync(ScriptMessages::kParent, Root("small"), Root("fromChild"), "SendToParentAsync");
  Frame();
  wire_.Deliver();
  Frame();
  EXPECT_EQ(TakeLog(), "fails|");
  EXPECT_EQ(ClientMessages().PendingCount(), 0u);
}

TEST_F(ScriptMessagesTest, ANodeGoneEndsItsSendsAndDeliveriesQuietly) {
  ServerMessages().SendAsync(0, Root("small"), Root("done"), "SendToChildAsync");
  FromChild(0, Message(4, "{n = 4}"));
  server_.reset();
  for (int frame = 0; frame < 300; ++frame) Frame();
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(ScriptMessagesTest, ScriptsSendThroughTheirObjectsOverLoopback) {
  ASSERT_EQ(
      Run("::server <- torvan.NetworkServer(); ::client <- torvan.NetworkClient();"
          "::server.Init(0, 2); ::client.Init(0, 0);"
          "::server.ReceiveFromChild = function(index, table) {"
          "  note(\"server \" + index + \" \" + table.n); ::server.SendToChild(index, {n = table.n * 10}); };"
          "::client.ReceiveFromParent = function(table) { note(\"client \" + table.n); };"
          "::client.ConnectComplete = function(index, value, reply) {"
          "  ::client.SendToParentAsync({n = 1}, function(acknowledged) { note(\"async \" + acknowledged); "
          "});"
          "  note(\"sync \" + ::client.SendToParentSync({n = 2})); };"),
      "");
  ASSERT_EQ(Run("::client.Connect(\"127.0.0.1\", " + std::to_string(PortOf("server")) + ", null)"), "");
  EXPECT_TRUE(FramesUntil([&] {
    const std::string log = Text("::log");
    return log.find("client 10") != std::string::npos && log.find("client 20") != std::string::npos &&
           log.find("async") != std::string::npos;
  })) << TakeLog();
  const std::string log = TakeLog();
  for (const char* line : {"sync true|", "async true|", "server 0 1|", "server 0 2|"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  EXPECT_EQ(Text("::client.message_counts.acknowledged"), "2");
  EXPECT_EQ(Text("::server.message_counts.delivered"), "2");
  EXPECT_EQ(Text("::client.message_counts.delivered"), "2");
  EXPECT_EQ(Run("::client.SendToParentSync([])"), "");
  EXPECT_EQ(Text("::client.SendToParentSync(3)"), "false");
  EXPECT_EQ(Text("::server.SendToChildAsync(0, {}, null) == null"), "true");
  EXPECT_EQ(Run("::server.SendToParent({})").rfind("the index 'SendToParent' does not exist", 0), 0u);
  EXPECT_EQ(Run("::client.SendToChild(0)").rfind("wrong number of parameters", 0), 0u);
  ASSERT_EQ(Run("::client = null; ::server = null"), "");
}

}  // namespace
}  // namespace vemra::test
