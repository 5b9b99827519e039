// Network play: the demo opens a NetworkServer for four children on the port given in VEMRA_DEMO_NET_PORT
// (scripts/demo picks a free one), else on Port of the [net] section of demo.ini; without either it
// opens no network. scripts/demo runs a headless peer (demo/peer/) that joins through the impairment
// proxy with {game = "vemra demo"}, and a second one that joins as a spectator (StreamDemo below). Each
// side writes its own replicated table and reads the other's: the demo publishes a greeting and the
// frame every 30 frames, and echoes as `seen` the peer's `value`; the peer leaves once its last value
// came back and its lockstep session is done. The report gives the request and the reply, the values
// seen, the lockstep session, the stream and the child's leaving.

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
  player = 0,  // the playing peer's slot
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
      local game = ("game" in request) && request.game == "vemra demo";
      if (game && ("role" in request) && request.role == "spectator")
        return StreamDemo.Admit(index, demo.frame, reply);
      // The lockstep session plays with the child in slot 0: a player that finds it taken, by a
      // spectator's request being answered, is asked to come again.
      if (game && !demo.joined && index != 0) {
        reply.reason <- "busy";
        return false;
      }
      demo.request = demo.Describe(request);
      local welcome = game && !demo.joined;
      if (welcome) {
        demo.joined = true;
        demo.player = index;
        reply.welcome <- "vemra demo";
        reply.slot <- index;
      } else {
        reply.reason <- game ? "the game has its players" : "another game";
      }
      demo.reply = demo.Describe(reply);
      return welcome;
    };
    server.DisconnectChild = function(index) {
      if (index == StreamDemo.spectator) StreamDemo.left = demo.frame;
      else demo.left = "child " + index + " left at frame " + demo.frame;
    };
    // Room beside the player and the spectator: a refused request keeps its slot for a while.
    opened = server.Init(port, 4);
    if (opened) server.table_this.greeting = "hello from the demo";
  }

  function Update(frames) {
    frame = frames;
    if (!opened) return;
    if (frames % 30 == 0) server.table_this.frame = frames;
    local value = server.table_child[player].value;
    if (value != null && value != lastSeen) {
      lastSeen = value;
      seen.append(value);
      server.table_this.seen = value;
    }
    if (joined && LockstepDemo.node == null) {
      LockstepDemo.Begin(server);
      StreamDemo.Begin(server);
      server.table_this.lockstep = 2;
    }
    // Once the players are done the stream ends, and the session stops growing its tracks, so the
    // spectator can hold every word.
    if (PlayersDone()) StreamDemo.End();
    if (!StreamDemo.ended) LockstepDemo.Update();
    StreamDemo.Update();
  }

  // The lockstep session has advanced its frames and the peer has reported its own done, or left.
  function PlayersDone() {
    return LockstepDemo.Done() && (left != null || server.table_child[player].lockstep_done == true);
  }

  // Whether the game may end now, `extra` frames after its planned end: not while the lockstep session
  // runs, nor while the peer is there and has not yet reported its own done, nor while an admitted
  // spectator has not yet played the stream to its end (for at most 1200 frames). True once.
  function MayExit(extra) {
    if (exited) return false;
    local waiting = (LockstepDemo.node != null && !PlayersDone()) || StreamDemo.Watching();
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
    report += StreamDemo.Report();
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

  // `hash` with the word `device` replays folded in: the players and the spectator hash alike.
  function Fold(hash, device) {
    return ((hash << 5) | (hash >>> 27)) ^ Word(device);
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
        if (frames < kFrames) hash = Fold(hash, device);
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

// The streaming part: with the lockstep session the demo begins streaming it (BeginStreaming). The
// stream's header is the recorder's userdata: the game, its players and 200 seed values, a few
// fragments' worth. From frame 60 on it admits one spectator ({game = "vemra demo", role =
// "spectator"}; refused before, "too early"), demo/peer run with VEMRA_DEMO_ROLE=spectator, which plays
// the stream through BeginStreamingPlay and StreamingPlay and hashes what it replays as the players do.
// When the players are done the demo ends the stream (EndStreaming); the spectator then receives the
// last words and its onEnd, and publishes in its table what it played (`stream_done`, `played`,
// `ended`); the demo answers `spectator_seen`. The report gives the header's size, the spectator's join,
// the frames it played and whether onEnd came.
::StreamDemo <- {
  kJoinFrom = 60,
  kHeaderFile = "stream_header.dat",
  server = null,
  streaming = null,
  headerBytes = 0,
  spectator = null,  // its slot once admitted
  joinedAt = 0,
  refused = 0,
  ended = false,
  result = null,
  left = null,

  // The header's seed values; the spectator checks what it receives against them.
  function Seeds() {
    local seeds = [];
    local seed = 56;
    for (local i = 0; i < 200; i++) {
      seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
      seeds.append(seed);
    }
    return seeds;
  }

  function Begin(server) {
    this.server = server;
    local header = { game = "vemra demo", players = 2, seeds = Seeds() };
    server.recorder.userdata = header;
    // A table file is the header as a stream packs it: a u32 length, then the same zlib stream.
    if (torvan.SaveTable(kHeaderFile, header)) {
      local saved = file(kHeaderFile, "rb");
      headerBytes = saved.len();
      saved.close();
    }
    streaming = server.BeginStreaming();
  }

  function Admit(index, frame, reply) {
    if (spectator != null) {
      reply.reason <- "a spectator already watches";
      return false;
    }
    if (frame < kJoinFrom || streaming != true) {
      refused += 1;
      reply.reason <- "too early";
      return false;
    }
    spectator = index;
    joinedAt = frame;
    reply.welcome <- "vemra demo stream";
    return true;
  }

  function End() {
    if (ended || streaming != true) return;
    server.EndStreaming();
    ended = true;
  }

  function Update() {
    if (spectator == null || result != null) return;
    local watcher = server.table_child[spectator];
    if (watcher.stream_done != true) return;
    result = { played = watcher.played, ended = watcher.ended };
    server.table_this.spectator_seen = true;
  }

  // A spectator is admitted and has not yet reported the stream's end (nor left).
  function Watching() { return spectator != null && result == null && left == null; }

  function Report() {
    if (streaming == null) return "net demo: stream: not begun\n";
    local report = "net demo: stream: BeginStreaming " + streaming + ", header " + headerBytes + " bytes ("
        + ((headerBytes + 511) / 512) + " fragments of at most 512)\n";
    if (spectator == null) return report + "net demo: spectator: none joined (" + refused + " refused)\n";
    report += "net demo: spectator: joined at frame " + joinedAt + " after " + refused + " refused; ";
    if (result == null)
      return report + "no end reported" + (left == null ? "" : ", left at frame " + left) + "\n";
    return report + result.played + " frames played, onEnd " + result.ended + "\n";
  }
};
