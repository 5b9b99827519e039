// The script face of both classes: what assignments store, change and refuse, what reads answer, and
// writes to a receiving table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "net/tables/network_table_dst.h"
#include "net/tables/network_table_src.h"
#include "net/tables/network_tables_api.h"
#include "net_tables/update_images.h"
#include "support/script_vm.h"

namespace {

using Torvan::NetworkTableDst;
using Torvan::NetworkTableSrc;
using vemra::testing::Build;
using vemra::testing::ScriptVm;

class NetworkTablesScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sqrat::Table torvan(vm.get());
    Sqrat::RootTable(vm.get()).Bind("torvan", torvan);
    Torvan::RegisterNetworkTables(torvan);
    ASSERT_EQ(vm.Run("::src <- torvan.NetworkTableSrc(); ::dst <- torvan.NetworkTableDst();"), "");
  }

  template <class T>
  std::shared_ptr<T> Native(const std::string& name) {
    const SQInteger top = sq_gettop(vm.get());
    sq_pushroottable(vm.get());
    sq_pushstring(vm.get(), name.c_str(), -1);
    sq_get(vm.get(), -2);
    std::shared_ptr<T> native = Sqrat::ClassType<T>::Owner(vm.get(), -1);
    sq_settop(vm.get(), top);
    return native;
  }
  // Sends everything the source holds to the receiving table.
  void Replicate() {
    const auto update = Build(*Native<NetworkTableSrc>("src"), 0);
    ASSERT_EQ(Native<NetworkTableDst>("dst")->ApplyUpdate(update.packed.data(),
                                                          static_cast<int>(update.packed.size())),
              Torvan::UpdateOutcome::kApplied);
  }

  ScriptVm vm;
};

TEST_F(NetworkTablesScriptTest, AssignmentsChangeRevisions) {
  const struct {
    const char* statement;
    std::uint32_t revision;
    const char* value;  // typeof and value of src.a afterwards
  } steps[] = {
      {"src.a <- 1", 1, "integer 1"},    {"src.a = 1", 1, "integer 1"},     {"src.a = 2", 2, "integer 2"},
      {"src.a = 2.0", 2, "integer 2"},   {"src.a <- 2.0", 3, "float 2"},    {"src.a = true", 4, "bool true"},
      {"src.b = \"x\"", 5, "bool true"}, {"src.b = \"x\"", 5, "bool true"}, {"src[7] <- 1", 6, "bool true"},
  };
  auto table = Native<NetworkTableSrc>("src");
  for (const auto& step : steps) {
    ASSERT_EQ(vm.Run(step.statement), "") << step.statement;
    EXPECT_EQ(table->Revision(), step.revision) << step.statement;
    EXPECT_EQ(vm.Eval<std::string>("typeof src.a + \" \" + src.a"), step.value) << step.statement;
  }
  EXPECT_EQ(vm.Eval<std::string>("src.b + src[\"7\"] + src[7]"), "x11");
}

TEST_F(NetworkTablesScriptTest, RefusesValuesWithoutAReplicatedForm) {
  ASSERT_EQ(vm.Run("src.k <- 5"), "");
  const struct {
    const char* statement;
    const char* error;
  } cases[] = {
      {"src.k <- null", "NetworkTableSrc: cannot store a value of type null under 'k'"},
      {"src.k = {}", "NetworkTableSrc: cannot store a value of type table under 'k'"},
      {"src.k = [1]", "NetworkTableSrc: cannot store a value of type array under 'k'"},
      {"src.k = dst", "NetworkTableSrc: cannot store a value of type NetworkTableDst under 'k'"},
      {"src.k <- function() {}", "NetworkTableSrc: cannot store a value of type function under 'k'"},
      {"src[1.5] <- 1", "NetworkTableSrc: a key must be a string or an integer, not float"},
      {"src[::s256] <- 1", "is longer than 255 bytes"},
      {"src.long <- ::s256", "NetworkTableSrc: 'long' cannot hold a string longer than 255 bytes"},
  };
  ASSERT_EQ(vm.Run("::s256 <- \"\"; for (local i = 0; i < 256; ++i) ::s256 += \"s\";"), "");
  for (const auto& refused : cases) {
    const std::string error = vm.Run(refused.statement);
    EXPECT_NE(error.find(refused.error), std::string::npos) << refused.statement << ": " << error;
  }
  EXPECT_EQ(Native<NetworkTableSrc>("src")->Revision(), 1u);
  EXPECT_EQ(vm.Eval<int>("src.k"), 5);
  EXPECT_EQ(vm.Eval<bool>("src.long == null"), true);
}

TEST_F(NetworkTablesScriptTest, ReadsOfKeysNeverAssigned) {
  EXPECT_EQ(vm.Run("if (src.nothing != null || dst.nothing != null || src[3] != null) throw \"not null\";"),
            "");
  // A read creates nothing.
  EXPECT_EQ(Build(*Native<NetworkTableSrc>("src"), 0).raw, (vemra::testing::Bytes{0, 0, 0, 0, 5}));
  // The instances' built-in members still answer.
  EXPECT_EQ(vm.Eval<bool>("src.getclass() == torvan.NetworkTableSrc && dst.tostring().len() > 0"), true);
  EXPECT_EQ(vm.Eval<std::string>("typeof src + \" \" + typeof dst"), "NetworkTableSrc NetworkTableDst");
}

TEST_F(NetworkTablesScriptTest, ReceivingTableReadsWhatTheSourceHolds) {
  ASSERT_EQ(
      vm.Run("src.s <- \"abc\"; src.t <- true; src.f <- false; src.x <- -2.5; src.n <- -7; src.e <- \"\";"),
      "");
  Replicate();
  EXPECT_EQ(
      vm.Eval<std::string>(
          "dst.s + \" \" + dst.t + \" \" + dst.f + \" \" + dst.x + \" \" + dst.n + \" [\" + dst.e + \"]\""),
      "abc true false -2.5 -7 []");
  EXPECT_EQ(vm.Eval<std::string>("typeof dst.n + typeof dst.x + typeof dst.t + typeof dst.s"),
            "integerfloatboolstring");
  // Strings carry any bytes, zeros included.
  ASSERT_EQ(vm.Run("src.z <- \"a\\x0000b\";"), "");
  Replicate();
  EXPECT_EQ(vm.Eval<int>("dst.z.len()"), 3);
}

TEST_F(NetworkTablesScriptTest, WritesToAReceivingTableAreIgnored) {
  ASSERT_EQ(vm.Run("src.a <- 1;"), "");
  Replicate();
  EXPECT_EQ(vm.Run("dst.a = 5; dst.b <- 6; dst.c = {};"), "");
  EXPECT_EQ(vm.Eval<bool>("dst.a == 1 && dst.b == null && dst.c == null"), true);
  EXPECT_EQ(Native<NetworkTableDst>("dst")->KeyCount(), 1u);
}

TEST_F(NetworkTablesScriptTest, ClonesShareTheTable) {
  ASSERT_EQ(vm.Run("local other = clone src; other.a <- 3;"), "");
  EXPECT_EQ(vm.Eval<int>("src.a"), 3);
}

}  // namespace
