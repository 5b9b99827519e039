#pragma once
// Type names as `typeof`/`type` report them (without _typeof); shared by the VM and the builtins.
#include "squirrel.h"

const char* sq_type_name(SQObjectType t);
// The type whose raw type bit is 1 << bit (_RT_NULL .. _RT_OUTER); OT_NULL past them.
SQObjectType sq_type_of_raw_bit(unsigned bit);
