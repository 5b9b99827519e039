// The demo's spectator: demo/peer run with VEMRA_DEMO_ROLE=spectator. It joins the demo's NetworkServer
// (through the same impairment proxy as the peer) with {game = "vemra demo", role = "spectator"}, asking
// again every 20 frames while the demo answers "too early" (before its frame 60), then plays the stream
// of the lockstep session: BeginStreamingPlay, and StreamingPlay in a loop each update, one replayed
// frame per true answer. It hashes the words its devices replay over the session's first frames as the
// players do (LockstepDemo.Fold), checks the header against the values the demo put there, and once
// onEnd has come publishes `stream_done`, `played` and `ended` in its table and writes
// spectator_report.txt; it leaves when the demo answers `spectator_seen`, loses it, or after 100 s.

local reportName = "spectator_report.txt";
local giveUpFrames = 6000;
local retryFrames = 20;

local spectator = {
  client = torvan.NetworkClient(),
  port = getenv("VEMRA_DEMO_PEER_PORT"),
  joined = null,
  refused = 0,
  retryAt = -1,
  header = "none",
  startedAt = null,
  played = 0,
  replayed = 0,
  hash = 0,
  ended = null,
  frame = 0,
  reported = false
};

local function WriteReport(outcome) {
  if (spectator.reported) return;
  spectator.reported = true;
  local s = spectator;
  local report = "spectator: " + (s.joined == null ? "did not join" : s.joined) + " after " + s.refused
      + " refused\n";
  report += "spectator: header " + s.header + "\n";
  report += "spectator: stream: " + (s.startedAt == null ? "never started" : "started at frame " + s.startedAt)
      + ", " + s.played + " frames played, onEnd " + (s.ended == null ? "not called" : "after " + s.ended + " frames")
      + "\n";
  report += "spectator: replay: " + s.replayed + " frames, hash " + format("%08x", s.hash) + "\n";
  report += "spectator: " + outcome + " after " + s.frame + " frames\n";
  local out = file(reportName, "wb");
  foreach (character in report) out.writen(character, 'b');
  out.close();
}

local function Leave(outcome) {
  WriteReport(outcome);
  ::ExitGame();
}

// The header as the demo sent it: its game, its players and the seed values StreamDemo made.
local function CheckHeader(header) {
  if (typeof header != "table" || !("seeds" in header) || typeof header.seeds != "array") return "missing";
  local expected = StreamDemo.Seeds();
  local same = header.seeds.len() == expected.len();
  for (local i = 0; same && i < expected.len(); i++) same = header.seeds[i] == expected[i];
  return "{game = " + header.game + ", players = " + header.players + "}, " + header.seeds.len() + " seeds "
      + (same ? "as sent" : "differing");
}

local function Connect() {
  if (spectator.port == null ||
      !spectator.client.Connect("127.0.0.1", spectator.port.tointeger(), { game = "vemra demo", role = "spectator" }))
    Leave("had no port to join");
}

local client = spectator.client;
client.Init(0, 0);
client.ConnectComplete = function(index, value, reply) {
  spectator.joined = "joined as child " + index + " at its frame " + spectator.frame;
  client.BeginStreamingPlay(function() {
    spectator.startedAt = spectator.frame;
    spectator.header = CheckHeader(client.recorder.userdata);
  }, function() {
    spectator.ended = spectator.played;
    client.table_this.played = spectator.played;
    client.table_this.ended = true;
    client.table_this.stream_done = true;
    WriteReport("saw the stream end");
  });
};
client.ConnectReject = function(value, reply) {
  if (typeof reply == "table" && ("reason" in reply) && reply.reason == "too early") {
    spectator.refused += 1;
    spectator.retryAt = spectator.frame + retryFrames;
  } else {
    Leave(value == 1 ? "found no server" : "was refused");
  }
};
client.DisconnectParent = function() { Leave("lost the demo"); };
Connect();

torvan.SetUpdateFunction(function() {
  spectator.frame += 1;
  if (spectator.frame == spectator.retryAt) Connect();
  while (client.StreamingPlay()) {
    foreach (device in client.device) {
      device.Update();
      if (spectator.replayed < LockstepDemo.kFrames) spectator.hash = LockstepDemo.Fold(spectator.hash, device);
    }
    if (spectator.replayed < LockstepDemo.kFrames) spectator.replayed += 1;
    spectator.played += 1;
  }
  if (spectator.ended != null && client.table_parent.spectator_seen == true) Leave("left");
  else if (spectator.frame >= giveUpFrames) Leave("gave up");
});
