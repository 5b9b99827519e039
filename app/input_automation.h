#pragma once
// Scripted input for unattended runs: with VEMRA_INPUT_SCRIPT=<file> in the environment, each line of
// the file is done at the start of its update step, through SDL's event queue and one virtual pad, so
// it travels the same way as real input. The frame loop waits for the main thread to take what a step
// queued before it polls, so that step already sees it:
//   <step> key <DIK code> down|up
//   <step> pad attach | detach
//   <step> pad button <0-14> down|up      (SDL's controller button numbers: 0 A, 1 B, 2 X, 3 Y ...)
//   <step> text <UTF-8 text>
// Blank lines and lines starting with '#' are skipped; a line that does not parse is reported on the
// debug output and skipped.
#include <map>
#include <string>
#include <vector>

struct _SDL_Joystick;

namespace App {

class InputAutomation {
 public:
  // Reads the file named by VEMRA_INPUT_SCRIPT; without one the automation does nothing.
  InputAutomation();
  ~InputAutomation();
  InputAutomation(const InputAutomation&) = delete;
  InputAutomation& operator=(const InputAutomation&) = delete;

  // Does the lines of this update step (game thread); true when it had any.
  bool AtUpdateStep(int step);
  bool Active() const { return !lines_.empty(); }

 private:
  void Run(const std::string& action);

  std::multimap<int, std::string> lines_;
  _SDL_Joystick* pad_ = nullptr;
};

}  // namespace App
