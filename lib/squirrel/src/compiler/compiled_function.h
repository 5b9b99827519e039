#pragma once

// A compiled function prototype: everything the VM needs to build a closure, in plain C++.
// The compiler produces one tree of these per compilation; the VM converts it once into its own
// function objects (interning the strings) and may then drop it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "opcodes.h"

namespace sqc {

// A literal value: the entries of FunctionPrototype::literals and the values of constants.
// Strings are byte strings and may contain zero bytes.
struct Literal {
  enum class Kind : uint8_t { Null, Bool, Integer, Float, String };
  Kind kind = Kind::Null;
  int32_t integer = 0;  // Integer value; Bool: 0 or 1
  float number = 0.0f;  // Float value
  std::string string;   // String value

  static Literal null() { return {}; }
  static Literal boolean(bool b) { return {Kind::Bool, b ? 1 : 0, 0.0f, {}}; }
  static Literal of_integer(int32_t i) { return {Kind::Integer, i, 0.0f, {}}; }
  static Literal of_float(float f) { return {Kind::Float, 0, f, {}}; }
  static Literal of_string(std::string s) { return {Kind::String, 0, 0.0f, std::move(s)}; }
  // Same kind and same value; floats compare by bit pattern (so -0.0 and 0.0 differ).
  bool same_as(const Literal& other) const;
};

// Where a closure's outer (free) variable comes from when the CLOSURE instruction runs.
struct OuterDescriptor {
  enum class Source : uint8_t {
    EnclosingRegister,  // register `index` of the enclosing function's frame (captured by reference)
    EnclosingOuter,     // outer `index` of the enclosing closure (the same shared variable)
  };
  std::string name;  // the variable's name (debug info, sq_getlocal, the error report)
  Source source = Source::EnclosingRegister;
  uint32_t index = 0;
};

// A named local (or parameter) and the instructions where it is live: [start_pc, end_pc).
struct LocalVariableInfo {
  std::string name;
  uint32_t reg = 0;
  uint32_t start_pc = 0;
  uint32_t end_pc = 0;
};

// Line info entry: instructions from `pc` up to the next entry's pc belong to `line`.
// Entries are sorted by pc; the first has pc 0.
struct LineInfo {
  uint32_t pc = 0;
  int32_t line = 0;
};

struct FunctionPrototype {
  std::optional<std::string> name;  // declared name; empty for anonymous functions and lambdas;
                                    // "main" for a compiled chunk
  std::string source_name;

  std::vector<Instruction> code;
  std::vector<Literal> literals;
  std::vector<std::unique_ptr<FunctionPrototype>> functions;  // nested prototypes (CLOSURE sx)

  // Declared parameters, starting with "this" (register i holds parameter_names[i]). A vararg
  // function also takes `vargv` in register parameter_names.size(); it is not listed here.
  std::vector<std::string> parameter_names;
  // The last default_param_count entries of parameter_names have default values; CLOSURE takes
  // them from consecutive registers when the closure is created (see opcodes.h).
  uint32_t default_param_count = 0;
  bool varargs = false;

  std::vector<OuterDescriptor> outers;    // O[i] as CLOSURE captures them
  std::vector<LocalVariableInfo> locals;  // every named local, parameters and vargv included
                                          // (with or without debug info)
  std::vector<LineInfo> lines;            // always filled

  uint32_t stack_size = 0;          // registers the frame needs (all operands are below this)
  bool is_generator = false;        // contains `yield`: calling it creates a generator
  uint32_t inline_cache_slots = 0;  // cache() operands are below this

  // Line of instruction `pc` (binary search in `lines`); 0 when there is no entry.
  int32_t line_of(uint32_t pc) const;
};

}  // namespace sqc
