// The base library (root-table functions and values) and the default delegates of every value type.
// Written against squirrel.h, except the array methods that call back into script and the functions'
// call methods (they use the VM directly, see array_delegate.cpp and function_delegate.cpp); sq_open
// calls these once per shared state.
#pragma once

#include "squirrel.h"

// Fills the table on top of the stack (the root table) with the base functions (print, array, type,
// newthread, ...) and the values _version_, _versionnumber_, _intsize_, _floatsize_, _charsize_.
// Stack: [..., roottable] -> [..., roottable] (unchanged).
void sqbuiltin_register_base(HSQUIRRELVM v);

// Pushes a new table holding the default-delegate methods of values of type `type`. OT_CLOSURE and
// OT_NATIVECLOSURE get the same methods. Types without a default delegate (null, userdata,
// userpointer, the internal ones) push null.
// Stack: [...] -> [..., delegate table or null].
void sqbuiltin_push_default_delegate(HSQUIRRELVM v, SQObjectType type);
