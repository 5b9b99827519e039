#include "host/data_files/json_files.h"

#include <picojson.h>

#include <climits>
#include <cmath>
#include <exception>
#include <vector>

#include "host/package/package_reader.h"
#include "host/data_files/reader_bytes.h"
#include "host/memory/stack_allocator.h"
#include "host/script/stack_top_guard.h"

namespace Torvan {

namespace {

// The file's bytes for the length of one parse: on the scratch stack, or on the heap when the scratch
// stack has no room.
class ScratchText {
 public:
  explicit ScratchText(std::uint32_t size) : data_(static_cast<char*>(Brel::StackAllocator::Push(size))) {
    if (data_ == nullptr) {
      fallback_.resize(size);
      data_ = fallback_.data();
    }
  }
  ~ScratchText() { Brel::StackAllocator::Pop(); }
  ScratchText(const ScratchText&) = delete;
  ScratchText& operator=(const ScratchText&) = delete;

  char* Data() { return data_; }

 private:
  char* data_;
  std::vector<char> fallback_;
};

SQInteger TruncatedInteger(double number) {
  if (!(number == number)) return 0;
  const double truncated = std::trunc(number);
  if (truncated >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (truncated <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<SQInteger>(truncated);
}

void PushJson(HSQUIRRELVM vm, const picojson::value& value) {
  if (value.is<bool>()) {
    sq_pushbool(vm, value.get<bool>());
  } else if (value.is<double>()) {
    sq_pushinteger(vm, TruncatedInteger(value.get<double>()));
  } else if (value.is<std::string>()) {
    const std::string& text = value.get<std::string>();
    sq_pushstring(vm, text.data(), static_cast<SQInteger>(text.size()));
  } else if (value.is<picojson::array>()) {
    sq_newarray(vm, 0);
    for (const picojson::value& element : value.get<picojson::array>()) {
      PushJson(vm, element);
      sq_arrayappend(vm, -2);
    }
  } else if (value.is<picojson::object>()) {
    sq_newtable(vm);
    for (const auto& [name, member] : value.get<picojson::object>()) {
      sq_pushstring(vm, name.data(), static_cast<SQInteger>(name.size()));
      PushJson(vm, member);
      sq_rawset(vm, -3);
    }
  } else {
    sq_pushnull(vm);
  }
}

}  // namespace

bool LoadJSONtoTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table) {
  if (table._type != OT_TABLE || path == nullptr) return false;
  Brel::PackageReader reader;
  if (!OpenDataFile(reader, path, Brel::PackageSet::GetCurrent())) return false;

  picojson::value root;
  {
    const std::uint32_t size = reader.GetSize();
    ScratchText text(size);
    if (!ReadExactly(reader, text.Data(), size)) return false;
    std::string error;
    picojson::parse(root, text.Data(), text.Data() + size, &error);
    if (!error.empty()) return false;
  }
  if (!root.is<picojson::object>()) return false;

  StackTopGuard restore(vm);
  try {
    sq_pushobject(vm, table);
    for (const auto& [name, member] : root.get<picojson::object>()) {
      sq_pushstring(vm, name.data(), static_cast<SQInteger>(name.size()));
      PushJson(vm, member);
      sq_rawset(vm, -3);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace Torvan
