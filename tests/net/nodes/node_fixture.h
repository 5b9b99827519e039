#pragma once
// The main machine as start-up builds it for the network: the script callbacks installed with a
// `torvan` table that holds the network API. Nodes are made natively over fake transports; the test
// fires UpdateSignal itself where the frame loop would.
#include <gtest/gtest.h>
#include <sqrat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/threads/engine_signals.h"
#include "net/nodes/network_api.h"
#include "net/nodes/network_script_objects.h"
#include "net/transport/udp.h"
#include "platform/services/debug_output.h"
#include "support/script_runner.h"

namespace vemra::test {

class NodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) {
      std::lock_guard hold(debugLock_);
      debug_.append(text);
    });
    vm_ = Torvan::ScriptHost::CreateVM();
    torvan_ = Sqrat::Table(vm_);
    Sqrat::RootTable(vm_).Bind("torvan", torvan_);
    Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
    Torvan::RegisterNetworkAPI(torvan_);
    ASSERT_EQ(Run("::log <- \"\"; function note(line) { ::log += line + \"|\"; }"), "");
  }
  void TearDown() override {
    Torvan::ShutdownScriptCallbacks();
    torvan_ = Sqrat::Table();
    sq_close(vm_);
    vemra::platform::RemoveDebugOutputSink();
  }

  // Runs `code` in the root table; "" or the error.
  std::string Run(const std::string& code) {
    return vemra::testing::RunScript(vm_, code, {.reportErrors = true}).error;
  }
  // `expression` as its tostring() text; the error text when it raises.
  std::string Text(const std::string& expression) {
    const SQInteger top = sq_gettop(vm_);
    const auto run =
        vemra::testing::RunScript(vm_, "return (" + expression + ").tostring()", {.keepResult = true});
    if (!run.Ran()) return "error: " + run.error;
    const SQChar* text = nullptr;
    std::string value = SQ_SUCCEEDED(sq_getstring(vm_, -1, &text)) ? text : "(none)";
    sq_settop(vm_, top);
    return value;
  }
  // The lines scripts noted, each ended by "|", and forgotten.
  std::string TakeLog() {
    const std::string lines = Text("::log");
    Run("::log = \"\"");
    return lines;
  }
  Sqrat::Object Root(const char* name) { return Sqrat::RootTable(vm_).GetSlot(name); }
  std::string Debug() {
    std::lock_guard hold(debugLock_);
    return debug_;
  }
  static void Frame() { Torvan::UpdateSignal(); }
  // The loopback port the NetworkServer in root slot `name` listens on.
  std::uint16_t PortOf(const char* name) {
    const SQInteger top = sq_gettop(vm_);
    Root(name).Push(vm_);
    SQUserPointer native = nullptr;
    sq_getinstanceup(vm_, -1, &native, nullptr);
    sq_settop(vm_, top);
    auto& udp = dynamic_cast<Brel::UDP&>(*static_cast<Torvan::NetworkServer*>(native)->transport);
    return udp.LocalEndpoint().port;
  }
  // Fires UpdateSignal every few milliseconds until `done` (at most 5 s); whether it came.
  bool FramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  HSQUIRRELVM vm_ = nullptr;
  Sqrat::Table torvan_;

 private:
  std::mutex debugLock_;
  std::string debug_;
};

}  // namespace vemra::test
