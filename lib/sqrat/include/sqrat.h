#pragma once
// Our binding templates: native classes, functions, tables and script objects made visible to
// Squirrel, written against the public API of lib/squirrel.
#include "sqrat/allocator.h"
#include "sqrat/class.h"
#include "sqrat/class_data.h"
#include "sqrat/class_type.h"
#include "sqrat/dispatch.h"
#include "sqrat/error.h"
#include "sqrat/exception.h"
#include "sqrat/frameless.h"
#include "sqrat/function.h"
#include "sqrat/machine.h"
#include "sqrat/object.h"
#include "sqrat/property.h"
#include "sqrat/script.h"
#include "sqrat/table.h"
#include "sqrat/var.h"
