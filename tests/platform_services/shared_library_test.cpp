#include "platform/system/shared_library.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

const std::filesystem::path kPlugin = VEMRA_TEST_PLUGIN_PATH;

TEST(SharedLibrary, LoadsByAbsolutePathAndFindsFunctions) {
  SharedLibrary library(kPlugin);
  ASSERT_TRUE(library.Loaded()) << library.Error();
  auto* answer = library.FindFunction<int()>("vemra_test_plugin_answer");
  ASSERT_NE(answer, nullptr) << library.Error();
  EXPECT_EQ(answer(), 42);
  EXPECT_TRUE(library.Error().empty());

  EXPECT_EQ(library.FindSymbol("vemra_test_plugin_missing"), nullptr);
  EXPECT_NE(library.Error().find("vemra_test_plugin_missing"), std::string::npos) << library.Error();
}

TEST(SharedLibrary, RefusesNamesThatWouldBeSearchedFor) {
  for (const char* name : {"libc.so.6", "./libc.so.6", "plugin/libx.so", ""}) {
    SharedLibrary library(name);
    EXPECT_FALSE(library.Loaded()) << name;
    EXPECT_NE(library.Error().find("not an absolute path"), std::string::npos) << library.Error();
  }
}

TEST(SharedLibrary, ReportsTheLoadersReasonForAFailure) {
  SharedLibrary library("/nonexistent/vemra_plugin.so");
  EXPECT_FALSE(library.Loaded());
  EXPECT_NE(library.Error().find("/nonexistent/vemra_plugin.so"), std::string::npos) << library.Error();
  EXPECT_EQ(library.FindSymbol("anything"), nullptr);
  EXPECT_FALSE(library.Error().empty());
}

TEST(SharedLibrary, DestructionUnloadsAndMovesTransferOwnership) {
  {
    SharedLibrary library(kPlugin);
    auto* next = library.FindFunction<int()>("vemra_test_plugin_next_call");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(next(), 2);
    SharedLibrary moved = std::move(library);
    EXPECT_FALSE(library.Loaded());
    ASSERT_TRUE(moved.Loaded());
    EXPECT_EQ(moved.FindFunction<int()>("vemra_test_plugin_next_call")(), 3);
  }
  // The counter starts again only when the library really left memory.
  SharedLibrary reloaded(kPlugin);
  EXPECT_EQ(reloaded.FindFunction<int()>("vemra_test_plugin_next_call")(), 1);
}

}  // namespace
}  // namespace vemra::platform
