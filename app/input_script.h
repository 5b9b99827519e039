#pragma once
// The lines of an input script (VEMRA_INPUT_SCRIPT=<file>): one action a line, "<step> <action>", done at
// the start of that update step. The format is described in input_automation.h; the game program does
// every kind of line, the headless runner the key lines.
#include <map>
#include <optional>
#include <string>

namespace App {

// Step -> action, in file order within a step.
using InputScriptLines = std::multimap<int, std::string>;

// The lines of the file VEMRA_INPUT_SCRIPT names; none without one. An unreadable file and lines with
// no step and action are reported on the debug output.
InputScriptLines ReadInputScriptFromEnvironment();

// One line the script cannot do, on the debug output.
void ReportInputScript(const std::string& what);

struct KeyAction {
  int dik = 0;  // 1-255, one that has a key
  bool down = false;
};

// "key <DIK code> down|up"; nothing for any other action.
std::optional<KeyAction> ParseKeyAction(const std::string& action);

}  // namespace App
