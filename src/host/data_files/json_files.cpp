#include "host/data_files/json_files.h"

#include <picojson.h>

#include <climits>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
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

// picojson's own context throws (with an empty message) for a number beyond the double range and, in
// this version, does not count object nesting. This one refuses both as parse errors, so they come
// back with picojson's "syntax error at line N near: ..." like any other damage. picojson ignores what
// set_number returns, so the number only marks the parse as failed, and the array item or object member
// that held it then fails, right after the number.
class BoundedParseContext {
 public:
  static constexpr std::size_t kMaxDepth = 100;

  BoundedParseContext(picojson::value* out, bool* outOfRange, std::size_t depth = 0)
      : out_(out), outOfRange_(outOfRange), depth_(depth) {}
  BoundedParseContext(const BoundedParseContext&) = delete;
  BoundedParseContext& operator=(const BoundedParseContext&) = delete;

  bool set_null() {
    *out_ = picojson::value();
    return true;
  }
  bool set_bool(bool b) {
    *out_ = picojson::value(b);
    return true;
  }
  bool set_number(double number) {
    if (!std::isfinite(number)) {
      *outOfRange_ = true;
      return false;
    }
    *out_ = picojson::value(number);
    return true;
  }
  template <typename Iter>
  bool parse_string(picojson::input<Iter>& in) {
    *out_ = picojson::value(picojson::string_type, false);
    return picojson::_parse_string(out_->get<std::string>(), in);
  }
  bool parse_array_start() {
    if (depth_ >= kMaxDepth) return false;
    *out_ = picojson::value(picojson::array_type, false);
    return true;
  }
  template <typename Iter>
  bool parse_array_item(picojson::input<Iter>& in, std::size_t) {
    picojson::array& array = out_->get<picojson::array>();
    array.emplace_back();
    BoundedParseContext item(&array.back(), outOfRange_, depth_ + 1);
    return picojson::_parse(item, in) && !*outOfRange_;
  }
  bool parse_array_stop(std::size_t) { return true; }
  bool parse_object_start() {
    if (depth_ >= kMaxDepth) return false;
    *out_ = picojson::value(picojson::object_type, false);
    return true;
  }
  template <typename Iter>
  bool parse_object_item(picojson::input<Iter>& in, const std::string& key) {
    BoundedParseContext item(&out_->get<picojson::object>()[key], outOfRange_, depth_ + 1);
    return picojson::_parse(item, in) && !*outOfRange_;
  }
  bool parse_object_stop() { return true; }

 private:
  picojson::value* out_;
  bool* outOfRange_;
  std::size_t depth_;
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

// What follows a parse error, as picojson words it, but at most kErrorContextBytes of the line: a
// damaged file can hold one line of megabytes, and the whole rest of it would land in the log.
constexpr std::size_t kErrorContextBytes = 80;

std::string ParseJson(BoundedParseContext& context, const char* first, const char* last) {
  picojson::input<const char*> in(first, last);
  if (picojson::_parse(context, in)) return {};
  std::string error = "syntax error at line " + std::to_string(in.line()) + " near: ";
  std::size_t shown = 0;
  for (int ch = in.getc(); ch != -1 && ch != '\n'; ch = in.getc()) {
    if (ch < ' ') continue;
    if (shown++ == kErrorContextBytes) {
      error += "...";
      break;
    }
    error.push_back(static_cast<char>(ch));
  }
  return error;
}

}  // namespace

bool LoadJSONtoTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* why) {
  auto fail = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  if (table._type != OT_TABLE) return fail("not a table");
  if (path == nullptr) return fail("no path");
  Brel::PackageReader reader;
  if (!OpenDataFile(reader, path, Brel::PackageSet::GetCurrent())) return fail("cannot open the file");

  picojson::value root;
  {
    const std::uint32_t size = reader.GetSize();
    ScratchText text(size);
    if (!ReadExactly(reader, text.Data(), size)) return fail("cannot read the file");
    std::string error;
    bool outOfRange = false;
    BoundedParseContext context(&root, &outOfRange);
    try {
      error = ParseJson(context, text.Data(), text.Data() + size);
    } catch (const std::exception& e) {
      return fail(std::string("cannot parse: ") + e.what());
    }
    if (!error.empty()) return fail(error);
    if (outOfRange) return fail("a number beyond the double range");
  }
  if (!root.is<picojson::object>()) return fail("the root is not an object");

  StackTopGuard restore(vm);
  try {
    sq_pushobject(vm, table);
    for (const auto& [name, member] : root.get<picojson::object>()) {
      sq_pushstring(vm, name.data(), static_cast<SQInteger>(name.size()));
      PushJson(vm, member);
      sq_rawset(vm, -3);
    }
  } catch (const std::exception& e) {
    return fail(std::string("cannot fill the table: ") + e.what());
  }
  return true;
}

}  // namespace Torvan
