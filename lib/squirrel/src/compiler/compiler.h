#pragma once

// The Squirrel 3.0 compiler: source text in, a FunctionPrototype tree (or the first error) out.
// No VM types: the VM reaches its const table through ConstantScope and converts the result.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiled_function.h"

namespace sqc {

// The compiler's window on the VM's const table. `const` and `enum` statements define entries
// while compiling (later code in the same source and later compilations see them); bare names
// are looked up here after locals and outers.
class ConstantScope {
 public:
  enum class Found {
    Nothing,  // no such constant
    Literal,  // an integer, float, string (or bool/null) value: the compiler inlines it
    Enum,     // a table of members (an enum): usable only as NAME.member
    Other,    // some other value (placed by the host): the compiler emits LOAD_CONST
  };
  virtual ~ConstantScope() = default;

  // Looks `name` up; fills `value` when the answer is Found::Literal.
  virtual Found lookup(std::string_view name, Literal& value) = 0;
  // Looks member `member` of enum (or other table) `name` up; true and `value` filled when it
  // exists and holds a literal.
  virtual bool lookup_member(std::string_view name, std::string_view member, Literal& value) = 0;
  // `const name = value`: adds or replaces the entry.
  virtual void define_constant(std::string_view name, const Literal& value) = 0;
  // `enum name { ... }`: adds or replaces entry `name` with a table of these members.
  virtual void define_enum(std::string_view name,
                           const std::vector<std::pair<std::string, Literal>>& members) = 0;
};

struct CompileOptions {
  bool debug_info = false;  // LINE instructions for the debug hook (line info and local-variable
                            // ranges are always kept)
};

struct CompileError {
  std::string message;  // Squirrel's own text, e.g. "expression expected"
  int line = 0;         // 1-based
  int column = 0;       // 1-based; points just past the offending token, as Squirrel reports
};

struct CompileResult {
  std::unique_ptr<FunctionPrototype> prototype;  // the chunk: vararg, named "main"; null on error
  CompileError error;                            // set when prototype is null
  bool ok() const { return prototype != nullptr; }
};

// Compiles `length` bytes of source. A zero byte ends the source, as end of input does.
CompileResult compile(const char* source, size_t length, std::string_view source_name,
                      ConstantScope& constants, const CompileOptions& options = {});

// A text listing of a prototype and its nested prototypes, for tests and debugging.
std::string disassemble(const FunctionPrototype& prototype);

}  // namespace sqc
