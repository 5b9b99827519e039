#pragma once
// Type names as `typeof`/`type` report them (without _typeof); shared by the VM and the builtins.
#include "squirrel.h"

const char* sq_type_name(SQObjectType t);
