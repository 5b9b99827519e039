#pragma once
// Script instances of natively made objects of bound classes.
#include <memory>

#include <sqrat.h>

namespace Torvan {

// A script instance sharing `object`; null when there is no machine.
template <class T>
Sqrat::Object InstanceOf(HSQUIRRELVM vm, const std::shared_ptr<T>& object) {
  if (!vm) return {};
  Sqrat::PushVar(vm, object);
  Sqrat::Object instance(vm, -1);
  sq_poptop(vm);
  return instance;
}

}  // namespace Torvan
