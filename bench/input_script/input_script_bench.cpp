// One frame of a game's input work in script (an InputGlobal, an InputMulti of two InputSingle, an
// InputCommand over 32 commands, then the reads a game makes), beside an empty script update function
// in the same run; and the command matching alone, per registered command.
#include <benchmark/benchmark.h>
#include <sqrat.h>

#include <memory>
#include <string>

#include "input/hardware/input_polling.h"
#include "input/script/input_api.h"
#include "input/script/input_command.h"
#include "input/script/input_single.h"
#include "platform/input/fake_input_backend.h"

namespace {

constexpr int kCommands = 32;
constexpr int kWindow = 20;

// Commands of a fighting game's size; cycled to 32 so every object matches 32 of window 20.
constexpr const char* kNotations[] = {"236A", "214B", "623C", "66", "44", "2X", "41236A", "63214B"};

constexpr const char* kScript = R"(
global <- torvan.InputGlobal();
keyboard <- torvan.InputSingle();
pad <- torvan.InputSingle(); pad.SetDeviceAssignDefault(0);
player <- torvan.InputMulti(); player.Append(keyboard); player.Append(pad);
command <- torvan.InputCommand(); command.SetDevice(player);
sum <- 0;
function frame() {
  global.Update();
  player.Update();
  command.Update(1);
  sum += player.x + player.y + player.b0 + player.b1 + player.b2 + player.b3 + player.b4 + player.b5;
}
function empty() {}
)";

class Machine {
 public:
  Machine() {
    fake_.AddJoystick("pad", 11, true);
    fake_.SetPad(0, {vemra::platform::kPadA, 0, 0, 20000, -9000, 0, 0});
    Brel::InitializeInput(&fake_, false);
    Brel::InputTickJob();
    if (Torvan::InputCommand::CommandCount() == 0)
      for (int i = 0; i < kCommands; ++i) Torvan::InputCommand::Register(kNotations[i % 8], kWindow);
    vm_ = sq_open(1024);
    Sqrat::Table torvan(vm_);
    Sqrat::RootTable(vm_).Bind("torvan", torvan);
    Torvan::RegisterInputAPI(torvan);
    Sqrat::Script script(vm_);
    script.CompileString(kScript, "bench");
    script.Run();
  }
  ~Machine() {
    sq_close(vm_);
    Brel::FinalizeInput();
  }

  void Run(benchmark::State& state, const char* function) {
    Sqrat::Function call(Sqrat::RootTable(vm_), function);
    for (auto _ : state) call.Execute();
  }

 private:
  vemra::platform::FakeInputBackend fake_;
  HSQUIRRELVM vm_ = nullptr;
};

void BM_ScriptFrame_Input(benchmark::State& state) {
  Machine machine;
  machine.Run(state, "frame");
}
BENCHMARK(BM_ScriptFrame_Input);

void BM_ScriptFrame_Empty(benchmark::State& state) {
  Machine machine;
  machine.Run(state, "empty");
}
BENCHMARK(BM_ScriptFrame_Empty);

// InputCommand::Update alone over a varied input stream; the time per item is per registered command.
void BM_CommandMatch(benchmark::State& state) {
  if (Torvan::InputCommand::CommandCount() == 0)
    for (int i = 0; i < kCommands; ++i) Torvan::InputCommand::Register(kNotations[i % 8], kWindow);
  auto device = std::make_shared<Torvan::InputSingle>();
  unsigned step = 0;
  device->SetStateSource([&step](Brel::INPUTDEVICESTATE* s) {
    *s = Brel::INPUTDEVICESTATE{};
    const unsigned phase = (step * 2654435761u) >> 29;  // 0-7, scrambled
    s->x = static_cast<int>(phase % 3) - 1;
    s->y = static_cast<int>(phase / 3 % 3) - 1;
    s->b[phase % 6] = (step % 5 == 0) ? 1 : 0;
  });
  Torvan::InputCommand command;
  command.SetDevice(device);
  for (auto _ : state) {
    ++step;
    device->Update();
    command.Update(static_cast<int>(step & 1));
  }
  benchmark::DoNotOptimize(command.Check(0));
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(Torvan::InputCommand::CommandCount()));
}
BENCHMARK(BM_CommandMatch);

}  // namespace

BENCHMARK_MAIN();
