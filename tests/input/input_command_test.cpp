// Motion commands: the matching rules over scripted frames, and the script class over the keyboard.
#include "input/script/input_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/script/input_single.h"
#include "input_script_fixture.h"

namespace {

using Torvan::InputCommand;

// A device whose state is set frame by frame. A frame is written "<numpad direction><buttons pressed>",
// e.g. "3" down-right, "6A" right with a press of b0, "A" a press alone, "5*10" ten neutral frames.
class FrameDevice {
 public:
  FrameDevice() {
    device_->SetStateSource([this](Brel::INPUTDEVICESTATE* state) { *state = next_; });
  }
  std::shared_ptr<Torvan::InputSingle> Device() const { return device_; }

  // Feeds `frames` to `command`, updating the device before each frame.
  void Feed(InputCommand& command, const std::string& frames, int facing) {
    std::istringstream in(frames);
    for (std::string token; in >> token;) {
      int repeat = 1;
      if (const auto star = token.find('*'); star != std::string::npos) {
        repeat = std::stoi(token.substr(star + 1));
        token.resize(star);
      }
      for (int i = 0; i < repeat; ++i) {
        Set(token);
        device_->Update();
        command.Update(facing);
      }
    }
  }

 private:
  void Set(std::string token) {
    if (token[0] < '1' || token[0] > '9') token.insert(0, "5");
    next_ = Brel::INPUTDEVICESTATE{};
    const int digit = token[0] - '0';
    next_.x = (digit % 3 == 1) ? -1 : (digit % 3 == 0) ? 1 : 0;
    next_.y = digit >= 7 ? -1 : digit <= 3 ? 1 : 0;
    for (char c : token.substr(1)) next_.b[c - 'A'] = 1;
  }

  std::shared_ptr<Torvan::InputSingle> device_ = std::make_shared<Torvan::InputSingle>();
  Brel::INPUTDEVICESTATE next_{};
};

constexpr int kRight = 1, kLeft = 0;

TEST(InputCommandMatch, Table) {
  struct Case {
    const char* command;
    int window;
    int facing;
    const char* frames;
    int expected;
  } cases[] = {
      {"236A", 20, kRight, "2 3 6 A", 1},
      {"236A", 20, kRight, "2 3 6A", 1},             // the button on the frame of the final direction
      {"236A", 20, kRight, "5 2 2 3 9 6 6 5 A", 1},  // lingering and passing through 9
      {"236A", 20, kLeft, "2 3 6 A", 0},
      {"236A", 20, kLeft, "2 1 4 A", 1},
      {"236A", 20, kRight, "2 B 3 6 A", 0},    // a press between the elements restarts
      {"236A", 20, kRight, "2 B 2 3 6 A", 1},  // ... and the motion can start again after it
      {"236A", 20, kRight, "2 3 6 B", 0},
      {"236A", 20, kRight, "2 3 6 AB", 0},      // a named button must be pressed alone
      {"236A", 20, kRight, "2 3 6 A 5*16", 1},  // the 2 is the oldest of 20 frames
      {"236A", 20, kRight, "2 3 6 A 5*17", 0},  // the 2 has left the window
      {"66", 20, kRight, "6 5 6", 1},
      {"66", 20, kRight, "6 6", 1},
      {"66", 20, kRight, "6 5", 0},
      {"66", 20, kLeft, "4 5 4", 1},
      {"66", 0, kRight, "6 6", 0},  // window 0 never matches
      {"2X", 20, kRight, "2C", 3},
      {"2X", 20, kRight, "2 5F", 6},
      {"2X", 20, kRight, "2DC", 3},  // the first of the buttons pressed
      {"2X", 20, kRight, "8A", 0},
      {"0A", 20, kRight, "3 A", 1},
      {"0A", 20, kRight, "6 A", 0},
      {"R", 5, kLeft, "6", 1},
      {"L", 5, kRight, "4", 1},
      {"123456789", 120, kRight, "1 2 3 4 5 6 7 8", 1},  // 8 elements kept
      {"1?2 x3", 20, kRight, "1 2 3", 1},                // characters outside the notation dropped
      {"", 20, kRight, "5 A", 0},
      {"66", 200, kRight, "6 5*110 6", 1},  // above 120 counts as 120
      {"66", 200, kRight, "6 5*119 6", 0},
      {"66", 256 + 3, kRight, "6 5 6", 1},  // the low 8 bits
      {"66", 256 + 2, kRight, "6 5 6", 0},
  };
  for (const Case& c : cases) {
    const int index = InputCommand::Register(c.command, c.window);
    FrameDevice frames;
    InputCommand command;
    command.SetDevice(frames.Device());
    frames.Feed(command, c.frames, c.facing);
    EXPECT_EQ(command.Check(index), c.expected)
        << c.command << " window " << c.window << " facing " << c.facing << ": " << c.frames;
  }
}

TEST(InputCommandMatch, ClearTimersAndLateCommands) {
  InputCommand command;  // made before its commands exist
  const int qcf = InputCommand::Register("236A", 20);
  FrameDevice frames;
  command.SetDevice(frames.Device());
  frames.Feed(command, "2 3 6A", kRight);
  EXPECT_EQ(command.Check(qcf), 1);
  EXPECT_EQ(command.timers[0], 2);
  frames.Feed(command, "5", kRight);
  EXPECT_EQ(command.timers[0], 1);
  const int dash = InputCommand::Register("66", 20);
  frames.Feed(command, "6", kRight);
  EXPECT_EQ(command.timers[0], 0);
  EXPECT_EQ(command.Check(qcf), 1);
  EXPECT_EQ(command.Check(dash), 1);  // a late command is matched over the history already there
  EXPECT_EQ(command.Check(static_cast<int>(InputCommand::CommandCount())), 0);

  command.Clear();
  frames.Feed(command, "6", kRight);
  EXPECT_EQ(command.Check(qcf), 0);
  EXPECT_EQ(command.Check(dash), 0);  // the first 6 was cleared
  frames.Feed(command, "2 3 6 A", kRight);
  EXPECT_EQ(command.Check(qcf), 1);

  // Without a device an update changes nothing.
  InputCommand idle;
  frames.Feed(idle, "A", kRight);
  EXPECT_EQ(idle.timers[0], 0);
  EXPECT_EQ(idle.Check(qcf), 0);
}

class InputCommandScriptTest : public vemra::test::InputScriptTest {
 protected:
  void Frame(std::initializer_list<int> scancodesDown) {
    for (int scancode : {SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z}) Key(scancode, false);
    for (int scancode : scancodesDown) Key(scancode, true);
    Poll();
    ASSERT_EQ(vm.Run("p.Update(); c.Update(1); q.Update(1)"), "");
  }
};

TEST_F(InputCommandScriptTest, KeyboardQuarterCircle) {
  Start();
  ASSERT_EQ(vm.Run("qcf <- torvan.InputCommand.Register(\"236A\", 20);"
                   "any <- torvan.InputCommand().Register(\"6X\", 20);"
                   "class Pad extends torvan.InputSingle {}"
                   "p <- Pad(); c <- torvan.InputCommand(); c.SetDevice(p);"
                   "q <- torvan.InputCommand(); q.SetDevice(torvan.InputState()); q.SetDevice(3);"),
            "");
  Frame({SDL_SCANCODE_DOWN});
  Frame({SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT});
  Frame({SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z});
  EXPECT_EQ(vm.Eval<int>("c.Check(qcf)"), 1);
  EXPECT_EQ(vm.Eval<int>("c.Check(any)"), 1);
  EXPECT_EQ(vm.Eval<int>("c.b0"), 2);
  EXPECT_EQ(vm.Eval<int>("q.Check(qcf)"), 0);  // refused devices: it has none
  EXPECT_EQ(vm.Eval<int>("any - qcf"), 1);
}

}  // namespace
