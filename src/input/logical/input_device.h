#pragma once
// Logical devices: what games read in place of hardware. A device turns one physical source (the
// keyboard, one controller, or nothing) into a per-frame state of hold counters, release values and
// analog values, through an assignment of keys or input codes to its logical inputs; a cluster merges
// several devices into one. A device's state comes from a replaceable state source (by default its own
// Read), so replays and network play can feed it recorded or remote input.
//
// Hold counting, per direction axis (negative input N, positive input P) and per button:
//   N on (N wins over P): a positive counter restarts at 0, then the counter goes down by 1; release 0
//   else P on:            a negative counter restarts at 0, then the counter goes up by 1;   release 0
//   else:                 the release value takes the counter, the counter becomes 0
//   buttons:              on -> counter + 1, release 0; off -> release = counter, counter 0
// So a press reads 1 on its first update and a release value is non-zero on exactly one update.
//
// All of it belongs to the game thread; the readers read the module tables of input_polling.h.
#include <cstdint>
#include <functional>
#include <vector>

namespace Brel {

struct INPUTDEVICESTATE {
  std::int32_t x;  // -n while left has been held n updates, +n for right, 0 for neither
  std::int32_t y;  // negative while up is held, positive for down
  std::int32_t b[12];
  std::int32_t xr, yr;  // release values: the counter, on the update that sees the release
  std::int32_t br[12];
  float ax, ay, az;  // first stick, -1.0..1.0, ay positive downwards; az always 0
  float rx, ry, rz;  // second stick; rz always 0
  float direction;   // atan2(ay, ax): 0 right, +pi/2 down
  float power;       // length of (ax, ay), at most 1
};

// Which source stands for each logical input. device: >= 0 a controller, -1 the keyboard, -2 none.
// Keyboard: directions and buttons are DIK codes (low 8 bits used, negative = not assigned).
// Controller: input codes of joystick_record.h; the analog fields are axis codes 256-263.
struct INPUTDEVICEASSIGN {
  std::int32_t device;
  std::int32_t up, down, left, right;
  std::int32_t analogX, analogY, rotateX, rotateY;
  std::int32_t b[12];
};

inline constexpr std::int32_t kKeyboardDevice = -1;
inline constexpr std::int32_t kNoDevice = -2;

// Device -2 and -1 everywhere else, as the script constructor makes it.
INPUTDEVICEASSIGN UnassignedDeviceAssign();
// Cursor keys, Z X C A S D as b0-b5, b6-b11 and the analog fields not assigned.
INPUTDEVICEASSIGN KeyboardDefaultAssign();
// Left stick beyond 500 as directions, axes 256 257 259 260 as the sticks, buttons 0-11.
INPUTDEVICEASSIGN ControllerDefaultAssign(std::int32_t device);

class InputDeviceBase : public INPUTDEVICESTATE {
 public:
  using StateSource = std::function<void(INPUTDEVICESTATE*)>;

  InputDeviceBase() : INPUTDEVICESTATE{} {}
  virtual ~InputDeviceBase() = default;
  InputDeviceBase(const InputDeviceBase&) = delete;
  InputDeviceBase& operator=(const InputDeviceBase&) = delete;

  virtual void Initialize() {}  // owners call it once after creating a device
  virtual void Update() = 0;    // this frame's state
  virtual void Clear() = 0;     // zero the state
  virtual std::int32_t GetLastDevice() = 0;
  virtual INPUTDEVICESTATE* GetState() { return this; }
  virtual void Lock() = 0;  // ignore every input held now until it is released
  virtual void Read() = 0;  // the default state source
  // An empty function restores the default.
  virtual void SetStateSource(StateSource source) = 0;
  virtual void ResetStateSource() = 0;

 protected:
  void ZeroState() { static_cast<INPUTDEVICESTATE&>(*this) = INPUTDEVICESTATE{}; }
  void ComputeDirectionAndPower();
};

class InputDevice : public InputDeviceBase {
 public:
  InputDevice();

  // Copies the assignment and picks the reader: a controller past the device count turns into no
  // device (the stored assignment zeroed, device -2); 0..count-1 the controller; -1 the keyboard; any
  // other value the clear reader. Until the first call the clear reader stands: the state reads zero.
  void SetDeviceAssign(const INPUTDEVICEASSIGN& assign);
  const INPUTDEVICEASSIGN& DeviceAssign() const { return assign_; }
  std::uint32_t LockMask() const { return lockMask_; }

  void Update() override;
  void Clear() override { ZeroState(); }
  std::int32_t GetLastDevice() override { return assign_.device; }
  void Lock() override;
  void Read() override;
  void SetStateSource(StateSource source) override;
  void ResetStateSource() override;

 private:
  void ReadNothing();
  void ReadKeyboard();
  void ReadController();
  void ApplyLockMask();

  StateSource stateSource_;
  void (InputDevice::*reader_)();
  INPUTDEVICEASSIGN assign_{};
  std::uint32_t lockMask_ = 0;  // bit 0 x, bit 1 y, bit 2+k button k
};

class InputDeviceCluster : public InputDeviceBase {
 public:
  InputDeviceCluster();

  // Members are not owned; the owner keeps them alive and updates them before the cluster.
  void AddMember(InputDeviceBase* member);
  void RemoveMember(InputDeviceBase* member);
  const std::vector<InputDeviceBase*>& Members() const { return members_; }

  void Update() override;
  void Clear() override;
  std::int32_t GetLastDevice() override { return lastDevice_; }
  void Lock() override;
  // The merge: per counter the member with the strictly larger magnitude wins (ties keep the earlier
  // member) and becomes the last device; a release value is taken while the counter is still 0; each
  // analog value takes the one of larger magnitude.
  void Read() override;
  void SetStateSource(StateSource source) override;
  void ResetStateSource() override;

 private:
  std::vector<InputDeviceBase*> members_;
  std::int32_t lastDevice_ = kNoDevice;
  StateSource stateSource_;
};

// Hold counting of one direction axis or one button, as stated at the top.
void CountAxis(std::int32_t& counter, std::int32_t& release, bool negative, bool positive);
void CountButton(std::int32_t& counter, std::int32_t& release, bool on);

}  // namespace Brel
