#include "input/script/input_api.h"

#include <string>

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "input/logical/input_device.h"
#include "input/script/input_command.h"
#include "input/script/input_functions.h"
#include "input/script/input_global.h"
#include "input/script/input_recorder_class.h"
#include "input/script/input_single.h"
#include "input/script/input_state.h"
#include "sqrat/class.h"

namespace Torvan {

namespace {

using Brel::INPUTDEVICEASSIGN;
using Brel::INPUTDEVICESTATE;

// DeviceMapping values: plain heap objects, made as device -2 with every other field -1.
struct MappingStorage {
  static INPUTDEVICEASSIGN* Make() { return new INPUTDEVICEASSIGN(Brel::UnassignedDeviceAssign()); }
  static INPUTDEVICEASSIGN* Make(const INPUTDEVICEASSIGN& value) { return new INPUTDEVICEASSIGN(value); }
  static void Free(INPUTDEVICEASSIGN* mapping) { delete mapping; }
};
using MappingPolicy = Sqrat::detail::OwningPolicy<INPUTDEVICEASSIGN, MappingStorage>;

template <class T>
using Shared = Sqrat::SharedPoolAllocator<T>;

void RegisterDeviceMapping(Sqrat::Table& torvan) {
  Sqrat::Class<INPUTDEVICEASSIGN, MappingPolicy> mapping(torvan.GetVM(), "DeviceMapping");
  mapping.Var("device", &INPUTDEVICEASSIGN::device)
      .Var("up", &INPUTDEVICEASSIGN::up)
      .Var("down", &INPUTDEVICEASSIGN::down)
      .Var("left", &INPUTDEVICEASSIGN::left)
      .Var("right", &INPUTDEVICEASSIGN::right)
      .Var("analog_x", &INPUTDEVICEASSIGN::analogX)
      .Var("analog_y", &INPUTDEVICEASSIGN::analogY)
      .Var("rotate_x", &INPUTDEVICEASSIGN::rotateX)
      .Var("rotate_y", &INPUTDEVICEASSIGN::rotateY);
  for (int k = 0; k < 12; ++k) mapping.Var(("b" + std::to_string(k)).c_str(), &INPUTDEVICEASSIGN::b, k);
  for (const char* alias : {"axis_digital", "axis_analog", "rotate"})
    mapping.Var(alias, &INPUTDEVICEASSIGN::b, 11);
  torvan.Bind("DeviceMapping", mapping);
}

// The counters, release values and first stick of a device state, shared by the three device classes.
template <class T, class A>
void BindStateProperties(Sqrat::Class<T, A>& c) {
  c.Var("x", &INPUTDEVICESTATE::x)
      .Var("y", &INPUTDEVICESTATE::y)
      .Var("xr", &INPUTDEVICESTATE::xr)
      .Var("yr", &INPUTDEVICESTATE::yr)
      .Var("ax", &INPUTDEVICESTATE::ax)
      .Var("ay", &INPUTDEVICESTATE::ay)
      .Var("direction", &INPUTDEVICESTATE::direction)
      .Var("power", &INPUTDEVICESTATE::power);
  for (int k = 0; k < 12; ++k) {
    const std::string name = "b" + std::to_string(k);
    c.Var(name.c_str(), &INPUTDEVICESTATE::b, k).Var((name + "r").c_str(), &INPUTDEVICESTATE::br, k);
  }
}

void RegisterInputState(Sqrat::Table& torvan) {
  Sqrat::Class<InputState, Shared<InputState>> state(torvan.GetVM(), "InputState");
  state.Func("SetAssign", &InputState::SetAssign)
      .Func("ClearAssign", &InputState::ClearAssign)
      .Func("Get", &InputState::Get)
      .Func("Update", &InputState::Update);
  torvan.Bind("InputState", state);
}

void RegisterInputGlobal(Sqrat::Table& torvan) {
  Sqrat::Class<InputGlobal, Shared<InputGlobal>> global(torvan.GetVM(), "InputGlobal");
  BindStateProperties(global);
  global.Var("lastDevice", &InputGlobal::lastDevice)
      .Var("rotateRatio", &InputGlobal::rotateRatio)
      .Var("rotateRatioMouse", &InputGlobal::rotateRatioMouse)
      .Var("rotatePowerMax", &InputGlobal::rotatePowerMax)
      .Var("mx", &InputGlobal::mx)
      .Var("my", &InputGlobal::my)
      .Var("mz", &InputGlobal::mz);
  for (int k = 0; k < 10; ++k) global.Var(("s" + std::to_string(k)).c_str(), &InputGlobal::s, k);
  global.Func("Update", &InputGlobal::Update)
      .Func("SetDeviceAssign", &InputGlobal::SetMapping)
      .Func("Clear", &InputGlobal::Clear)
      .Func("EnableMouse", &InputGlobal::EnableMouse);
  torvan.Bind("InputGlobal", global);
}

void RegisterInputSingle(Sqrat::Table& torvan) {
  Sqrat::Class<InputSingle, Shared<InputSingle>> single(torvan.GetVM(), "InputSingle");
  BindStateProperties(single);
  single.Func("Update", &InputSingle::Update)
      .Func("Clear", &InputSingle::Clear)
      .Func("Lock", &InputSingle::Lock)
      .Func("SetDeviceAssign", &InputSingle::SetMapping)
      .Func("SetDeviceAssignDefault", &InputSingle::SetDeviceAssignDefault);
  single.NativeBase<Brel::InputDeviceBase>();
  torvan.Bind("InputSingle", single);
}

void RegisterInputMulti(Sqrat::Table& torvan) {
  Sqrat::Class<InputMulti, Shared<InputMulti>> multi(torvan.GetVM(), "InputMulti");
  BindStateProperties(multi);
  multi.Func("Update", &InputMulti::Update)
      .Func("Clear", &InputMulti::Clear)
      .Func("Lock", &InputMulti::Lock)
      .Func("Append", &InputMulti::AppendValue)
      .Func("Release", &InputMulti::Release)
      .Func("GetLastDevice", &InputMulti::GetLastDevice);
  multi.NativeBase<Brel::InputDeviceBase>();
  torvan.Bind("InputMulti", multi);
}

std::int32_t RegisterCommand(std::string notation, std::int32_t window) {
  return InputCommand::Register(notation, window);
}

void RegisterInputCommand(Sqrat::Table& torvan) {
  Sqrat::Class<InputCommand, Shared<InputCommand>> command(torvan.GetVM(), "InputCommand");
  Sqrat::Table(command).Func("Register", &RegisterCommand);
  command.Func("SetDevice", &InputCommand::SetDeviceValue)
      .Func("Update", &InputCommand::Update)
      .Func("Clear", &InputCommand::Clear)
      .Func("Check", &InputCommand::Check);
  for (int k = 0; k < 6; ++k) command.Var(("b" + std::to_string(k)).c_str(), &InputCommand::timers, k);
  torvan.Bind("InputCommand", command);
}

}  // namespace

void RegisterInputAPI(Sqrat::Table& torvan) {
  RegisterDeviceMapping(torvan);
  RegisterInputFunctions(torvan);
  RegisterInputState(torvan);
  RegisterInputGlobal(torvan);
  RegisterInputSingle(torvan);
  RegisterInputMulti(torvan);
  RegisterInputRecorder(torvan);
  RegisterInputCommand(torvan);
}

}  // namespace Torvan
