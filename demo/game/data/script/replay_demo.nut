// The demo's replay. Player 1 (InputDemo.player, the keyboard and pad 0) is recorded for 120 update
// steps while the scripted input plays; the replay is saved as replays/demo.rep with a header naming
// it, listed with EnumFile, its header read in the background, then loaded, bound to a fresh
// InputSingle and played back. Each played frame's x, y and b0-b5 are compared with what player 1
// read live at that step. Update runs after InputDemo.Update, which updates player 1.

::ReplayDemo <- {
  kFrames = 120,
  kVersion = 1,
  kFolder = "replays",
  kFile = "replays/demo.rep",

  recorder = null,
  firstStep = 0,
  live = null,  // per recorded step: [x, y, b0 ... b5] of player 1
  saved = false,
  listed = "none",
  header = "not read",
  loaded = false,
  finished = false,
  matched = false,
  firstMismatch = "",

  function Values(device) {
    return [device.x, device.y, device.b0, device.b1, device.b2, device.b3, device.b4, device.b5];
  }

  function Same(a, b) {
    foreach (i, value in a) if (b[i] != value) return false;
    return true;
  }

  function Describe(table) {
    return "name " + table.name + ", frames " + table.frames;
  }

  // After step 1 (player 1 exists from then on): the next kFrames updates of player 1 are recorded.
  function BeginRecording(step) {
    recorder = torvan.InputRecorder();
    recorder.userdata = { name = "demo", frames = kFrames };
    recorder.SetDevice(0, InputDemo.player);
    recorder.BeginRecord(0);
    firstStep = step + 1;
    live = [];
  }

  function SaveAndList() {
    recorder.ResetDevice(0);  // player 1 reads its live input again
    torvan.CreateDirectory(kFolder);
    saved = recorder.Save(kFile, kVersion);
    local found = [];
    torvan.InputRecorder.EnumFile(kFolder, ".*\\.rep", kVersion, found);
    listed = "";
    foreach (entry in found) listed += (listed == "" ? "" : "; ") + entry.filename + " (" + Describe(entry) + ")";
    torvan.InputRecorder.LoadHeaderBackground(kFile, kVersion, this, function(table) {
      header = table == null ? "none" : Describe(table);
    });
  }

  function PlayBack() {
    local replay = torvan.InputRecorder();
    loaded = replay.Load(kFile, kVersion);
    local device = torvan.InputSingle();
    device.SetDeviceAssignDefault(-2);  // no live input of its own: everything it reads is the replay
    replay.SetDevice(0, device);
    replay.BeginPlay(0);
    matched = loaded;
    foreach (i, expected in live) {
      device.Update();
      local values = Values(device);
      if (Same(expected, values)) continue;
      if (matched) firstMismatch = " (first difference at step " + (firstStep + i) + ")";
      matched = false;
    }
    finished = replay.IsFinished(0);
  }

  function Update(step) {
    if (step == 1) {
      BeginRecording(step);
      return;
    }
    if (recorder == null || live.len() == kFrames) return;
    live.append(Values(InputDemo.player));
    if (live.len() < kFrames) return;
    SaveAndList();
    PlayBack();
  }

  function Report() {
    return "replay " + kFile + ": " + (live == null ? 0 : live.len()) + " frames recorded from step " + firstStep +
           ", saved: " + saved + "\n" + "replay files listed: " + listed + "\n" +
           "replay header read in the background: " + header + "\n" + "replay loaded: " + loaded +
           ", finished after playback: " + finished + "\n" + "replay matched live input: " + matched +
           firstMismatch + "\n";
  }
};
