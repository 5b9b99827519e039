// Tables from peers: the declared image length is judged before anything is allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/data_files/table_packing.h"
#include "net/tables/peer_table.h"
#include "support/script_vm.h"

namespace {

using vemra::testing::ScriptVm;

class PeerTableTest : public ::testing::Test {
 protected:
  // A message made by the usual packing of `source` (a table expression).
  std::vector<std::uint8_t> Message(const std::string& source) {
    Sqrat::Object table = Evaluate(source);
    std::vector<std::uint8_t> message;
    Torvan::PackTableToVector(vm.get(), table.GetObject(), message);
    return message;
  }
  Sqrat::Object Evaluate(const std::string& expression) {
    EXPECT_EQ(vm.Run("::value <- " + expression), "");
    return Sqrat::RootTable(vm.get()).GetSlot("value");
  }
  bool Unpack(const std::vector<std::uint8_t>& message) {
    return Torvan::UnpackPeerTable(vm.get(), target.GetObject(), message.data(),
                                   static_cast<std::uint32_t>(message.size()));
  }
  std::string TargetText() {
    Sqrat::RootTable(vm.get()).Bind("target", target);
    return vm.Eval<std::string>("(\"a\" in target ? target.a : \"-\") + \" \" + target.len()");
  }

  ScriptVm vm;
  Sqrat::Object target = Evaluate("{ keep = 1 }");
};

TEST_F(PeerTableTest, MergesASoundMessage) {
  EXPECT_TRUE(Unpack(Message("{ a = \"x\", b = [1, 2] }")));
  EXPECT_EQ(TargetText(), "x 3");
}

TEST_F(PeerTableTest, RefusesDeclaredLengthsPastTheLimits) {
  std::vector<std::uint8_t> sound = Message("{ a = \"x\" }");
  auto withLength = [](std::vector<std::uint8_t> message, std::uint32_t length) {
    for (int i = 0; i < 4; ++i) message[i] = static_cast<std::uint8_t>(length >> (8 * i));
    return message;
  };
  const std::uint32_t stream = static_cast<std::uint32_t>(sound.size() - 4);
  const struct {
    const char* what;
    std::vector<std::uint8_t> message;
  } cases[] = {
      {"the 5-byte message of 64 MiB", {0x00, 0x00, 0x00, 0x04, 0x78}},
      {"over 1 MiB", withLength(sound, (1u << 20) + 1)},
      {"more than deflate can give", withLength(sound, stream * 1032 + 65)},
      {"no stream", {0x10, 0, 0, 0}},
      {"length 0", withLength(sound, 0)},
  };
  for (const auto& refused : cases) {
    EXPECT_FALSE(Unpack(refused.message)) << refused.what;
    EXPECT_EQ(TargetText(), "- 1") << refused.what;
  }
}

// A long run of one letter deflates near the largest ratio deflate has.
TEST_F(PeerTableTest, AcceptsImagesThatCompressAsWellAsDeflateCan) {
  ASSERT_EQ(vm.Run("::run <- \"a\"; for (local i = 0; i < 19; ++i) ::run += ::run;"), "");
  const std::vector<std::uint8_t> message = Message("{ a = \"x\", big = ::run }");
  ASSERT_GT(message.size(), 4u);
  EXPECT_GT(message[0] | message[1] << 8 | message[2] << 16, 500 * static_cast<int>(message.size()));
  EXPECT_TRUE(Unpack(message));
  EXPECT_EQ(TargetText(), "x 3");
}

}  // namespace
