#include "data_files_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "support/script_runner.h"

namespace vemra::testing {

namespace {

std::string Quote(const char* text, std::size_t size) {
  std::string out = "\"";
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  return out + "\"";
}

}  // namespace

void DataFilesTest::SetUp() {
  vm_ = sq_open(1024);
  working_ = std::make_unique<WorkingFolder>(folder_.Path());
  std::filesystem::create_directories(folder_.Path() / "data");
  AddPackage({});
}

void DataFilesTest::TearDown() {
  set_.reset();
  working_.reset();
  if (vm_ != nullptr) sq_close(vm_);
  vm_ = nullptr;
}

void DataFilesTest::Run(const std::string& source) {
  const ScriptRun run = RunScript(vm_, source);
  ASSERT_TRUE(run.Ran()) << run.error << "\n" << source;
}

HSQOBJECT DataFilesTest::Root(const char* name) {
  HSQOBJECT object;
  sq_resetobject(&object);
  sq_pushroottable(vm_);
  sq_pushstring(vm_, name, -1);
  const bool found = SQ_SUCCEEDED(sq_get(vm_, -2));
  if (found) sq_getstackobj(vm_, -1, &object);
  sq_settop(vm_, sq_gettop(vm_) - (found ? 2 : 1));
  EXPECT_TRUE(found) << "no root slot " << name;
  return object;
}

std::string DataFilesTest::Describe(const HSQOBJECT& value) {
  switch (value._type) {
    case OT_NULL: return "null";
    case OT_BOOL: return sq_objtobool(&value) ? "true" : "false";
    case OT_INTEGER: return std::to_string(sq_objtointeger(&value));
    case OT_FLOAT: {
      char text[64];
      std::snprintf(text, sizeof text, "%gf", static_cast<double>(sq_objtofloat(&value)));
      return text;
    }
    case OT_STRING: {
      sq_pushobject(vm_, value);
      const std::string text = Quote(sq_objtostring(&value), static_cast<std::size_t>(sq_getsize(vm_, -1)));
      sq_poptop(vm_);
      return text;
    }
    case OT_USERDATA: {
      sq_pushobject(vm_, value);
      SQUserPointer data = nullptr;
      SQUserPointer tag = nullptr;
      sq_getuserdata(vm_, -1, &data, &tag);
      const auto size = static_cast<std::size_t>(sq_getsize(vm_, -1));
      sq_poptop(vm_);
      return "ud(tag " + std::to_string(reinterpret_cast<std::uintptr_t>(tag)) + ")" +
             Quote(static_cast<const char*>(data), size);
    }
    case OT_TABLE:
    case OT_ARRAY: {
      std::vector<std::pair<std::string, std::string>> pairs;
      sq_pushobject(vm_, value);
      sq_pushnull(vm_);
      while (SQ_SUCCEEDED(sq_next(vm_, -2))) {
        HSQOBJECT key;
        HSQOBJECT item;
        sq_getstackobj(vm_, -2, &key);
        sq_getstackobj(vm_, -1, &item);
        pairs.emplace_back(Describe(key), Describe(item));
        sq_pop(vm_, 2);
      }
      sq_pop(vm_, 2);
      std::string out;
      if (value._type == OT_ARRAY) {
        for (const auto& pair : pairs) out += (out.empty() ? "" : ",") + pair.second;
        return "[" + out + "]";
      }
      std::sort(pairs.begin(), pairs.end());
      for (const auto& pair : pairs) out += (out.empty() ? "" : ",") + pair.first + "=" + pair.second;
      return "{" + out + "}";
    }
    default: return "other";
  }
}

std::string DataFilesTest::WriteFile(const std::string& name, const std::string& content) {
  folder_.Write(name, TextBytes(content));
  return name;
}

std::string DataFilesTest::ReadFile(const std::string& name) const {
  std::ifstream stream(folder_.Path() / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

bool DataFilesTest::FileExists(const std::string& name) const {
  return std::filesystem::exists(folder_.Path() / name);
}

void DataFilesTest::AddPackage(const std::vector<pak::SourceFile>& entries) {
  set_.reset();
  set_ = std::make_unique<Brel::PackageSet>();
  if (!entries.empty()) {
    const std::string package = folder_.Write("game.pak", BuildImage(entries));
    key_ = TestKey().PublicKey();
    ASSERT_TRUE(set_->AddPackage(package.c_str(), &key_));
  }
  ASSERT_TRUE(set_->RegisterDirectory("data"));
  set_->SetCurrent();
}

}  // namespace vemra::testing
