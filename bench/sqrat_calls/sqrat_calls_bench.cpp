// A bound native method call against a script method call of the same arity, each made 1000 times by
// a script loop; the property read and write and the operator of a value class against their script
// forms; and, as the peer of the bound property read, Lua 5.4 reading a field of a full userdata through
// an __index C function (when built with Lua, see CMakeLists.txt).
#include <benchmark/benchmark.h>
#include <sqrat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if VEMRA_BENCH_LUA54
#include <lua.hpp>
#endif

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
class ScriptSubVector extends torvan.Vector3 {}
subVector <- ScriptSubVector();
derivedVector <- torvan.IndexVector3();
function calls(adder) { local s = 0; for (local i = 0; i < 1000; i++) s += adder.Add(i, 1); return s; }
function reads(v) { local s = 0.0; for (local i = 0; i < 1000; i++) s += v.x; return s; }
function writes(v) { for (local i = 0; i < 1000; i++) v.x = i; return v.x; }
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
// The same read on an instance of a script class extending Vector3, and of IndexVector3, a bound class
// derived from it.
void BM_SubclassPropertyRead(benchmark::State& state) { Shared().Run(state, "reads", "subVector"); }
void BM_DerivedPropertyRead(benchmark::State& state) { Shared().Run(state, "reads", "derivedVector"); }
void BM_BoundPropertyWrite(benchmark::State& state) { Shared().Run(state, "writes", "nativeVector"); }
void BM_ScriptFieldWrite(benchmark::State& state) { Shared().Run(state, "writes", "scriptVector"); }
void BM_BoundVectorAdd(benchmark::State& state) { Shared().Run(state, "adds", "nativeVector"); }
void BM_ScriptVectorAdd(benchmark::State& state) { Shared().Run(state, "adds", "scriptVector"); }

BENCHMARK(BM_BoundMethodCall);
BENCHMARK(BM_ScriptMethodCall);
BENCHMARK(BM_BoundPropertyRead);
BENCHMARK(BM_ScriptFieldRead);
BENCHMARK(BM_SubclassPropertyRead);
BENCHMARK(BM_DerivedPropertyRead);
BENCHMARK(BM_BoundPropertyWrite);
BENCHMARK(BM_ScriptFieldWrite);
BENCHMARK(BM_BoundVectorAdd);
BENCHMARK(BM_ScriptVectorAdd);

#if VEMRA_BENCH_LUA54
// A Vector3 as a Lua C library would bind it: a full userdata with a metatable whose __index checks
// the userdata's type and answers the field named by the key.
struct LuaVector {
  float x = 0, y = 0, z = 0;
};

int LuaVectorIndex(lua_State* L) {
  const auto* v = static_cast<const LuaVector*>(luaL_checkudata(L, 1, "Vector3"));
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "x") == 0)
    lua_pushnumber(L, v->x);
  else if (std::strcmp(key, "y") == 0)
    lua_pushnumber(L, v->y);
  else if (std::strcmp(key, "z") == 0)
    lua_pushnumber(L, v->z);
  else
    lua_pushnil(L);
  return 1;
}

void BM_LuaUserdataIndexRead(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_newmetatable(L, "Vector3");
  lua_pushcfunction(L, LuaVectorIndex);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  if (luaL_dostring(L, "function reads(v) local s = 0.0 for i = 0, 999 do s = s + v.x end return s end") !=
      LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  new (lua_newuserdatauv(L, sizeof(LuaVector), 0)) LuaVector{};
  luaL_setmetatable(L, "Vector3");
  const int vector = lua_gettop(L);
  for (auto _ : state) {
    lua_getglobal(L, "reads");
    lua_pushvalue(L, vector);
    lua_call(L, 1, 1);
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  lua_close(L);
}
BENCHMARK(BM_LuaUserdataIndexRead);
#endif

}  // namespace

BENCHMARK_MAIN();
