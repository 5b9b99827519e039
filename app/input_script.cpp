#include "input_script.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/input/dik_codes.h"
#include "platform/services/debug_output.h"

namespace App {

void ReportInputScript(const std::string& what) {
  vemra::platform::WriteDebugOutput("vemra: input script: " + what + "\n");
}

InputScriptLines ReadInputScriptFromEnvironment() {
  InputScriptLines lines;
  const char* path = std::getenv("VEMRA_INPUT_SCRIPT");
  if (path == nullptr || *path == '\0') return lines;
  std::ifstream in(path);
  if (!in) {
    ReportInputScript(std::string("cannot read ") + path);
    return lines;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int step = 0;
    std::string action;
    if (!(words >> step) || step < 0 || !std::getline(words >> std::ws, action) || action.empty()) {
      ReportInputScript("line " + std::to_string(number) + " has no step and action: " + line);
      continue;
    }
    lines.emplace(step, action);
  }
  return lines;
}

std::optional<KeyAction> ParseKeyAction(const std::string& action) {
  std::istringstream words(action);
  std::string kind, state;
  int dik = -1;
  if (!(words >> kind >> dik >> state) || kind != "key" || (state != "down" && state != "up")) return {};
  if (dik <= 0 || dik >= 256 || vemra::platform::ScancodeFromDik(static_cast<std::uint8_t>(dik)) == 0)
    return {};
  return KeyAction{dik, state == "down"};
}

}  // namespace App
