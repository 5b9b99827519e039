#include "input/script/input_single.h"

#include <utility>

#include "sqrat/class_type.h"

namespace Torvan {

InputSingle::InputSingle() { SetDeviceAssign(Brel::KeyboardDefaultAssign()); }

void InputSingle::SetDeviceAssignDefault(std::int32_t device) {
  if (device == Brel::kKeyboardDevice)
    SetDeviceAssign(Brel::KeyboardDefaultAssign());
  else if (device >= 0)
    SetDeviceAssign(Brel::ControllerDefaultAssign(device));
  else
    SetDeviceAssign(Brel::UnassignedDeviceAssign());
}

void InputMulti::Update() {
  for (const auto& device : appended_) device->Update();
  InputDeviceCluster::Update();
}

void InputMulti::Append(std::shared_ptr<Brel::InputDeviceBase> device) {
  if (!device) return;
  if (const auto* multi = dynamic_cast<const InputMulti*>(device.get()); multi && multi->Contains(this))
    return;
  AddMember(device.get());
  appended_.push_back(std::move(device));
}

void InputMulti::AppendValue(const Sqrat::Object& value) { Append(ScriptDevice(value)); }

void InputMulti::Release() {
  for (const auto& device : appended_) RemoveMember(device.get());
  appended_.clear();
}

bool InputMulti::Contains(const Brel::InputDeviceBase* device) const {
  if (device == this) return true;
  for (const auto& member : appended_) {
    if (member.get() == device) return true;
    if (const auto* multi = dynamic_cast<const InputMulti*>(member.get()); multi && multi->Contains(device))
      return true;
  }
  return false;
}

namespace {

// The owner of T behind the value at the top of the stack: the instance's own share, or one taken from
// the object when the instance only refers to it.
template <class T>
std::shared_ptr<T> OwnerAtTop(HSQUIRRELVM vm) {
  if (std::shared_ptr<T> owner = Sqrat::ClassType<T>::Owner(vm, -1)) return owner;
  T* native = nullptr;
  if (Sqrat::ClassType<T>::Native(vm, -1, native) != Sqrat::InstanceLookup::kFound) return {};
  return native->weak_from_this().lock();
}

}  // namespace

std::shared_ptr<Brel::InputDeviceBase> ScriptDevice(const Sqrat::Object& value) {
  if (value.GetType() != OT_INSTANCE) return {};
  HSQUIRRELVM vm = value.GetVM();
  value.Push(vm);
  std::shared_ptr<Brel::InputDeviceBase> device = OwnerAtTop<InputSingle>(vm);
  if (!device) device = OwnerAtTop<InputMulti>(vm);
  sq_poptop(vm);
  return device;
}

}  // namespace Torvan
