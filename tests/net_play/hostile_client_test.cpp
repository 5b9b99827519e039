// A hostile client joins a headless server beside an honest one and sends crafted payloads: messages
// too short for their type, table updates the replica must refuse, acknowledgements of revisions never
// sent, and a flood. The server refuses what it must, takes what is sound, and the session with the
// honest client goes on to the end; under the sanitizer build the server also ends without a report.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "net/nodes/framework_messages.h"
#include "net/tables/update_image.h"
#include "net_play/hostile_client.h"
#include "net_play/net_roles.h"
#include "support/program/game_role.h"
#include "support/program/net_impair_process.h"

namespace App::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Torvan::ReplicatedValue;

constexpr auto kAckWait = milliseconds(3000);

// A raw image of `records` (key, integer) in the given order, with or without its end byte.
Bytes RawImage(std::uint32_t revision, const std::vector<std::pair<std::string, int>>& records,
               bool end = true) {
  Bytes raw;
  Torvan::BeginUpdateImage(raw, revision);
  for (const auto& [key, value] : records)
    Torvan::AppendUpdateRecord(raw, key, ReplicatedValue::Integer(value));
  if (end) Torvan::EndUpdateImage(raw);
  return raw;
}

Bytes PackedRaw(const Bytes& raw) {
  Bytes packed(Torvan::kMaxMessageBytes);
  packed.resize(static_cast<std::size_t>(Torvan::PackUpdateImage(raw, packed.data(), int(packed.size()))));
  return packed;
}

Bytes Packed(std::uint32_t revision, const std::vector<std::pair<std::string, int>>& records) {
  return PackedRaw(RawImage(revision, records));
}

std::optional<int> IntegerOf(const Torvan::NetworkTableDst& table, const std::string& key) {
  const auto value = table.Find(key);
  if (!value || value->type != Torvan::ReplicatedType::kInteger || value->bytes.size() != 4)
    return std::nullopt;
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>(value->bytes[std::size_t(i)]);
  return static_cast<int>(bits);
}

// The server role's final table (kServerRole's TableWriter with base 1000, 8 keys, `changes` steps).
bool HoldsTheServersFinalTable(const Torvan::NetworkTableDst& table, int changes) {
  const auto done = table.Find("done");
  if (!done || done->type != Torvan::ReplicatedType::kBool) return false;
  for (int j = 0; j < 8; ++j) {
    const int last = changes - (changes - j) % 8;
    if (IntegerOf(table, "k" + std::to_string(j)) != 1000 + last) return false;
  }
  return true;
}

TEST(HostileClient, CraftedPayloadsAreRefusedAndTheSessionGoesOn) {
  constexpr int kChanges = 240;
  const std::uint16_t port = FreeUdpPort();
  GameRole server(kServerRole);
  server.StartHeadless(
      {},
      {{"ROLE_PORT", std::to_string(port)}, {"ROLE_OPEN", "1"}, {"ROLE_CHANGES", std::to_string(kChanges)}});
  ASSERT_TRUE(server.WaitForEvent("listening")) << server.Log();
  GameRole honest(kClientRole);
  honest.StartHeadless({}, {{"ROLE_SERVER_PORT", std::to_string(port)}});
  ASSERT_EQ(honest.WaitForEvent("complete"), "complete 0 {}") << honest.Log();

  HostileClient hostile;
  ASSERT_TRUE(hostile.Join(port, seconds(10)));

  // A sound update is taken.
  ASSERT_TRUE(!Packed(10, {{"ok", 1}}).empty());
  hostile.SendUpdate(10, Packed(10, {{"ok", 1}}));
  EXPECT_TRUE(hostile.WaitForAck(10, kAckWait));

  // Messages shorter than their type's least length, and one byte of every type.
  for (std::uint8_t type : {0, 1}) {
    for (std::size_t size = 1; size < 8; ++size) {
      Bytes message(size, 0);
      message[0] = type;
      hostile.Send(message);
    }
  }
  for (int type = 0; type < 256; ++type) hostile.Send(Bytes{static_cast<std::uint8_t>(type)});

  // Updates the replica refuses, none acknowledged: no image, noise, a false raw length, keys out of
  // order or twice, an unknown type code, no end byte, bytes after it.
  struct Refused {
    const char* what;
    Bytes image;
  };
  std::mt19937 random(53);
  Bytes noise(600);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  Bytes falseLength = Packed(101, {{"a", 1}});
  falseLength[0] ^= 1;
  Bytes unknownType = RawImage(105, {{"a", 1}});
  unknownType[4 + 2] = 9;  // the type code after the key length and the key "a"
  Bytes trailing = RawImage(107, {{"a", 1}});
  trailing.push_back(0);
  const std::vector<Refused> refused = {
      {"no image", {}},
      {"noise", noise},
      {"false raw length", falseLength},
      {"keys out of order", PackedRaw(RawImage(103, {{"b", 1}, {"a", 2}}))},
      {"a key twice", PackedRaw(RawImage(104, {{"a", 1}, {"a", 2}}))},
      {"unknown type code", PackedRaw(unknownType)},
      {"no end byte", PackedRaw(RawImage(106, {{"a", 1}}, false))},
      {"bytes after the end", PackedRaw(trailing)},
  };
  for (std::size_t i = 0; i < refused.size(); ++i)
    hostile.SendUpdate(100 + std::uint32_t(i), refused[i].image);
  // A sound update sent after them: once it is acknowledged, every refused one has been handled.
  hostile.SendUpdate(200, Packed(200, {{"ok", 2}}));
  EXPECT_TRUE(hostile.WaitForAck(200, kAckWait));
  for (std::size_t i = 0; i < refused.size(); ++i)
    EXPECT_FALSE(hostile.Acknowledged(100 + std::uint32_t(i))) << refused[i].what;

  // A replica grows to its key limit and no further: 200 new keys an update.
  std::uint32_t revision = 300;
  int keys = 1;
  bool refusedAtLimit = false;
  for (int image = 0; image < 25 && !refusedAtLimit; ++image, ++revision) {
    std::vector<std::pair<std::string, int>> records;
    for (int k = 0; k < 200; ++k) {
      char key[8];
      std::snprintf(key, sizeof key, "h%05d", image * 200 + k);
      records.push_back({key, k});
    }
    const Bytes packed = Packed(revision, records);
    ASSERT_FALSE(packed.empty());
    ASSERT_LE(packed.size() + Torvan::kTableUpdateHeaderBytes, Torvan::kMaxMessageBytes);
    hostile.SendUpdate(revision, packed);
    const bool taken = hostile.WaitForAck(
        revision, keys + 200 <= int(Torvan::kMaxReplicaKeys) ? kAckWait : milliseconds(300));
    if (taken) keys += 200;
    refusedAtLimit = !taken;
  }
  EXPECT_TRUE(refusedAtLimit);
  EXPECT_GT(keys + 200, int(Torvan::kMaxReplicaKeys));
  EXPECT_LE(keys, int(Torvan::kMaxReplicaKeys));

  // Acknowledgements of revisions the server never reached, then a flood of everything above.
  hostile.SendAck(0xfffffff0u);
  hostile.SendAck(1u << 31);
  for (int i = 0; i < 5000; ++i) {
    Bytes message(1 + random() % Torvan::kMaxMessageBytes);
    for (auto& byte : message) byte = static_cast<std::uint8_t>(random());
    if (i % 3 == 0) message[0] = static_cast<std::uint8_t>(i % 2);
    hostile.Send(message);
    if (i % 500 == 0) hostile.SendAck(0xffffff00u + std::uint32_t(i / 500));
  }

  // The session went on: both honest tables arrive whole, and the hostile client, whose false
  // acknowledgements marked it current nowhere, still gets the server's table to its end.
  EXPECT_TRUE(honest.WaitForEvent("converged 1000")) << honest.Log();
  EXPECT_TRUE(server.WaitForEvent("converged -1000")) << server.Log();
  const auto end = std::chrono::steady_clock::now() + seconds(10);
  while (!HoldsTheServersFinalTable(hostile.ServerTable(), kChanges) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(10));
  EXPECT_TRUE(HoldsTheServersFinalTable(hostile.ServerTable(), kChanges));

  EXPECT_FALSE(server.WaitForEnd(milliseconds(0))) << "the server ended\n" << server.StandardError();
  EXPECT_EQ(honest.Stop(), 0) << honest.Log();
  EXPECT_EQ(server.Stop(), 0) << server.StandardError() << server.Log();
  const std::string log = server.Log();
  EXPECT_NE(log.find("in slot 1 without a ConnectRequest"), std::string::npos) << log;
}

}  // namespace
}  // namespace App::testing
