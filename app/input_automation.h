#pragma once
// Scripted input for unattended runs: with VEMRA_INPUT_SCRIPT=<file> in the environment, each line of
// the file is done at the start of its update step, through SDL's event queue and SDL's virtual
// joysticks, so it travels the same way as real input. The frame loop waits for the main thread to
// take what a step queued before it polls, so that step already sees it. Step 0 is done at start-up,
// before the input module counts its devices, so devices attached then are present from the start.
//   <step> key <DIK code> down|up
//   <step> text <UTF-8 text>
//   <step> pad [<n>] attach | detach                 a virtual game controller, numbered from 0
//   <step> pad [<n>] button <0-14> down|up           SDL's controller buttons: 0 A, 1 B, 2 X, 3 Y, 4 Back,
//                                                    5 Guide, 6 Start, 7/8 stick presses, 9/10 shoulders,
//                                                    11-14 d-pad up, down, left, right
//   <step> pad [<n>] axis <0-5> <-32768..32767>      0/1 left stick x/y, 2/3 right stick x/y, 4/5 triggers
//   <step> joy [<n>] attach | detach                 a plain joystick (no controller mapping): 6 axes,
//                                                    16 buttons, 1 hat
//   <step> joy [<n>] button <0-15> down|up
//   <step> joy [<n>] axis <0-5> <-32768..32767>
//   <step> joy [<n>] hat 0 centered|up|down|left|right|leftup|rightup|leftdown|rightdown
// Device numbers default to 0. Blank lines and lines starting with '#' are skipped; a line that does not
// parse is reported on the debug output and skipped.
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "input_script.h"

struct _SDL_Joystick;

namespace App {

class InputAutomation {
 public:
  // Does the lines of the file named by VEMRA_INPUT_SCRIPT, read at the first call below; without one
  // the automation does nothing.
  InputAutomation();
  ~InputAutomation();
  InputAutomation(const InputAutomation&) = delete;
  InputAutomation& operator=(const InputAutomation&) = delete;

  // Does the lines of step 0 at start-up, before the input backend starts; SDL's joystick subsystem is
  // started for them and held until the automation ends.
  void AttachStartDevices();
  // Does the lines of this update step (game thread); true when it had any.
  bool AtUpdateStep(int step);
  bool Active() const { return !Lines().empty(); }

 private:
  enum class DeviceKind { Pad, Joystick };
  struct DeviceKey {
    DeviceKind kind;
    int number;
    auto operator<=>(const DeviceKey&) const = default;
  };

  void Run(const std::string& action);
  // A device line after its kind word; false when it does not parse.
  bool RunDevice(DeviceKind kind, std::istringstream& words, const std::string& action);
  void Attach(const DeviceKey& key);
  void Detach(const DeviceKey& key);

  // Read on first use: the headless runner keeps the program's steps but feeds input its own way, and
  // must not read (and report on) the script twice.
  const InputScriptLines& Lines() const;

  mutable std::optional<InputScriptLines> lines_;
  std::map<DeviceKey, _SDL_Joystick*> devices_;
  bool joysticksStarted_ = false;
};

}  // namespace App
