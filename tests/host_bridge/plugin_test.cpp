// The plug-in is loaded the way the layout environment loads one: by full path, handed the host's
// object, and left to find its interface and make its script calls through the table.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/bridge/squirrel_api_host.h"
#include "platform/system/shared_library.h"
#include "squirrel.h"

namespace {

using PluginCall = int(void* hostObject, HSQUIRRELVM vm, const char* closureName, SQInteger* result);

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Loaded()) << library_.Error();
    call_ = library_.FindFunction<PluginCall>("vemra_layout_plugin_call");
    ASSERT_NE(call_, nullptr) << library_.Error();
    Vosk::PublishSquirrelAPI(Vosk::CreateSquirrelAPI());
    api_ = Vosk::PublishedSquirrelAPI();
    vm_ = sq_open(1024);
    const char* script =
        "function Combine(t) {\n"
        "  return t.count * 100 + (t.scale * 10).tointeger() + t.name.len() + (t.on ? 1000 : 0);\n"
        "}\n"
        "function Fails(t) { throw \"no\"; }\n"
        "NotAFunction <- 3;\n";
    sq_pushroottable(vm_);
    ASSERT_TRUE(
        SQ_SUCCEEDED(sq_compilebuffer(vm_, script, SQInteger(std::strlen(script)), "plugin", SQTrue)));
    sq_push(vm_, -2);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm_, 1, SQFalse, SQFalse)));
    sq_settop(vm_, 0);
  }
  void TearDown() override {
    if (vm_) sq_close(vm_);
    Vosk::FreeSquirrelAPI(Vosk::TakePublishedSquirrelAPI());
  }

  vemra::platform::SharedLibrary library_{VEMRA_LAYOUT_PLUGIN_PATH};
  PluginCall* call_ = nullptr;
  Vosk::SquirrelAPI* api_ = nullptr;
  HSQUIRRELVM vm_ = nullptr;
};

TEST_F(PluginTest, BuildsATableAndCallsAScriptClosureThroughTheTable) {
  SQInteger result = 0;
  ASSERT_EQ(call_(api_, vm_, "Combine", &result), 0);
  EXPECT_EQ(result, 7 * 100 + 15 + 4 + 1000);
  EXPECT_EQ(sq_gettop(vm_), 0);
  EXPECT_EQ(Vosk::PublishedSquirrelAPI(), api_);
  EXPECT_EQ(api_->referenceCount, 1) << "the plug-in's AddRef and Release balance";
}

TEST_F(PluginTest, ReportsWhatWentWrongAndLeavesTheStackAsFound) {
  const struct {
    const char* closure;
    int outcome;
  } cases[] = {{"Missing", 3}, {"NotAFunction", 3}, {"Fails", 4}};
  for (const auto& c : cases) {
    SQInteger result = -1;
    EXPECT_EQ(call_(api_, vm_, c.closure, &result), c.outcome) << c.closure;
    EXPECT_EQ(result, -1) << c.closure;
    EXPECT_EQ(sq_gettop(vm_), 0) << c.closure;
  }
}

}  // namespace
