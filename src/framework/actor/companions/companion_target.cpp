#include "framework/actor/companions/companion_target.h"

#include "framework/animation/controllers/controller_from_script.h"

#include <stdexcept>

namespace Torvan {

namespace {

// Pushes `value` on its own machine for the length of the scope.
class PushedValue {
 public:
  explicit PushedValue(const Sqrat::Object& value) : vm_(value.GetVM()) {
    if (vm_) value.Push();
  }
  ~PushedValue() {
    if (vm_) sq_poptop(vm_);
  }
  PushedValue(const PushedValue&) = delete;
  PushedValue& operator=(const PushedValue&) = delete;
  HSQUIRRELVM Vm() const { return vm_; }

 private:
  HSQUIRRELVM vm_;
};

}  // namespace

std::shared_ptr<AnimationController2D> ControllerTarget(const Sqrat::Object& value) {
  if (value.GetType() != OT_INSTANCE) return nullptr;
  PushedValue pushed(value);
  HSQUIRRELVM vm = pushed.Vm();
  if (std::shared_ptr<AnimationControllerBase> controller = ControllerFromScript(vm, -1))
    return std::dynamic_pointer_cast<AnimationController2D>(controller);
  Actor2D* actor = nullptr;
  if (Sqrat::ClassType<Actor2D>::Native(vm, -1, actor) == Sqrat::InstanceLookup::kWrongClass)
    throw std::invalid_argument(kWrongTargetType);
  return nullptr;  // an actor without a controller, or an instance holding no object
}

std::shared_ptr<Actor2D> ActorTarget(HSQUIRRELVM vm, SQInteger index) {
  if (sq_gettype(vm, index) != OT_INSTANCE) return nullptr;
  Actor2D* actor = nullptr;
  if (Sqrat::ClassType<Actor2D>::Native(vm, index, actor) == Sqrat::InstanceLookup::kWrongClass)
    throw std::invalid_argument(kWrongTargetType);
  return actor ? actor->weak_from_this().lock() : nullptr;
}

std::shared_ptr<Actor2D> ActorTarget(const Sqrat::Object& value) {
  if (value.GetType() != OT_INSTANCE) return nullptr;
  PushedValue pushed(value);
  return ActorTarget(pushed.Vm(), -1);
}

}  // namespace Torvan
