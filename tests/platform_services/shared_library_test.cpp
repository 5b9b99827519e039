#include "platform/system/shared_library.h"

#include <gtest/gtest.h>

namespace vemra::platform {
namespace {

const std::filesystem::path kPlugin = VEMRA_TEST_PLUGIN_PATH;

TEST(SharedLibrary, LoadsByAbsolutePathAndFindsFunctions) {
  SharedLibrary library(kPlugin);
  ASSERT_TRUE(library.loaded()) << library.error();
  auto* answer = library.FindFunction<int()>("vemra_test_plugin_answer");
  ASSERT_NE(answer, nullptr) << library.error();
  EXPECT_EQ(answer(), 42);
  EXPECT_TRUE(library.error().empty());

  EXPECT_EQ(library.FindSymbol("vemra_test_plugin_missing"), nullptr);
  EXPECT_NE(library.error().find("vemra_test_plugin_missing"), std::string::npos) << library.error();
}

TEST(SharedLibrary, RefusesNamesThatWouldBeSearchedFor) {
  for (const char* name : {"libc.so.6", "./libc.so.6", "plugin/libx.so", ""}) {
    SharedLibrary library(name);
    EXPECT_FALSE(library.loaded()) << name;
    EXPECT_NE(library.error().find("not an absolute path"), std::string::npos) << library.error();
  }
}

TEST(SharedLibrary, ReportsTheLoadersReasonForAFailure) {
  SharedLibrary library("/nonexistent/vemra_plugin.so");
  EXPECT_FALSE(library.loaded());
  EXPECT_NE(library.error().find("/nonexistent/vemra_plugin.so"), std::string::npos) << library.error();
  EXPECT_EQ(library.FindSymbol("anything"), nullptr);
  EXPECT_FALSE(library.error().empty());
}

TEST(SharedLibrary, DestructionUnloadsAndMovesTransferOwnership) {
  {
    SharedLibrary library(kPlugin);
    auto* next = library.FindFunction<int()>("vemra_test_plugin_next_call");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(next(), 2);
    SharedLibrary moved = std::move(library);
    EXPECT_FALSE(library.loaded());
    ASSERT_TRUE(moved.loaded());
    EXPECT_EQ(moved.FindFunction<int()>("vemra_test_plugin_next_call")(), 3);
  }
  // The counter starts again only when the library really left memory.
  SharedLibrary reloaded(kPlugin);
  EXPECT_EQ(reloaded.FindFunction<int()>("vemra_test_plugin_next_call")(), 1);
}

}  // namespace
}  // namespace vemra::platform
