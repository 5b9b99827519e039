// Checks a compiled prototype tree before the VM runs it: every register, literal, function,
// outer and jump operand must lie inside its prototype. The interpreter relies on this and does
// no bounds checks of its own, so loaded bytecode is refused here rather than crashing later.
#pragma once

#include <string>

#include "../compiler/compiled_function.h"

// Empty when valid, otherwise a description of the first problem.
std::string sq_verify_prototype(const sqc::FunctionPrototype& p,
                                const sqc::FunctionPrototype* enclosing = nullptr);
