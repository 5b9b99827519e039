#pragma once
// How error messages quote a value ("the index '...'", "comparison between '...'"): a string as it
// is, an integer in decimal, a float widened to double with 14 significant digits, anything else by
// its type name.
#include <string>

#include "squirrel.h"

std::string sq_printable_value(const SQObject& o);
