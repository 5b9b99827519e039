#pragma once
// Torvan::InputSingle: one logical device for one player (a pad or the keyboard).
// Torvan::InputMulti: a merge of InputSingle and InputMulti objects, which it keeps alive while they are
// members. Both share ownership of themselves, so a holder can take an owner from the object.
#include <cstdint>
#include <memory>
#include <vector>

#include "input/logical/input_device.h"
#include "sqrat/object.h"

namespace Torvan {

class InputSingle : public Brel::InputDevice, public std::enable_shared_from_this<InputSingle> {
 public:
  InputSingle();  // the keyboard default
  ~InputSingle() override = default;

  void SetMapping(const Brel::INPUTDEVICEASSIGN& mapping) { SetDeviceAssign(mapping); }
  // -2: no device; -1: the keyboard default; n >= 0: the controller default of n (no device when n is
  // not present). Other negative values are no device too.
  void SetDeviceAssignDefault(std::int32_t device);
};

// The device behind a script value: a shared owner of the InputSingle or InputMulti (script subclasses
// included) it holds; empty for any other value.
std::shared_ptr<Brel::InputDeviceBase> ScriptDevice(const Sqrat::Object& value);

class InputMulti : public Brel::InputDeviceCluster, public std::enable_shared_from_this<InputMulti> {
 public:
  ~InputMulti() override = default;

  // Updates every appended object in order, then merges. (Clear and Lock reach them as the members.)
  void Update() override;
  // Keeps `device` alive and merges it after the members so far. Null, the object itself, or an
  // InputMulti that already contains it (which would make Update recurse forever) is ignored.
  void Append(std::shared_ptr<Brel::InputDeviceBase> device);
  // Script form: any value that is not an InputSingle or InputMulti is ignored.
  void AppendValue(const Sqrat::Object& value);
  void Release();
  // Whether `device` is this object or is reached through its appended objects.
  bool Contains(const Brel::InputDeviceBase* device) const;

 private:
  std::vector<std::shared_ptr<Brel::InputDeviceBase>> appended_;
};

}  // namespace Torvan
