#pragma once
// Error texts of the binding layer and the records that carry a failed argument conversion until the
// call raises it.
//
// A bound call converts its arguments into a local ErrorRecord; raw functions that read arguments with
// Var<T> outside a bound call find their errors in the machine's record (Error::Of). Only the first
// error of a call is kept.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "squirrel.h"

namespace Sqrat {

inline constexpr const char* kWrongParameterCount = "wrong number of parameters";
inline constexpr const char* kNotStatic = "this function isn't static";

// Fixed storage: recording an error allocates nothing.
class ErrorRecord {
 public:
  bool Occurred() const noexcept { return occurred_; }
  const char* Message() const noexcept { return occurred_ ? text_ : ""; }

  void Record(const char* text) noexcept {
    if (occurred_) return;
    std::snprintf(text_, sizeof text_, "%s", text);
    occurred_ = true;
  }

  // Raises the recorded error as the script error of the running native and clears the record.
  SQRESULT Raise(HSQUIRRELVM vm) noexcept {
    const SQRESULT result = sq_throwerror(vm, Message());
    occurred_ = false;
    return result;
  }

 private:
  bool occurred_ = false;
  char text_[256];  // meaningful only while occurred_
};

class Error {
 public:
  // The machine's own record, for Var<T> reads made outside a bound call.
  static ErrorRecord& Of(HSQUIRRELVM vm) {
    thread_local std::unordered_map<HSQUIRRELVM, ErrorRecord> records;
    return records[vm];
  }
  static bool Occurred(HSQUIRRELVM vm) { return Of(vm).Occurred(); }

  // "wrong type (<expected> expected, got <typeof the value>)", or ", got unknown)" when the value's
  // type has no name. The value at idx may run its _typeof.
  static void RecordTypeError(HSQUIRRELVM vm, SQInteger idx, const char* expected, ErrorRecord& record) {
    if (record.Occurred()) return;
    char text[256];
    FormatTypeError(vm, idx, expected, text, sizeof text);
    record.Record(text);
  }
  static void FormatTypeError(HSQUIRRELVM vm, SQInteger idx, const char* expected, char* out,
                              std::size_t size) {
    const SQInteger top = sq_gettop(vm);
    const char* got = "unknown";
    if (idx < 0) idx = top + idx + 1;
    if (idx >= 1 && idx <= top && SQ_SUCCEEDED(sq_typeof(vm, idx))) {
      const SQChar* name = nullptr;
      if (sq_gettype(vm, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -1, &name))) got = name;
    }
    std::snprintf(out, size, "wrong type (%s expected, got %s)", expected, got);
    sq_settop(vm, top);
  }

  // The machine's last error in its string form ("unknown error" when it has none).
  static std::string LastError(HSQUIRRELVM vm) {
    const SQInteger top = sq_gettop(vm);
    std::string text = "unknown error";
    sq_getlasterror(vm);
    if (sq_gettype(vm, -1) != OT_NULL && SQ_SUCCEEDED(sq_tostring(vm, -1))) {
      const SQChar* s = nullptr;
      if (SQ_SUCCEEDED(sq_getstring(vm, -1, &s)))
        text.assign(s, static_cast<std::size_t>(sq_getsize(vm, -1)));
    }
    sq_settop(vm, top);
    return text;
  }
};

}  // namespace Sqrat
