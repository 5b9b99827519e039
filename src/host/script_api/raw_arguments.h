#pragma once
// Argument reading for raw script functions, which run without a parameter mask or count test: a
// missing argument reads as absent, like one of the wrong type.
#include <optional>
#include <string>
#include <string_view>

#include "squirrel.h"

namespace Torvan {

inline bool HasArgument(HSQUIRRELVM vm, SQInteger idx) { return idx >= 1 && idx <= sq_gettop(vm); }

// The string at `idx` up to its first zero byte (the form the C-string natives behind it see), or
// nullopt when it is missing or not a string.
inline std::optional<std::string_view> StringArgument(HSQUIRRELVM vm, SQInteger idx) {
  const SQChar* text = nullptr;
  if (!HasArgument(vm, idx) || SQ_FAILED(sq_getstring(vm, idx, &text))) return std::nullopt;
  return std::string_view(text);
}

// Any value at `idx` as the language's tostring writes it (a script `tostring` metamethod included).
inline std::string TextArgument(HSQUIRRELVM vm, SQInteger idx) {
  sq_tostring(vm, idx);
  const SQChar* text = nullptr;
  sq_getstring(vm, -1, &text);
  std::string result = text ? text : "";
  sq_poptop(vm);
  return result;
}

}  // namespace Torvan
