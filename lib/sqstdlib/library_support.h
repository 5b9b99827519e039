// Helpers shared by the standard library's bindings: argument access, function tables and the native
// classes that live in the registry.
#pragma once

#include <cstdint>
#include <string_view>

#include "squirrel.h"

namespace sqstd {

// Type tags of the native classes; an instance's tag check also accepts a base's tag.
inline SQUserPointer tag_of(std::uintptr_t value) { return reinterpret_cast<SQUserPointer>(value); }
inline constexpr std::uintptr_t kStreamTag = 0x80000000u;
inline constexpr std::uintptr_t kFileTag = 0x80000001u;
inline constexpr std::uintptr_t kBlobTag = 0x80000002u;
inline constexpr std::uintptr_t kRegexpTag = 0x80000003u;

// The string at idx with its full length (strings may hold zeros); empty when it is not a string.
std::string_view string_arg(HSQUIRRELVM v, SQInteger idx);
// A number argument as the runtime converts it (floats truncate; NaN and overflow give INT32_MIN).
SQInteger integer_arg(HSQUIRRELVM v, SQInteger idx);
SQFloat float_arg(HSQUIRRELVM v, SQInteger idx);

// Pairs a function with its frameless form (sq_setfastform); lists end with a {nullptr} entry.
struct FastForm {
  SQFUNCTION func;
  SQFASTFUNCTION fast;
};

// Adds each function of a table ending with a {nullptr} entry to the table or class at the stack top,
// with its frameless form when `fast` lists one.
void register_functions(HSQUIRRELVM v, const SQRegFunction* functions, const FastForm* fast = nullptr);

// Adds a slot name = the value on top of the stack (popped) to the table below it.
void set_slot(HSQUIRRELVM v, const char* name);

// A native class kept in the registry under `registry_key`, created on first use so that libraries can
// be registered in any order and use each other's classes.
struct NativeClass {
  const char* registry_key;
  const NativeClass* base;
  std::uintptr_t type_tag;
  const SQRegFunction* methods;
};
// Pushes the class; false (nothing pushed) when it could not be created.
bool push_class(HSQUIRRELVM v, const NativeClass& cls);
// Pushes a new instance of the class without running a constructor.
bool push_instance(HSQUIRRELVM v, const NativeClass& cls);
// Adds the class as slot `name` of the table on top of the stack.
SQRESULT register_class(HSQUIRRELVM v, const NativeClass& cls, const char* name);

// The user pointer of the instance at idx when its class (or a base) carries `tag`, else null.
SQUserPointer instance_pointer(HSQUIRRELVM v, SQInteger idx, std::uintptr_t tag);

// Before a native object is attached to the instance at idx: the instance must belong to the class
// tagged `tag` (so a constructor called on a foreign instance cannot swap its object for one of another
// type) and must not hold an object yet (unless `replacing`). Raises the error and returns false otherwise.
bool may_attach(HSQUIRRELVM v, SQInteger idx, std::uintptr_t tag, bool replacing = false);

}  // namespace sqstd
