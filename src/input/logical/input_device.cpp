#include "input/logical/input_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "input/hardware/input_polling.h"

namespace Brel {

namespace {

constexpr std::uint32_t kLockAll = (1u << 14) - 1;
// Scripts may write any value into a counter: one at an end of the range stays there when counted on, and
// magnitudes are compared wide enough for the lowest.
constexpr std::int32_t kCounterMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kCounterMax = std::numeric_limits<std::int32_t>::max();

std::int64_t Magnitude(std::int32_t counter) { return std::abs(static_cast<std::int64_t>(counter)); }

bool KeyOn(std::int32_t code) { return IsKeyboardKeyDown(code & 0xFF); }

// Keeps the larger of two analog values by magnitude.
void TakeLarger(float& into, float candidate) {
  if (std::fabs(candidate) > std::fabs(into)) into = candidate;
}

}  // namespace

void CountAxis(std::int32_t& counter, std::int32_t& release, bool negative, bool positive) {
  if (negative) {
    if (counter > 0) counter = 0;
    if (counter != kCounterMin) --counter;
    release = 0;
  } else if (positive) {
    if (counter < 0) counter = 0;
    if (counter != kCounterMax) ++counter;
    release = 0;
  } else {
    release = counter;
    counter = 0;
  }
}

void CountButton(std::int32_t& counter, std::int32_t& release, bool on) {
  if (on) {
    if (counter != kCounterMax) ++counter;
    release = 0;
  } else {
    release = counter;
    counter = 0;
  }
}

INPUTDEVICEASSIGN UnassignedDeviceAssign() {
  INPUTDEVICEASSIGN a;
  std::fill_n(reinterpret_cast<std::int32_t*>(&a), sizeof a / sizeof(std::int32_t), -1);
  a.device = kNoDevice;
  return a;
}

INPUTDEVICEASSIGN KeyboardDefaultAssign() {
  INPUTDEVICEASSIGN a = UnassignedDeviceAssign();
  a.device = kKeyboardDevice;
  a.up = 200;
  a.down = 208;
  a.left = 203;
  a.right = 205;
  constexpr std::int32_t kButtons[] = {44, 45, 46, 30, 31, 32};
  std::copy(std::begin(kButtons), std::end(kButtons), a.b);
  return a;
}

INPUTDEVICEASSIGN ControllerDefaultAssign(std::int32_t device) {
  INPUTDEVICEASSIGN a;
  a.device = device;
  a.up = 516;
  a.down = 513;
  a.left = 515;
  a.right = 512;
  a.analogX = 256;
  a.analogY = 257;
  a.rotateX = 259;
  a.rotateY = 260;
  for (int k = 0; k < 12; ++k) a.b[k] = k;
  return a;
}

void InputDeviceBase::ComputeDirectionAndPower() {
  direction = std::atan2(ay, ax);
  power = std::min(1.0f, std::sqrt(ax * ax + ay * ay));
}

// ---- InputDevice ----

InputDevice::InputDevice() : reader_(&InputDevice::ReadNothing) { ResetStateSource(); }

void InputDevice::SetDeviceAssign(const INPUTDEVICEASSIGN& assign) {
  assign_ = assign;
  if (assign.device >= InputDeviceCount()) {
    assign_ = INPUTDEVICEASSIGN{};
    assign_.device = kNoDevice;
    reader_ = &InputDevice::ReadNothing;
  } else if (assign.device >= 0) {
    reader_ = &InputDevice::ReadController;
  } else if (assign.device == kKeyboardDevice) {
    reader_ = &InputDevice::ReadKeyboard;
  } else {
    reader_ = &InputDevice::ReadNothing;
  }
}

void InputDevice::Update() {
  stateSource_(this);
  ComputeDirectionAndPower();
}

void InputDevice::Lock() { lockMask_ = kLockAll; }

void InputDevice::Read() {
  (this->*reader_)();
  if (lockMask_ != 0) ApplyLockMask();
}

void InputDevice::SetStateSource(StateSource source) {
  if (!source) return ResetStateSource();
  stateSource_ = std::move(source);
}

void InputDevice::ResetStateSource() {
  stateSource_ = [this](INPUTDEVICESTATE*) { Read(); };
}

void InputDevice::ReadNothing() { ZeroState(); }

void InputDevice::ReadKeyboard() {
  const INPUTDEVICEASSIGN& a = assign_;
  if (a.left >= 0 && a.right >= 0) {
    const bool left = KeyOn(a.left), right = KeyOn(a.right);
    CountAxis(x, xr, left, right);
    ax = left ? -1.0f : (right ? 1.0f : 0.0f);
  }
  if (a.up >= 0 && a.down >= 0) {
    const bool up = KeyOn(a.up), down = KeyOn(a.down);
    CountAxis(y, yr, up, down);
    ay = up ? -1.0f : (down ? 1.0f : 0.0f);
  }
  for (int k = 0; k < 12; ++k)
    if (a.b[k] >= 0) CountButton(b[k], br[k], KeyOn(a.b[k]));
  az = rx = ry = rz = 0.0f;
}

void InputDevice::ReadController() {
  const INPUTDEVICEASSIGN& a = assign_;
  if (a.device >= InputDeviceCount()) return;
  const JOYSTICKSTATE record = JoystickRecord(a.device);
  const auto on = [&record](std::int32_t code) { return GetJoystickButton(&record, code) != 0; };
  CountAxis(x, xr, on(a.left), on(a.right));
  CountAxis(y, yr, on(a.up), on(a.down));
  ax = GetJoystickAxis(&record, a.analogX);
  ay = GetJoystickAxis(&record, a.analogY);
  rx = GetJoystickAxis(&record, a.rotateX);
  ry = GetJoystickAxis(&record, a.rotateY);
  az = rz = 0.0f;
  for (int k = 0; k < 12; ++k)
    if (a.b[k] >= 0) CountButton(b[k], br[k], on(a.b[k]));
}

void InputDevice::ApplyLockMask() {
  std::int32_t* counters[14] = {&x, &y};
  for (int k = 0; k < 12; ++k) counters[2 + k] = &b[k];
  for (int bit = 0; bit < 14; ++bit) {
    const std::uint32_t mask = 1u << bit;
    if ((lockMask_ & mask) != 0 && *counters[bit] != 0)
      *counters[bit] = 0;
    else
      lockMask_ &= ~mask;
  }
}

// ---- InputDeviceCluster ----

InputDeviceCluster::InputDeviceCluster() { ResetStateSource(); }

void InputDeviceCluster::AddMember(InputDeviceBase* member) {
  if (member != nullptr) members_.push_back(member);
}

void InputDeviceCluster::RemoveMember(InputDeviceBase* member) {
  members_.erase(std::remove(members_.begin(), members_.end(), member), members_.end());
}

void InputDeviceCluster::Update() {
  stateSource_(this);
  ComputeDirectionAndPower();
}

void InputDeviceCluster::Clear() {
  for (InputDeviceBase* member : members_) member->Clear();
  ZeroState();
}

void InputDeviceCluster::Lock() {
  for (InputDeviceBase* member : members_) member->Lock();
}

void InputDeviceCluster::Read() {
  ZeroState();
  const auto mergeCounter = [this](std::int32_t& counter, std::int32_t& release, std::int32_t theirs,
                                   std::int32_t theirRelease, InputDeviceBase* member, bool byMagnitude) {
    const bool wins = byMagnitude ? Magnitude(counter) < Magnitude(theirs) : counter < theirs;
    if (wins) {
      counter = theirs;
      release = 0;
      lastDevice_ = member->GetLastDevice();
    } else if (counter == 0 && theirRelease != 0) {
      release = theirRelease;
    }
  };
  for (InputDeviceBase* member : members_) {
    const INPUTDEVICESTATE& s = *member->GetState();
    mergeCounter(x, xr, s.x, s.xr, member, true);
    mergeCounter(y, yr, s.y, s.yr, member, true);
    for (int k = 0; k < 12; ++k) mergeCounter(b[k], br[k], s.b[k], s.br[k], member, false);
    TakeLarger(ax, s.ax);
    TakeLarger(ay, s.ay);
    TakeLarger(az, s.az);
    TakeLarger(rx, s.rx);
    TakeLarger(ry, s.ry);
    TakeLarger(rz, s.rz);
  }
}

void InputDeviceCluster::SetStateSource(StateSource source) {
  if (!source) return ResetStateSource();
  stateSource_ = std::move(source);
}

void InputDeviceCluster::ResetStateSource() {
  stateSource_ = [this](INPUTDEVICESTATE*) { Read(); };
}

}  // namespace Brel
