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

struct FastForm;
// The frameless forms of the methods scripts call most (each list ends with a {nullptr} entry).
extern const FastForm scalar_fast_forms[];
extern const FastForm string_fast_forms[];
extern const FastForm table_fast_forms[];
extern const FastForm array_fast_forms[];

}  // namespace sqbuiltin
