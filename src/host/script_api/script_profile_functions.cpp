#include "host/script_api/script_profile_functions.h"

#include <array>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>

#include "host/script/game_folder_guard.h"
#include "host/script_api/raw_arguments.h"
#include "platform/files/file_names.h"
#include "platform/files/private_profile.h"

namespace Torvan {

namespace {

// Stack: 1 `this`, 2 section, 3 key, 4 default, 5 file.
struct ProfileQuery {
  std::string_view section;
  std::string_view key;
  std::filesystem::path file;
};

enum class QueryState { Ready, UseDefault, Refused };

QueryState ReadQuery(HSQUIRRELVM vm, const char* operation, ProfileQuery& query) {
  const std::optional<std::string_view> section = StringArgument(vm, 2);
  const std::optional<std::string_view> key = StringArgument(vm, 3);
  const std::optional<std::string_view> file = StringArgument(vm, 5);
  if (!section || !key || !file) return QueryState::UseDefault;
  if (!RequireGameFolderPath(vm, operation, *file)) return QueryState::Refused;
  const std::optional<std::string> native = vemra::platform::ResolveEngineName(*file);
  if (!native || native->empty()) return QueryState::UseDefault;
  query = {*section, *key, *native};
  return QueryState::Ready;
}

std::int32_t DefaultInteger(HSQUIRRELVM vm) {
  if (!HasArgument(vm, 4)) return 0;
  switch (sq_gettype(vm, 4)) {
    case OT_INTEGER: {
      SQInteger value = 0;
      sq_getinteger(vm, 4, &value);
      return value;
    }
    case OT_FLOAT: {
      SQFloat value = 0;
      sq_getfloat(vm, 4, &value);
      // Out of range (and NaN) as the processor converts it.
      return value >= -2147483648.0f && value < 2147483648.0f ? static_cast<std::int32_t>(value) : INT_MIN;
    }
    default: return 0;
  }
}

}  // namespace

SQInteger ScriptGetPrivateProfileInt(HSQUIRRELVM vm) {
  const std::int32_t fallback = DefaultInteger(vm);
  ProfileQuery query;
  switch (ReadQuery(vm, "GetPrivateProfileInt", query)) {
    case QueryState::Refused: return SQ_ERROR;
    case QueryState::UseDefault: sq_pushinteger(vm, fallback); return 1;
    case QueryState::Ready: break;
  }
  sq_pushinteger(vm, vemra::platform::GetPrivateProfileInt(query.section, query.key, fallback, query.file));
  return 1;
}

SQInteger ScriptGetPrivateProfileString(HSQUIRRELVM vm) {
  const std::string fallback(StringArgument(vm, 4).value_or(std::string_view()));
  ProfileQuery query;
  switch (ReadQuery(vm, "GetPrivateProfileString", query)) {
    case QueryState::Refused: return SQ_ERROR;
    case QueryState::UseDefault:
      sq_pushstring(vm, fallback.data(), static_cast<SQInteger>(fallback.size()));
      return 1;
    case QueryState::Ready: break;
  }
  std::array<char, 256> buffer{};
  const std::size_t length =
      vemra::platform::GetPrivateProfileString(query.section, query.key, fallback, buffer, query.file);
  sq_pushstring(vm, buffer.data(), static_cast<SQInteger>(length));
  return 1;
}

}  // namespace Torvan
