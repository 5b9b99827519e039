#include "compiler.h"

#include <new>

#include "lexer.h"
#include "parser.h"

namespace sqc {

CompileResult compile(const char* source, size_t length, std::string_view source_name,
                      ConstantScope& constants, const CompileOptions& options) {
  CompileResult result;
  Lexer lexer(source, length);
  Parser parser(lexer, std::string(source_name), constants, options);
  try {
    result.prototype = parser.parse_chunk();
  } catch (const CompileFailure& failure) {
    result.error = CompileError{failure.message, failure.line, failure.column};
  } catch (const std::bad_alloc&) {
    result.error = CompileError{"out of memory", lexer.line, lexer.end_column};
  }
  return result;
}

}  // namespace sqc
