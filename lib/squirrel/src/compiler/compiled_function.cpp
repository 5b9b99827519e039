#include "compiled_function.h"

#include <algorithm>
#include <cstring>

namespace sqc {

const char* opcode_name(Opcode op) {
  static const char* const kNames[] = {
#define SQC_OPCODE_NAME(name) #name,
      SQC_OPCODE_LIST(SQC_OPCODE_NAME)
#undef SQC_OPCODE_NAME
  };
  auto index = static_cast<size_t>(op);
  return index < std::size(kNames) ? kNames[index] : "?";
}

bool Literal::same_as(const Literal& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::Null: return true;
    case Kind::Bool:
    case Kind::Integer: return integer == other.integer;
    case Kind::Float: return std::memcmp(&number, &other.number, sizeof number) == 0;
    case Kind::String: return string == other.string;
  }
  return false;
}

int32_t FunctionPrototype::line_of(uint32_t pc) const {
  auto after = std::upper_bound(lines.begin(), lines.end(), pc,
                                [](uint32_t p, const LineInfo& e) { return p < e.pc; });
  if (after == lines.begin()) return 0;
  return std::prev(after)->line;
}

}  // namespace sqc
