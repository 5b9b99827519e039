#include "script_fixture.h"

#include <cstdio>

#include "support/script_runner.h"

namespace vemra::testing {

namespace {

// The host functions the `torvan` table will offer, reduced to what the tests drive.
// SetUpdateFunction / SetTerminateFunction: store the argument, return it.
template <void (*Store)(HSQOBJECT)>
SQInteger ScriptStoreFunction(HSQUIRRELVM vm) {
  HSQOBJECT closure;
  sq_getstackobj(vm, 2, &closure);
  Store(closure);
  sq_push(vm, 2);
  return 1;
}

SQInteger ScriptUpdate(HSQUIRRELVM) {
  Torvan::UpdateFromScript();
  return 0;
}

void AddFunction(HSQUIRRELVM vm, const char* name, SQFUNCTION function) {
  sq_pushstring(vm, name, -1);
  sq_newclosure(vm, function, 0);
  sq_newslot(vm, -3, SQFalse);
}

}  // namespace

Bytes CompiledClosure(const std::string& source) {
  HSQUIRRELVM vm = sq_open(1024);
  Bytes bytes;
  if (SQ_SUCCEEDED(
          sq_compilebuffer(vm, source.data(), static_cast<SQInteger>(source.size()), "compiled", SQTrue))) {
    sq_writeclosure(
        vm,
        [](SQUserPointer user, SQUserPointer data, SQInteger size) -> SQInteger {
          auto* out = static_cast<Bytes*>(user);
          const auto* first = static_cast<const std::uint8_t*>(data);
          out->insert(out->end(), first, first + size);
          return size;
        },
        &bytes);
  }
  sq_close(vm);
  return bytes;
}

std::vector<pak::SourceFile> DamagedClosures() {
  const Bytes good = CompiledClosure("damaged_ran <- true");
  Bytes garbage = {0xFA, 0xFA};
  garbage.resize(66, 0xFF);
  Bytes oneByteShort(good.begin(), good.end() - 1);
  Bytes half(good.begin(), good.begin() + good.size() / 2);
  return {{"script\\tag_only.cnut", {0xFA, 0xFA}},
          {"script\\garbage.cnut", garbage},
          {"script\\one_byte_short.cnut", oneByteShort},
          {"script\\half.cnut", half}};
}

std::vector<pak::SourceFile> ScriptFiles::PackageFiles() {
  std::vector<pak::SourceFile> files = {
      {"script\\slots.nut", TextBytes("made_value <- 42\nfunction made_function() { return 7 }\n"
                                      "this_is_root <- (this == getroottable())\n")},
      {"script\\throw_string.nut",
       TextBytes("reached_before <- true\nthrow \"boom\"\nreached_after <- true\n")},
      {"script\\throw_table.nut", TextBytes("throw {code = 3}")},
      {"script\\missing_index.nut", TextBytes("local t = {}\nt.nothere.x <- 1\n")},
      {"script\\syntax_error.nut", TextBytes("function broken( {")},
      {"script\\prints.nut", TextBytes("print(\"hello\\n\")\nprinted <- true\n")},
      {"script\\one_byte.nut", TextBytes("1")},
      {"script\\fa_text.nut", {0xFA}},
      {"script\\compiled.bin",
       CompiledClosure("compiled_ran <- \"yes\"\ncompiled_this_is_root <- (this == getroottable())")},
  };
  for (pak::SourceFile& damaged : DamagedClosures()) files.push_back(std::move(damaged));
  return files;
}

ScriptFiles& ScriptFiles::Get() {
  static ScriptFiles files;
  return files;
}

ScriptFiles::ScriptFiles() {
  const Bytes image = BuildImage(PackageFiles());
  const std::string package = folder_.Write("game.pak", image);
  folder_.Write("loose/loose.nut", TextBytes("loose_ran <- true"));
  folder_.Write("outside/blocked.nut", TextBytes("blocked_ran <- true"));
  const Brel::PackageKey key = TestKey().PublicKey();
  if (!set_.AddPackage(package.c_str(), &key)) throw std::runtime_error("test package refused");
  if (!set_.RegisterDirectory("loose")) throw std::runtime_error("loose folder refused");
  set_.SetCurrent();
}

void ScriptVmTest::SetUp() {
  ScriptFiles& files = ScriptFiles::Get();
  workingFolder_ = std::make_unique<WorkingFolder>(files.Folder());

  vm_ = Torvan::ScriptHost::CreateVM();
  Torvan::ScriptHost::RegisterHostFunctions(vm_);

  sq_pushroottable(vm_);
  sq_pushstring(vm_, "torvan", -1);
  sq_newtable(vm_);
  AddFunction(vm_, "SetUpdateFunction", ScriptStoreFunction<Torvan::SetUpdateFunction>);
  AddFunction(vm_, "SetTerminateFunction", ScriptStoreFunction<Torvan::SetTerminateFunction>);
  AddFunction(vm_, "Update", ScriptUpdate);
  sq_getstackobj(vm_, -1, &torvan_);
  sq_newslot(vm_, -3, SQFalse);
  AddFunction(vm_, "Note", ScriptNote);
  AddFunction(vm_, "MakeProbe", ScriptMakeProbe);
  sq_pop(vm_, 1);
  Notes().clear();
  Torvan::InstallScriptCallbacks(vm_, torvan_);
}

void ScriptVmTest::CloseMachine() {
  if (!vm_) return;
  Torvan::ShutdownScriptCallbacks();
  sq_close(vm_);
  vm_ = nullptr;
}

void ScriptVmTest::TearDown() {
  CloseMachine();
  workingFolder_.reset();
}

bool ScriptVmTest::TryRun(const std::string& source) {
  return RunScript(vm_, source, {.reportErrors = true}).Ran();
}

void ScriptVmTest::Run(const std::string& source) { ASSERT_TRUE(TryRun(source)) << source; }

bool ScriptVmTest::Compile(const char* path) {
  HSQOBJECT none;
  sq_resetobject(&none);
  return Torvan::CompileFile(vm_, path, none);
}

HSQOBJECT ScriptVmTest::RootObject(const char* name) {
  HSQOBJECT object;
  sq_resetobject(&object);
  const SQInteger top = sq_gettop(vm_);
  sq_pushroottable(vm_);
  sq_pushstring(vm_, name, -1);
  if (SQ_SUCCEEDED(sq_rawget(vm_, -2))) sq_getstackobj(vm_, -1, &object);
  sq_settop(vm_, top);
  return object;
}

HSQOBJECT ScriptVmTest::RootTable() {
  HSQOBJECT root;
  sq_pushroottable(vm_);
  sq_getstackobj(vm_, -1, &root);
  sq_pop(vm_, 1);
  return root;
}

SQInteger ScriptVmTest::RootInteger(const char* name) {
  const HSQOBJECT object = RootObject(name);
  EXPECT_TRUE(sq_isinteger(object)) << name;
  return sq_objtointeger(&object);
}

std::string ScriptVmTest::RootString(const char* name) {
  const HSQOBJECT object = RootObject(name);
  EXPECT_TRUE(sq_isstring(object)) << name;
  return sq_isstring(object) ? sq_objtostring(&object) : "";
}

bool ScriptVmTest::RootBool(const char* name) {
  const HSQOBJECT object = RootObject(name);
  EXPECT_TRUE(sq_isbool(object)) << name;
  return sq_objtobool(&object);
}

void ScriptVmTest::RegisterRoot(const char* name, SQFUNCTION function) {
  sq_pushroottable(vm_);
  AddFunction(vm_, name, function);
  sq_pop(vm_, 1);
}

}  // namespace vemra::testing

namespace vemra::testing {

std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

SQInteger ScriptNote(HSQUIRRELVM vm) {
  const SQChar* text = "";
  sq_getstring(vm, 2, &text);
  Notes().emplace_back(text);
  return 0;
}

namespace {

constexpr std::size_t kProbeTextSize = 32;

SQInteger ReleaseProbe(SQUserPointer data, SQInteger) {
  Notes().push_back(std::string("released ") + static_cast<const char*>(data));
  return 1;
}

}  // namespace

SQInteger ScriptMakeProbe(HSQUIRRELVM vm) {
  const SQChar* text = "";
  sq_getstring(vm, 2, &text);
  auto* data = static_cast<char*>(sq_newuserdata(vm, kProbeTextSize));
  std::snprintf(data, kProbeTextSize, "%s", text);
  sq_setreleasehook(vm, -1, ReleaseProbe);
  return 1;
}

}  // namespace vemra::testing
