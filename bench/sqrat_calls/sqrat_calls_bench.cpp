// A bound native method call against a script method call of the same arity, each made 1000 times by
// a script loop; and the property read and operator of a value class against their script forms.
#include <benchmark/benchmark.h>
#include <sqrat.h>

#include <cstdio>
#include <cstdlib>

#include "host/script_api/value_classes.h"

namespace {

struct Adder {
  int bias = 0;
  int Add(int a, int b) { return a + b + bias; }
};

constexpr const char* kScript = R"(
class ScriptAdder { bias = 0; function Add(a, b) { return a + b + bias; } }
class ScriptVector { x = 0.0; y = 0.0; z = 0.0;
  function _add(o) { local r = ScriptVector(); r.x = x + o.x; r.y = y + o.y; r.z = z + o.z; return r; } }
scriptAdder <- ScriptAdder();
nativeVector <- torvan.Vector3();
scriptVector <- ScriptVector();
function calls(adder) { local s = 0; for (local i = 0; i < 1000; i++) s += adder.Add(i, 1); return s; }
function reads(v) { local s = 0.0; for (local i = 0; i < 1000; i++) s += v.x; return s; }
function adds(v) { local r = v; for (local i = 0; i < 1000; i++) r = v + v; return r; }
)";

class Machine {
 public:
  Machine() : vm_(sq_open(1024)) {
    Sqrat::RootTable root(vm_);
    Sqrat::Class<Adder> adder(vm_, "Adder");
    adder.Func("Add", &Adder::Add);
    root.Bind("Adder", adder);
    Sqrat::Table torvan(vm_);
    Torvan::RegisterValueClasses(torvan);
    root.Bind("torvan", torvan);
    root.SetValue("nativeAdder", Adder{});
    Sqrat::Script script(vm_);
    script.CompileString(kScript, "bench");
    script.Run();
  }
  ~Machine() { sq_close(vm_); }

  // Calls root function `function` with root value `argument`, 1000 iterations inside.
  void Run(benchmark::State& state, const char* function, const char* argument) {
    Sqrat::RootTable root(vm_);
    Sqrat::Function call(root, function);
    Sqrat::Object value = root.GetSlot(argument);
    if (value.IsNull()) {
      state.SkipWithError("missing argument");
      return;
    }
    for (auto _ : state) call.Execute(value);
    state.SetItemsProcessed(state.iterations() * 1000);
  }

 private:
  HSQUIRRELVM vm_;
};

Machine& Shared() {
  static Machine machine;
  return machine;
}

void BM_BoundMethodCall(benchmark::State& state) { Shared().Run(state, "calls", "nativeAdder"); }
void BM_ScriptMethodCall(benchmark::State& state) { Shared().Run(state, "calls", "scriptAdder"); }
void BM_BoundPropertyRead(benchmark::State& state) { Shared().Run(state, "reads", "nativeVector"); }
void BM_ScriptFieldRead(benchmark::State& state) { Shared().Run(state, "reads", "scriptVector"); }
void BM_BoundVectorAdd(benchmark::State& state) { Shared().Run(state, "adds", "nativeVector"); }
void BM_ScriptVectorAdd(benchmark::State& state) { Shared().Run(state, "adds", "scriptVector"); }

BENCHMARK(BM_BoundMethodCall);
BENCHMARK(BM_ScriptMethodCall);
BENCHMARK(BM_BoundPropertyRead);
BENCHMARK(BM_ScriptFieldRead);
BENCHMARK(BM_BoundVectorAdd);
BENCHMARK(BM_ScriptVectorAdd);

}  // namespace

BENCHMARK_MAIN();
