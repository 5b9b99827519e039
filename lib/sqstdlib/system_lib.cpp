#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "library_support.h"
#include "sqstdsystem.h"

namespace sqstd {
namespace {

SQInteger system_getenv(HSQUIRRELVM v) {
  std::string name(string_arg(v, 2));
  const char* value = std::getenv(name.c_str());
  if (!value) return 0;
  sq_pushstring(v, value, -1);
  return 1;
}

// The raw wait status, as the C library reports it (exit code 3 gives 768).
SQInteger system_system(HSQUIRRELVM v) {
  std::string command(string_arg(v, 2));
  sq_pushinteger(v, std::system(command.c_str()));
  return 1;
}

SQInteger system_clock(HSQUIRRELVM v) {
  sq_pushfloat(v, static_cast<SQFloat>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC));
  return 1;
}

SQInteger system_time(HSQUIRRELVM v) {
  sq_pushinteger(v, static_cast<SQInteger>(std::time(nullptr)));
  return 1;
}

SQInteger system_remove(HSQUIRRELVM v) {
  std::string path(string_arg(v, 2));
  if (std::remove(path.c_str()) != 0) return sq_throwerror(v, "remove() failed");
  return 0;
}

SQInteger system_rename(HSQUIRRELVM v) {
  std::string from(string_arg(v, 2));
  std::string to(string_arg(v, 3));
  if (std::rename(from.c_str(), to.c_str()) != 0) return sq_throwerror(v, "rename() failed");
  return 0;
}

void set_integer(HSQUIRRELVM v, const char* name, int value) {
  sq_pushinteger(v, value);
  set_slot(v, name);
}

// date([time [, 'l' local (default) | 'u' UTC]]) -> {sec, min, hour, day, month (0-11), year, wday, yday}
SQInteger system_date(HSQUIRRELVM v) {
  std::time_t t = sq_gettop(v) > 1 ? static_cast<std::time_t>(integer_arg(v, 2)) : std::time(nullptr);
  const bool utc = sq_gettop(v) > 2 && integer_arg(v, 3) == 'u';
  std::tm parts{};
  if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts))) return sq_throwerror(v, "crt api failure");
  sq_newtable(v);
  set_integer(v, "sec", parts.tm_sec);
  set_integer(v, "min", parts.tm_min);
  set_integer(v, "hour", parts.tm_hour);
  set_integer(v, "day", parts.tm_mday);
  set_integer(v, "month", parts.tm_mon);
  set_integer(v, "year", parts.tm_year + 1900);
  set_integer(v, "wday", parts.tm_wday);
  set_integer(v, "yday", parts.tm_yday);
  return 1;
}

const SQRegFunction kSystemGlobals[] = {
    {"getenv", system_getenv, 2, ".s"}, {"clock", system_clock, -1, nullptr},
    {"time", system_time, 1, nullptr},  {"date", system_date, -1, ".nn"},
    {"remove", system_remove, 2, ".s"}, {"rename", system_rename, 3, ".ss"},
    {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction kShellGlobals[] = {
    {"system", system_system, 2, ".s"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace
}  // namespace sqstd

SQInteger sqstd_register_systemlib_ex(HSQUIRRELVM v, SQInteger flags) {
  sqstd::register_functions(v, sqstd::kSystemGlobals);
  if (!(flags & SQSTD_SYSTEMLIB_NO_SHELL)) sqstd::register_functions(v, sqstd::kShellGlobals);
  return SQ_OK;
}

SQInteger sqstd_register_systemlib(HSQUIRRELVM v) {
  return sqstd_register_systemlib_ex(v, SQSTD_SYSTEMLIB_ALL);
}

void sqstd_tune_heap_for_scripts(void) {
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
}
