// The demo's input view. The caption shows the keys held, the pad count, a menu cursor moved by an
// InputGlobal (arrows, stick or d-pad), the pause state (Escape or the pad's Start, one InputState key
// with two sources) and the last motion command player 1 entered; player 1 is an InputMulti of the
// keyboard and pad 0. The report lists the step each scripted key and pad button was first seen and
// the steps at which each command matched.

::InputDemo <- {
  keysSeen = {},     // DIK code -> first step
  buttonsSeen = {},  // button code -> first step
  caption = "",

  kMenuItems = 5,
  kPauseKey = 0,
  kEscape = 1,         // DIK code
  kPadStart = 4,       // the pad's Start as a controller input code
  kDpad = [524, 527, 526, 525],  // hat up, left, down, right: the pad's d-pad as directions

  padCount = -1,
  menu = null,         // InputGlobal, remade when the pads change: it knows the pads present when made
  cursor = 0,
  stickHeld = false,
  keyboard = null,
  pad = null,
  player = null,
  pause = null,
  paused = false,
  pauseSteps = null,   // steps at which the pause key turned the pause on or off
  command = null,
  commands = null,     // [notation, index, steps matched]
  lastCommand = "none",

  function Start() {
    keyboard = torvan.InputSingle();
    pad = torvan.InputSingle();
    player = torvan.InputMulti();
    player.Append(keyboard);
    player.Append(pad);
    pause = torvan.InputState();
    command = torvan.InputCommand();
    command.SetDevice(player);
    pauseSteps = [];
    commands = [];
    foreach (notation in ["236A", "66"])
      commands.append([notation, torvan.InputCommand.Register(notation, 20), []]);
  }

  // Pads are known to an object only once assigned: redo the pad parts when the count changes.
  function AssignPads() {
    padCount = torvan.GetPadNum();
    menu = torvan.InputGlobal();
    local mapping = torvan.DeviceMapping();
    mapping.device = 0;
    mapping.up = kDpad[0];
    mapping.left = kDpad[1];
    mapping.down = kDpad[2];
    mapping.right = kDpad[3];
    mapping.analog_x = 256;
    mapping.analog_y = 257;
    for (local k = 0; k < 12; k += 1) mapping["b" + k] = k;
    menu.SetDeviceAssign(mapping);
    pad.SetDeviceAssign(mapping);  // no device while pad 0 is missing
    pause.ClearAssign();
    pause.SetAssign(kPauseKey, -1, kEscape);
    pause.SetAssign(kPauseKey, 0, kPadStart);  // ignored without pad 0
  }

  function MoveCursor() {
    menu.Update();
    local step = 0;
    if (menu.y == -1) step = -1;
    else if (menu.y == 1) step = 1;
    // The stick moves the cursor once per push past half way.
    local stick = menu.ay < -0.5 ? -1 : (menu.ay > 0.5 ? 1 : 0);
    if (stick != 0 && !stickHeld) step = stick;
    stickHeld = stick != 0;
    cursor = (cursor + step + kMenuItems) % kMenuItems;
  }

  // A matched command is used up: the history is cleared, so each motion counts once.
  function ReadPlayer(step) {
    player.Update();
    command.Update(1);
    foreach (entry in commands) {
      if (command.Check(entry[1]) == 0) continue;
      lastCommand = entry[0];
      entry[2].append(step);
      command.Clear();
      break;
    }
  }

  function Update(step) {
    if (player == null) Start();
    if (torvan.GetPadNum() != padCount) AssignPads();
    MoveCursor();
    pause.Update();
    if (pause.Get(kPauseKey) == 1) {
      paused = !paused;
      pauseSteps.append(step);
    }
    ReadPlayer(step);

    local held = "";
    for (local key = 0; key < 256; key += 1) {
      if (!torvan.IsKeyDown(key)) continue;
      held += " " + key;
      if (!(key in keysSeen)) keysSeen[key] <- step;
    }
    local button = torvan.GetPadButtonState();
    if (button >= 0 && !(button in buttonsSeen)) buttonsSeen[button] <- step;
    local text = "vemra demo - keys:" + (held == "" ? " none" : held) + " - pads: " + torvan.GetPadNum() +
                 " - cursor: " + cursor + " - " + (paused ? "paused" : "running") + " - command: " + lastCommand;
    if (text != caption) {
      caption = text;
      SetWindowText(text);
    }
  }

  function Lines(label, seen) {
    local codes = [];
    foreach (code, step in seen) codes.append(code);
    codes.sort();
    local text = "";
    foreach (code in codes) text += label + " " + code + " first seen at step " + seen[code] + "\n";
    return text;
  }

  function StepList(steps) {
    local text = "";
    foreach (step in steps) text += " " + step;
    return text == "" ? " none" : text;
  }

  function CommandLines() {
    local text = "";
    foreach (entry in commands) text += "command " + entry[0] + " matched at steps:" + StepList(entry[2]) + "\n";
    return text;
  }

  function Report() {
    return "pads: " + torvan.GetPadNum() + "\n" + Lines("key", keysSeen) + Lines("pad button", buttonsSeen) +
           "menu cursor: " + cursor + ", " + (paused ? "paused" : "running") + "\n" + CommandLines() +
           "pause toggled at steps:" + StepList(pauseSteps) + "\n";
  }
};
