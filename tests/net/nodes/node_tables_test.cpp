// Tables between nodes: the table update pass, TableUpdate and TableAck on both kinds of link, what is
// dropped, and the link records of newcomers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/files/byte_order.h"
#include "net/nodes/framework_messages.h"
#include "net/nodes/network_client_impl.h"
#include "net/nodes/network_server_impl.h"
#include "net/support/fake_transport.h"
#include "net/nodes/node_fixture.h"
#include "net/transport/packets.h"

namespace vemra::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Torvan::NetworkClientImpl;
using Torvan::NetworkServerImpl;
using Torvan::NetworkTableSrc;
using Torvan::ReplicatedValue;

static_assert(Torvan::kMaxMessageBytes == Brel::Net::kMaxPayload);

constexpr std::uint8_t kAck = 0;
constexpr std::uint8_t kUpdate = 1;

Bytes Ack(std::uint32_t revision, std::size_t length = 8) {
  Bytes bytes(length, 0);
  bytes[0] = kAck;
  if (length >= 8) Brel::StoreU32(bytes.data() + 4, revision);
  return bytes;
}

std::uint32_t RevisionOf(const Bytes& message) { return Brel::LoadU32(message.data() + 4); }

void Set(NetworkTableSrc& table, const std::string& key, std::int32_t value) {
  ASSERT_FALSE(table.Assign(key, ReplicatedValue::Integer(value), NetworkTableSrc::Assignment::kPlain));
}

// A TableUpdate of `table`'s changes after `since`.
Bytes UpdateOf(NetworkTableSrc& table, std::uint32_t since) {
  Bytes message(Torvan::kMaxMessageBytes);
  std::uint32_t upTo = 0;
  const int length =
      table.BuildUpdate(message.data() + 8, static_cast<int>(message.size() - 8), since, &upTo);
  Torvan::EncodeTableUpdateHeader(message.data(), upTo);
  message.resize(8 + static_cast<std::size_t>(length));
  return message;
}

class NodeTablesTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    server_ = std::make_shared<NetworkServerImpl>();
    client_ = std::make_shared<NetworkClientImpl>();
    ASSERT_TRUE(server_->Init(&serverTransport_, 0, 4));
    ASSERT_TRUE(client_->Init(&clientTransport_, 0, 2));
  }

  void FromChild(int index, const Bytes& bytes) {
    server_->OnReceiveFromPeer(index, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  void FromParent(const Bytes& bytes) {
    client_->OnReceiveFromServer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  // Frames with everything delivered after each, until the server's pass ends (at most `frames`);
  // the TableUpdates the server sent meanwhile.
  std::vector<Bytes> Converge(NodeWire& wire, int frames = 60) {
    std::vector<Bytes> updates;
    for (int frame = 0; frame < frames; ++frame) {
      Frame();
      for (const auto& message : serverTransport_.sent)
        if (message.bytes[0] == kUpdate) updates.push_back(message.bytes);
      wire.Deliver();
      if (!server_->TablePassScheduled() && !client_->TablePassScheduled()) break;
    }
    return updates;
  }

  FakeTransport serverTransport_, clientTransport_;
  std::shared_ptr<NetworkServerImpl> server_;
  std::shared_ptr<NetworkClientImpl> client_;
};

TEST_F(NodeTablesTest, NoSlotWithoutAChangeAndNoneLeftWithoutPeers) {
  Frame();
  EXPECT_FALSE(server_->TablePassScheduled());
  Set(*server_->OwnTable(), "a", 1);
  EXPECT_TRUE(server_->TablePassScheduled());
  Frame();
  EXPECT_TRUE(serverTransport_.sent.empty());
  EXPECT_FALSE(server_->TablePassScheduled());
}

TEST_F(NodeTablesTest, OneUpdateAFrameFromTheLastAcknowledgementUntilTheCurrentIsAcknowledged) {
  serverTransport_.peerStates[1] = 0;
  Set(*server_->OwnTable(), "a", 1);
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    const auto updates = serverTransport_.Take(kUpdate);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].to, 1);
    EXPECT_EQ(RevisionOf(updates[0].bytes), 1u);
  }
  FromChild(1, Ack(1));
  Set(*server_->OwnTable(), "b", 2);
  Set(*server_->OwnTable(), "c", 3);
  Frame();
  const auto updates = serverTransport_.Take(kUpdate);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(RevisionOf(updates[0].bytes), 3u);
  Torvan::NetworkTableDst replica;
  ASSERT_EQ(replica.ApplyUpdate(updates[0].bytes.data() + 8, static_cast<int>(updates[0].bytes.size() - 8)),
            Torvan::UpdateOutcome::kApplied);
  EXPECT_EQ(replica.KeyCount(), 2u) << "built from the acknowledged revision 1";
  FromChild(1, Ack(3));
  Frame();
  EXPECT_TRUE(serverTransport_.sent.empty());
  EXPECT_FALSE(server_->TablePassScheduled());
}

TEST_F(NodeTablesTest, EachPeerIsSentTheChangesAfterItsOwnAcknowledgement) {
  clientTransport_.state = 0;
  Set(*client_->OwnTable(), "a", 1);
  for (int slot : {0, 1}) clientTransport_.peerStates[slot] = 0;
  client_->OnReceiveFromServer(Ack(1).data(), 8);
  client_->OnReceiveFromPeer(1, Ack(1).data(), 8);
  Set(*client_->OwnTable(), "b", 2);
  Frame();
  std::map<int, std::size_t> keysSent;  // by slot (kToParent for the parent)
  for (const auto& update : clientTransport_.Take(kUpdate)) {
    EXPECT_EQ(RevisionOf(update.bytes), 2u);
    Torvan::NetworkTableDst replica;
    ASSERT_EQ(replica.ApplyUpdate(update.bytes.data() + 8, static_cast<int>(update.bytes.size() - 8)),
              Torvan::UpdateOutcome::kApplied);
    keysSent[update.to] = replica.KeyCount();
  }
  EXPECT_EQ(keysSent, (std::map<int, std::size_t>{{FakeTransport::kToParent, 1}, {0, 2}, {1, 1}}));
}

TEST_F(NodeTablesTest, AnUpdateArrivingTwiceIsAcknowledgedAndAppliedTwice) {
  NetworkTableSrc source;
  Set(source, "a", 7);
  const Bytes update = UpdateOf(source, 0);
  FromParent(update);
  FromParent(update);
  const auto acks = clientTransport_.Take(kAck);
  ASSERT_EQ(acks.size(), 2u);
  for (const auto& ack : acks) {
    EXPECT_EQ(ack.to, FakeTransport::kToParent);
    EXPECT_EQ(ack.bytes, Ack(1));
  }
  EXPECT_EQ(client_->ParentLink()->Table()->Find("a")->bytes, ReplicatedValue::Integer(7).bytes);
  // From a child of the client, the acknowledgement goes back to that child.
  client_->OnReceiveFromPeer(1, update.data(), static_cast<std::uint32_t>(update.size()));
  const auto childAcks = clientTransport_.Take(kAck);
  ASSERT_EQ(childAcks.size(), 1u);
  EXPECT_EQ(childAcks[0].to, 1);
}

TEST_F(NodeTablesTest, MeaninglessTypesAndRefusedLengthsChangeNothing) {
  serverTransport_.peerStates[0] = 0;
  Set(*server_->OwnTable(), "a", 1);
  NetworkTableSrc source;
  Set(source, "k", 1);
  Bytes shortUpdate = UpdateOf(source, 0);
  shortUpdate.resize(7);
  const std::vector<Bytes> payloads = {
      {},          {2, 0, 0, 0, 1, 0, 0, 0},
      {3},         {4, 2, 1, 0, 1, 0, 0, 0},
      {5},         {7},
      {15, 1},     {255, 0, 0},
      Ack(1, 7),   Ack(1, 9),
      shortUpdate,
  };
  for (const Bytes& payload : payloads) {
    FromChild(0, payload);
    FromParent(payload);
    client_->OnReceiveFromPeer(0, payload.data(), static_cast<std::uint32_t>(payload.size()));
  }
  EXPECT_TRUE(serverTransport_.sent.empty());
  EXPECT_TRUE(clientTransport_.sent.empty());
  EXPECT_EQ(server_->ChildLink(0)->Acknowledged(), 0u);
  EXPECT_EQ(client_->ParentLink()->Table()->KeyCount(), 0u);
  EXPECT_EQ(server_->ChildLink(0)->Table()->KeyCount(), 0u);
  // A message for a slot beyond the links is ignored as well.
  FromChild(9, UpdateOf(source, 0));
  EXPECT_TRUE(serverTransport_.sent.empty());
}

TEST_F(NodeTablesTest, AcknowledgementsKeepTheLargestRevisionNotAboveTheCurrent) {
  for (int i = 0; i < 5; ++i) Set(*server_->OwnTable(), "a", i + 1);
  const struct {
    std::uint32_t acknowledged;
    std::uint32_t kept;
  } steps[] = {{3, 3}, {2, 3}, {9, 3}, {0x80000003u, 3}, {5, 5}, {4, 5}};
  for (const auto& step : steps) {
    FromChild(0, Ack(step.acknowledged));
    EXPECT_EQ(server_->ChildLink(0)->Acknowledged(), step.kept) << step.acknowledged;
  }
}

TEST_F(NodeTablesTest, OnlyImagesAppliedOrOlderAreAcknowledged) {
  NetworkTableSrc source;
  Set(source, "a", 1);
  Set(source, "a", 2);
  Set(source, "b", 3);
  const Bytes older = UpdateOf(source, 0);  // revision 3 image; the replica will hold 4
  Set(source, "c", 4);
  FromChild(0, UpdateOf(source, 0));
  FromChild(0, older);
  Bytes damaged = UpdateOf(source, 0);
  Brel::StoreU32(damaged.data() + 4, 77);
  damaged.back() ^= 0xFF;
  FromChild(0, damaged);
  const auto acks = serverTransport_.Take(kAck);
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(RevisionOf(acks[0].bytes), 4u);
  EXPECT_EQ(RevisionOf(acks[1].bytes), 3u);
  EXPECT_EQ(server_->ChildLink(0)->Table()->Revision(), 4u);
}

TEST_F(NodeTablesTest, TablesConvergeBothWaysAndThreeHundredKeysTakeSeveralUpdates) {
  NodeWire wire{serverTransport_, clientTransport_, 2};
  wire.Connect();
  for (int i = 0; i < 300; ++i) {
    // Values that do not compress away.
    const std::string value = std::to_string(i * 2654435761u) + "-" + std::to_string(i * 40503u);
    ASSERT_FALSE(server_->OwnTable()->Assign("key" + std::to_string(i), ReplicatedValue::String(value),
                                             NetworkTableSrc::Assignment::kPlain));
  }
  Set(*client_->OwnTable(), "fromClient", 5);
  const std::vector<Bytes> updates = Converge(wire);
  EXPECT_FALSE(server_->TablePassScheduled());
  EXPECT_FALSE(client_->TablePassScheduled());
  EXPECT_GT(updates.size(), 2u);
  for (const Bytes& update : updates) EXPECT_LE(update.size(), Torvan::kMaxMessageBytes);
  const auto& replica = *client_->ParentLink()->Table();
  EXPECT_EQ(replica.KeyCount(), 300u);
  EXPECT_EQ(replica.Revision(), server_->OwnTable()->Revision());
  for (int i = 0; i < 300; i += 37) {
    const std::string key = "key" + std::to_string(i);
    EXPECT_EQ(replica.Find(key)->bytes, server_->OwnTable()->Find(key)->bytes) << key;
  }
  EXPECT_EQ(server_->ChildLink(2)->Table()->Find("fromClient")->bytes, ReplicatedValue::Integer(5).bytes);
}

TEST_F(NodeTablesTest, ANewChildInASlotStartsFromNothing) {
  NodeWire wire{serverTransport_, clientTransport_, 0};
  Sqrat::RootTable(vm_).Bind("children", server_->TableChild());
  ASSERT_EQ(Run("::held <- ::children[0]"), "");
  wire.Connect();
  Set(*server_->OwnTable(), "a", 1);
  Set(*client_->OwnTable(), "old", 1);
  Converge(wire);
  ASSERT_EQ(server_->ChildLink(0)->Acknowledged(), 1u);
  ASSERT_EQ(server_->ChildLink(0)->Table()->KeyCount(), 1u);
  const auto replica = server_->ChildLink(0)->Table();
  EXPECT_EQ(Text("::held.old"), "1");

  // The child leaves; a newcomer with an empty table takes its slot.
  serverTransport_.peerStates[0] = 1;
  FakeTransport newcomerTransport;
  auto newcomer = std::make_shared<NetworkClientImpl>();
  ASSERT_TRUE(newcomer->Init(&newcomerTransport, 0, 0));
  serverTransport_.callback->OnPeerJoined(0, 0, nullptr, 0);
  Frame();
  ASSERT_EQ(serverTransport_.decisions.size(), 1u);
  EXPECT_EQ(server_->ChildLink(0)->Acknowledged(), 0u);
  EXPECT_EQ(server_->ChildLink(0)->Table(), replica) << "emptied in place";
  EXPECT_EQ(replica->KeyCount(), 0u);
  EXPECT_EQ(Text("::held.old == null && ::held == ::children[0]"), "true");
  NodeWire newWire{serverTransport_, newcomerTransport, 0};
  newWire.Connect();
  for (int frame = 0; frame < 5 && server_->TablePassScheduled(); ++frame) {
    Frame();
    newWire.Deliver();
  }
  EXPECT_EQ(newcomer->ParentLink()->Table()->Find("a")->bytes, ReplicatedValue::Integer(1).bytes);
}

TEST_F(NodeTablesTest, AParentConnectEmptiesTheParentReplica) {
  NetworkTableSrc source;
  Set(source, "a", 1);
  FromParent(UpdateOf(source, 0));
  const auto replica = client_->ParentLink()->Table();
  ASSERT_EQ(replica->KeyCount(), 1u);
  Set(*client_->OwnTable(), "mine", 1);
  clientTransport_.state = 0;
  Frame();
  clientTransport_.Take(kUpdate);
  client_->OnReceiveFromServer(Ack(1).data(), 8);
  ASSERT_EQ(client_->ParentLink()->Acknowledged(), 1u);
  clientTransport_.callback->OnConnectAccepted(0, 0, nullptr, 0);
  EXPECT_EQ(client_->ParentLink()->Table(), replica);
  EXPECT_EQ(replica->KeyCount(), 0u);
  EXPECT_EQ(client_->ParentLink()->Acknowledged(), 0u);
  // The new parent is sent the whole table at the next frame, though nothing changed.
  Frame();
  const auto updates = clientTransport_.Take(kUpdate);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].to, FakeTransport::kToParent);
  EXPECT_EQ(RevisionOf(updates[0].bytes), 1u);
  // A replica that was emptied takes the new parent's first image, whatever its revision.
  NetworkTableSrc fresh;
  Set(fresh, "b", 2);
  FromParent(UpdateOf(fresh, 0));
  EXPECT_EQ(replica->KeyCount(), 1u);
}

// The script hears of the connect before it can see anything of the new parent's table: images that
// arrive first are neither applied nor acknowledged, and the parent offers them again.
TEST_F(NodeTablesTest, TheNewParentsImagesWaitForConnectCompleteToReachTheScript) {
  ASSERT_EQ(Run("function complete(index, value, reply) { note(\"complete \" + index); }"), "");
  client_->callbacks.ConnectComplete = Root("complete");
  clientTransport_.state = 0;
  NetworkTableSrc source;
  Set(source, "a", 1);
  clientTransport_.callback->OnConnectAccepted(1, 0, nullptr, 0);
  FromParent(UpdateOf(source, 0));
  EXPECT_EQ(client_->ParentLink()->Table()->KeyCount(), 0u);
  EXPECT_TRUE(clientTransport_.Take(kAck).empty());
  Frame();
  EXPECT_EQ(TakeLog(), "complete 1|");
  FromParent(UpdateOf(source, 0));
  EXPECT_EQ(client_->ParentLink()->Table()->KeyCount(), 1u);
  EXPECT_EQ(clientTransport_.Take(kAck).size(), 1u);
}

TEST_F(NodeTablesTest, ASecondInitClosesTheTransportBeforeItReplacesTheTables) {
  const auto firstTable = server_->OwnTable();
  ASSERT_TRUE(server_->Init(&serverTransport_, 0, 2));
  EXPECT_EQ(serverTransport_.calls, (std::vector<std::string>{"open 4", "close", "open 2"}));
  EXPECT_NE(server_->OwnTable(), firstTable);
  EXPECT_EQ(server_->ChildCount(), 2u);
  serverTransport_.openSucceeds = false;
  EXPECT_FALSE(server_->Init(&serverTransport_, 0, 1));
  EXPECT_EQ(server_->ChildCount(), 1u);
}

}  // namespace
}  // namespace vemra::test
