#pragma once
// The physical input devices and their poll. One process-wide module: a backend (the SDL one in the
// program, a fake in tests), the keyboard snapshot (256 bytes by DIK code, bit 7 = held) and a joystick
// table of up to kMaxInputDevices controllers, each read every 16 ms into its joystick record.
//
// Controllers and the user index table:
//   - at initialisation, every joystick present, in the backend's order. One that can also be read as a
//     pad is read through a user index 0-3 (the lowest one, at or after those already taken, that has a
//     pad connected), otherwise as a plain joystick;
//   - a plain joystick's axes read 0 for its first kRestPolls successful polls and after that the offset
//     from its state at the last of them (the rest position);
//   - a pad arriving at a user index that no entry serves is appended to the table, with a line
//     "add xinput pad <i>" on standard output; one that comes back at a served index is read again in its
//     entry. Entries are never removed: an unplugged device reads as a zeroed record.
//
// Threads: the poll (InputTickJob, the tick worker's job, and PollInputNow, run by the game thread right
// before each update) and the window events (HandleInputWindowEvent, main thread) share the poll mutex.
// The game thread reads the keyboard bytes, the records and the device count without it: they are
// atomics, and the count is published after its record, so every device number below the count has a
// record. A record may be read half-updated, field by field.
#include <cstdint>
#include <string>

#include "input/hardware/joystick_record.h"
#include "platform/input/input_backend.h"
#include "platform/window/window_event.h"

namespace Brel {

inline constexpr int kMaxInputDevices = 16;
inline constexpr int kRestPolls = 60;
inline constexpr int kPadButtonCount = 16;

// Takes the backend (not owned; it must outlive FinalizeInput). True at once when input is already
// initialised; false only without a backend. Enumerates the controllers and, with connectTickJob,
// connects InputTickJob to the tick signal.
bool InitializeInput(vemra::platform::InputBackend* backend, bool connectTickJob = true);
// Disconnects the tick job, forgets every device and the backend; the count drops to 0.
void FinalizeInput();
bool InputInitialized();

// One poll: ReadKeyboard, then PollInputDevices, under the poll mutex.
void InputTickJob();
// The same poll, for the frame loop: a key that reached the window before an update is seen by it.
inline void PollInputNow() { InputTickJob(); }
// Each half of the poll on its own, also under the poll mutex.
void ReadKeyboard();
void PollInputDevices();
// A window event record for the backend (keys, focus, arrival and removal of devices). Main thread.
void HandleInputWindowEvent(const vemra::platform::WindowEvent& event);

// Reads for the game thread.
std::uint8_t KeyboardStateByte(int dik);  // dik & 0xFF
inline bool IsKeyboardKeyDown(int dik) { return (KeyboardStateByte(dik) & 0x80) != 0; }
int InputDeviceCount();
// The record of a device; all zero for a number at or past the count.
JOYSTICKSTATE JoystickRecord(int device);
// What the table holds for a device (under the poll mutex): its product name and XInput user index.
std::string InputDeviceProductName(int device);
int InputDeviceUserIndex(int device);

}  // namespace Brel
