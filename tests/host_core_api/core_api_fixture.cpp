#include "core_api_fixture.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "host/package/package_set.h"
#include "host/script_api/script_api.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "platform/services/debug_output.h"
#include "support/script_runner.h"

namespace vemra::testing {

namespace {

// The package and its set, made once per run and current for every test.
class TestPackage {
 public:
  explicit TestPackage(const std::vector<pak::SourceFile>& files) {
    const std::string package = folder_.Write("game.pak", BuildImage(files));
    const Brel::PackageKey key = TestKey().PublicKey();
    if (!set_.AddPackage(package.c_str(), &key)) throw std::runtime_error("test package refused");
  }
  void MakeCurrent() { set_.SetCurrent(); }

 private:
  TempFolder folder_;
  Brel::PackageSet set_;
};

ScriptValue ReadValue(HSQUIRRELVM vm, SQInteger idx) {
  switch (sq_gettype(vm, idx)) {
    case OT_NULL: return Null();
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(vm, idx, &b);
      return Bool(b != SQFalse);
    }
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(vm, idx, &i);
      return Integer(i);
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(vm, idx, &f);
      char text[64];
      std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
      return Float(text);
    }
    case OT_STRING: {
      const SQChar* s = nullptr;
      sq_getstring(vm, idx, &s);
      return String(std::string(s, static_cast<std::size_t>(sq_getsize(vm, idx))));
    }
    default: return {"other", ""};
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ScriptValue& value) {
  return out << value.type << " '" << value.text << "'";
}

ScriptValue Integer(long long value) { return {"integer", std::to_string(value)}; }
ScriptValue Float(const char* text) { return {"float", text}; }
ScriptValue Bool(bool value) { return {"bool", value ? "true" : "false"}; }
ScriptValue String(std::string text) { return {"string", std::move(text)}; }
ScriptValue Null() { return {"null", "null"}; }

void CoreApiTest::SetUp() {
  static TestPackage package(PackageFiles());
  package.MakeCurrent();
  workingFolder_ = std::make_unique<WorkingFolder>(folder_.Path());
  // Run-time error reports go to the debug output; the tests read errors from the machine instead.
  vemra::platform::InstallDebugOutputSink([](std::string_view) {});

  vm_ = Torvan::ScriptHost::CreateVM();
  sq_pushroottable(vm_);
  sq_pushstring(vm_, "torvan", -1);
  sq_newtable(vm_);
  HSQOBJECT torvan;
  sq_getstackobj(vm_, -1, &torvan);
  sq_newslot(vm_, -3, SQFalse);
  sq_pop(vm_, 1);
  Torvan::InstallScriptAPI(Sqrat::Table(torvan, vm_));
}

void CoreApiTest::TearDown() {
  Torvan::ShutdownScriptCallbacks();
  sq_close(vm_);
  vemra::platform::RemoveDebugOutputSink();
  workingFolder_.reset();
}

bool CoreApiTest::Call(const std::string& source, bool wantResult, ScriptValue* result, std::string* error) {
  const SQInteger top = sq_gettop(vm_);
  const ScriptRun run = RunScript(vm_, source, {.reportErrors = true, .keepResult = wantResult});
  if (run.Ran() && wantResult && result) *result = ReadValue(vm_, -1);
  if (!run.Ran() && error) {
    if (run.outcome == ScriptRun::Outcome::kDidNotCompile) {
      *error = "compile error";
    } else {
      sq_getlasterror(vm_);
      *error = ReadValue(vm_, -1).text;
    }
  }
  sq_settop(vm_, top);
  return run.Ran();
}

void CoreApiTest::Run(const std::string& source) {
  std::string error;
  EXPECT_TRUE(Call(source, false, nullptr, &error)) << source << "\n-> " << error;
}

ScriptValue CoreApiTest::Eval(const std::string& expression, const std::string& prelude) {
  ScriptValue value{"error", ""};
  const std::string source = prelude + "\nreturn (" + expression + ");";
  if (!Call(source, true, &value, &value.text)) value.type = "error";
  return value;
}

std::string CoreApiTest::ErrorOf(const std::string& source) {
  std::string error;
  return Call(source, false, nullptr, &error) ? "" : error;
}

}  // namespace vemra::testing

namespace vemra::testing {

namespace {

void AppendWord(Bytes& bytes, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

// int 0x12345678, float 1.5, bool 1, bool 0, string "ab\0cd" (u32 length 5), int 7.
Bytes RecordBytes() {
  Bytes bytes;
  AppendWord(bytes, 0x12345678u);
  AppendWord(bytes, 0x3FC00000u);
  bytes.push_back(1);
  bytes.push_back(0);
  AppendWord(bytes, 5);
  for (char c : std::string("ab\0cd", 5)) bytes.push_back(static_cast<std::uint8_t>(c));
  AppendWord(bytes, 7);
  return bytes;
}

Bytes LongStringBytes() {
  Bytes bytes;
  AppendWord(bytes, 100);
  for (char c : std::string("xyz")) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

}  // namespace

std::vector<pak::SourceFile> CoreApiTest::PackageFiles() {
  return {
      {"script\\set_value.nut", TextBytes("value_set <- 5\nthis_is_root <- (this == getroottable())\n")},
      {"data\\record.bin", RecordBytes()},
      {"data\\short.bin", {0x34, 0x12}},
      {"data\\tail.txt", TextBytes("ab")},
      {"data\\long_string.bin", LongStringBytes()},
      // Entries after the short ones, so reading past an entry's end would find bytes.
      {"data\\rows.csv", TextBytes("x,y\r\n1,2\r\n")},
      {"data\\conf.json", TextBytes("{\"n\": 3, \"s\": \"t\"}")},
  };
}

}  // namespace vemra::testing
