#pragma once
// Script: one compiled script (its top-level closure, held with a reference of its own) that can be
// run with a chosen `this`, on the machine's home VM (machine.h). Failures throw Sqrat::Exception with
// the machine's error text.
#include <string>
#include <string_view>

#include "squirrel.h"
#include "sqrat/error.h"
#include "sqrat/exception.h"
#include "sqrat/machine.h"
#include "sqrat/object.h"

namespace Sqrat {

class Script {
 public:
  explicit Script(HSQUIRRELVM vm) : vm_(HomeVM(vm)) {}
  virtual ~Script() = default;

  bool IsCompiled() const noexcept { return !closure_.IsNull(); }

  // Compiles source text, reporting errors through the machine's compiler error handler.
  void CompileString(std::string_view text, const SQChar* sourceName = "") {
    const SQInteger top = sq_gettop(vm_);
    if (SQ_FAILED(
            sq_compilebuffer(vm_, text.data(), static_cast<SQInteger>(text.size()), sourceName, SQTrue))) {
      std::string message = Error::LastError(vm_);
      sq_settop(vm_, top);
      throw Exception(std::move(message));
    }
    HoldClosure(-1);
    sq_settop(vm_, top);
  }

  // Runs the script with `thisObject` as `this` (the root table when it is null); nothing happens
  // while no script is held.
  void Run(const Object& thisObject = Object()) const {
    if (!IsCompiled()) return;
    const SQInteger top = sq_gettop(vm_);
    closure_.Push(vm_);
    if (thisObject.IsNull())
      sq_pushroottable(vm_);
    else
      thisObject.Push(vm_);
    if (SQ_FAILED(sq_call(vm_, 1, SQFalse, SQTrue))) {
      std::string message = Error::LastError(vm_);
      sq_settop(vm_, top);
      throw Exception(std::move(message));
    }
    sq_settop(vm_, top);
  }

 protected:
  // Keeps the closure at stack index idx (for loaders that make the closure another way).
  void HoldClosure(SQInteger idx) { closure_ = Object(vm_, idx); }

 private:
  HSQUIRRELVM vm_;
  Object closure_;
};

}  // namespace Sqrat
