// The game program. vemra and vemra_log are built from this same source: Linux has no application
// manifest asking for elevated rights, which is the only thing that set them apart.
#include <string>

#include "engine_steps.h"
#include "host/frame/app.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) commandLine += ' ';
    commandLine += argv[i];
  }
  App::EngineSteps steps(std::move(commandLine));
  return App::WinMain(steps);
}
