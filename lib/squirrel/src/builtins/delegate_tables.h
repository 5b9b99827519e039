// The method lists of the default delegates, one per value type (each ends with a {nullptr} entry).
#pragma once

#include "squirrel.h"

namespace sqbuiltin {

extern const SQRegFunction scalar_delegate[];  // integers, floats and bools
extern const SQRegFunction string_delegate[];
extern const SQRegFunction table_delegate[];
extern const SQRegFunction array_delegate[];
extern const SQRegFunction function_delegate[];  // script and native closures
extern const SQRegFunction class_delegate[];
extern const SQRegFunction instance_delegate[];
extern const SQRegFunction generator_delegate[];
extern const SQRegFunction thread_delegate[];
extern const SQRegFunction weakref_delegate[];

}  // namespace sqbuiltin
