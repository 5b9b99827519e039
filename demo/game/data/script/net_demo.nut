// Network play: the demo opens a NetworkServer for one child on the port given in VEMRA_DEMO_NET_PORT
// (scripts/demo picks a free one), else on Port of the [net] section of demo.ini; without either it
// opens no network. scripts/demo runs a headless peer (demo/peer/) that joins through the impairment
// proxy with {game = "vemra demo"}. Each side writes its own replicated table and reads the other's:
// the demo publishes a greeting and the frame every 30 frames, and echoes as `seen` the peer's `value`;
// the peer leaves once its last value came back and its lockstep session is done. The report gives the
// request and the reply, the values seen, the lockstep session and the child's leaving.

::NetDemo <- {
  port = 0,
  server = null,
  opened = false,
  request = null,
  reply = null,
  seen = [],
  lastSeen = null,
  left = null,
  frame = 0,
  joined = false,
  exited = false,

  function Port() {
    local fromEnvironment = getenv("VEMRA_DEMO_NET_PORT");
    if (fromEnvironment == null) return torvan.GetPrivateProfileInt("net", "Port", 0, "demo.ini");
    try {
      return fromEnvironment.tointeger();
    } catch (error) {
      return 0;
    }
  }

  function Describe(table) {
    if (typeof table != "table") return "none";
    local keys = [];
    foreach (key, value in table) keys.append(key);
    keys.sort();
    local text = "";
    foreach (key in keys) text += (text == "" ? "" : ", ") + key + " = " + table[key];
    return "{" + text + "}";
  }

  function Start() {
    port = Port();
    if (port <= 0 || port > 65535) return;
    server = torvan.NetworkServer();
    local demo = this;
    server.ConnectRequest = function(index, value, request, reply) {
      demo.request = demo.Describe(request);
      local welcome = ("game" in request) && request.game == "vemra demo";
      if (welcome) {
        demo.joined = true;
        reply.welcome <- "vemra demo";
        reply.slot <- index;
      } else {
        reply.reason <- "another game";
      }
      demo.reply = demo.Describe(reply);
      return welcome;
    };
    server.DisconnectChild = function(index) {
      demo.left = "child " + index + " left at frame " + demo.frame;
    };
    opened = server.Init(port, 1);
    if (opened) server.table_this.greeting = "hello from the demo";
  }

  function Update(frames) {
    frame = frames;
    if (!opened) return;
    if (frames % 30 == 0) server.table_this.frame = frames;
    local value = server.table_child[0].value;
    if (value != null && value != lastSeen) {
      lastSeen = value;
      seen.append(value);
      server.table_this.seen = value;
    }
    if (joined && LockstepDemo.node == null) {
      LockstepDemo.Begin(server);
      server.table_this.lockstep = 2;
    }
    LockstepDemo.Update();
  }

  // Whether the game may end now, `extra` frames after its planned end: not while the lockstep session
  // runs, nor while the peer is there and has not yet reported its own done (for at most 1200 frames).
  // True once.
  function MayExit(extra) {
    if (exited) return false;
    local waiting = LockstepDemo.Running() ||
        (LockstepDemo.Done() && left == null && server.table_child[0].lockstep_done != true);
    exited = !waiting || extra >= 1200;
    return exited;
  }

  function Report() {
    if (server == null) return "net demo: no port (VEMRA_DEMO_NET_PORT or [net] Port of demo.ini), no network opened\n";
    local report = "net demo: server on port " + port + ", opened: " + opened + "\n";
    report += "net demo: request " + (request == null ? "none" : request) + ", reply "
        + (reply == null ? "none" : reply) + "\n";
    local values = "";
    foreach (value in seen) values += " " + value;
    report += "net demo: the peer's values seen:" + (values == "" ? " none" : values) + "\n";
    report += LockstepDemo.Report("net demo");
    report += "net demo: " + (left == null ? "the child did not leave" : left) + "\n";
    return report;
  }
};

// The lockstep part: once the peer has joined, the demo begins a two-player input session and says so
// in its table (`lockstep` = 2); the peer begins its own on reading it. The demo plays player 0 on the
// keyboard, which the scripted input presses; the peer plays player 1 on vemra-headless's --input-seed.
// For the session's first 300 frames each side hashes the words of both tracks, frame by frame; the
// peer then says `lockstep_done`, and the demo keeps stepping until it reads that, so the peer gets its
// last frames. demo/peer packs this file too; scripts/demo compares the two hashes.
::LockstepDemo <- {
  kFrames = 300,
  node = null,
  pad = null,
  devices = null,
  frames = 0,
  waited = 0,
  delay = 0,
  hash = 0,

  function Word(device) {
    local word = 0;
    if (device.x < 0) word = word | 1;
    else if (device.x > 0) word = word | 2;
    if (device.y < 0) word = word | 4;
    else if (device.y > 0) word = word | 8;
    for (local k = 0; k < 12; k++)
      if (device["b" + k] > 0) word = word | (16 << k);
    return word;
  }

  function Begin(node) {
    this.node = node;
    pad = torvan.InputSingle();
    node.BeginSyncInput(pad, 2, false);
    devices = node.device;
  }

  function Running() { return node != null && frames < kFrames; }
  function Done() { return node != null && frames >= kFrames; }

  // Once per update: the frames the session lets this update advance.
  function Update() {
    if (node == null) return;
    pad.Update();
    local advanced = false;
    while (node.SyncInput()) {
      advanced = true;
      foreach (device in devices) {
        device.Update();
        if (frames < kFrames) hash = ((hash << 5) | (hash >>> 27)) ^ Word(device);
      }
      if (frames < kFrames) frames += 1;
    }
    if (frames < kFrames) {
      if (!advanced) waited += 1;
      delay = node.GetInputDelay(node instanceof torvan.NetworkServer ? 1 : 0);
    }
  }

  function Report(who) {
    if (node == null) return who + ": lockstep: no session\n";
    return who + ": lockstep: " + frames + " frames advanced, " + waited + " updates waited, input delay "
        + delay + " ms, hash " + format("%08x", hash) + "\n";
  }
};
