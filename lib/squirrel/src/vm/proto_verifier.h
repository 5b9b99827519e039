// Checks a compiled prototype tree before the VM runs it: every register, literal, function,
// outer and jump operand must lie inside its prototype, and every count the VM allocates by (stack
// size, cache slots, container size hints) stays within its limit. The interpreter relies on this and
// does no bounds checks of its own, so loaded bytecode is refused here rather than crashing later.
#pragma once

#include <string>
#include <utility>

#include "../compiler/compiled_function.h"

// The verdict: valid, or refused with a reason that is never empty. Only Valid() says "valid", so a
// check that bails out without saying why still refuses.
class ProtoVerdict {
 public:
  static ProtoVerdict Valid() { return ProtoVerdict(); }
  static ProtoVerdict Refused(std::string reason) {
    return ProtoVerdict(reason.empty() ? std::string("invalid prototype") : std::move(reason));
  }

  bool ok() const { return ok_; }
  const std::string& reason() const { return reason_; }

 private:
  ProtoVerdict() = default;
  explicit ProtoVerdict(std::string reason) : ok_(false), reason_(std::move(reason)) {}

  bool ok_ = true;
  std::string reason_;
};

ProtoVerdict sq_verify_prototype(const sqc::FunctionPrototype& p,
                                 const sqc::FunctionPrototype* enclosing = nullptr);
