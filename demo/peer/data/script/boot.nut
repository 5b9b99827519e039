// The demo's network peer, which scripts/demo runs in vemra-headless: it joins the demo's NetworkServer
// on 127.0.0.1 at the port in VEMRA_DEMO_PEER_PORT (the impairment proxy's) with {game = "vemra demo"},
// publishes `value` 1 and, once it has read the demo's greeting, 2; when the demo's `seen` echoes 2 and
// a frame value has come, its script messages (messages.nut) are done and its lockstep session with the
// demo has advanced its frames (LockstepDemo, from the demo's net_demo.nut, which the build packs here
// too), it writes peer_report.txt and leaves. It gives up after 90 s. With VEMRA_DEMO_ROLE=spectator it
// is the demo's spectator instead (stream_watcher.nut).

torvan.CompileFile("data/script/net_demo.nut", getroottable());
if (getenv("VEMRA_DEMO_ROLE") == "spectator") {
  torvan.CompileFile("data/script/stream_watcher.nut", getroottable());
  return;
}
local reportName = "peer_report.txt";
local giveUpFrames = 5400;

local function Describe(table) {
  if (typeof table != "table") return "none";
  local keys = [];
  foreach (key, value in table) keys.append(key);
  keys.sort();
  local text = "";
  foreach (key in keys) text += (text == "" ? "" : ", ") + key + " = " + table[key];
  return "{" + text + "}";
}

local peer = {
  client = torvan.NetworkClient(),
  joined = null,
  greeting = null,
  frames = [],
  echoes = [],
  frame = 0,
  retryAt = -1,
  done = false
};

local function Finish(outcome) {
  if (peer.done) return;
  peer.done = true;
  local report = "peer: " + (peer.joined == null ? "did not join" : peer.joined) + "\n";
  report += "peer: the demo's greeting: " + (peer.greeting == null ? "none" : peer.greeting) + "\n";
  local frames = "";
  foreach (frame in peer.frames) frames += " " + frame;
  report += "peer: the demo's frame values seen:" + (frames == "" ? " none" : frames) + "\n";
  local echoes = "";
  foreach (echo in peer.echoes) echoes += " " + echo;
  report += "peer: its own values echoed:" + (echoes == "" ? " none" : echoes) + "\n";
  report += PeerMessages.Report();
  report += LockstepDemo.Report("peer");
  report += "peer: " + outcome + " after " + peer.frame + " frames\n";
  local out = file(reportName, "wb");
  foreach (character in report) out.writen(character, 'b');
  out.close();
  ::ExitGame();
}

torvan.CompileFile("data/script/messages.nut", getroottable());

local port = getenv("VEMRA_DEMO_PEER_PORT");
peer.client.Init(0, 0);
peer.client.ConnectComplete = function(index, value, reply) {
  peer.joined = "joined as child " + index + ", reply " + Describe(reply);
  peer.client.table_this.value = 1;
  PeerMessages.Start(peer.client);
};
local function Connect() {
  if (port == null || !peer.client.Connect("127.0.0.1", port.tointeger(), { game = "vemra demo" }))
    Finish("had no port to join");
}
peer.client.ConnectReject = function(value, reply) {
  // "busy": the demo's player slot was held by a spectator's request; it is free again at once.
  if (typeof reply == "table" && ("reason" in reply) && reply.reason == "busy") {
    peer.retryAt = peer.frame + 10;
    return;
  }
  // No answer yet: the demo may still be starting (slowly, on a busy machine); knock again.
  if (value == 1 && peer.frame + 60 < giveUpFrames) {
    peer.retryAt = peer.frame + 60;
    return;
  }
  peer.joined = "rejected (" + value + "), reply " + Describe(reply);
  Finish(value == 1 ? "found no server" : "was refused");
};
peer.client.DisconnectParent = function() { Finish("lost the demo"); };
Connect();

torvan.SetUpdateFunction(function() {
  peer.frame += 1;
  if (peer.frame == peer.retryAt) Connect();
  local parent = peer.client.table_parent;
  if (peer.greeting == null && parent.greeting != null) {
    peer.greeting = parent.greeting;
    peer.client.table_this.value = 2;
  }
  local frame = parent.frame;
  if (frame != null && (peer.frames.len() == 0 || peer.frames.top() != frame)) peer.frames.append(frame);
  local echo = parent.seen;
  if (echo != null && (peer.echoes.len() == 0 || peer.echoes.top() != echo)) peer.echoes.append(echo);
  PeerMessages.Update(peer.frame);
  if (parent.lockstep == 2 && LockstepDemo.node == null) LockstepDemo.Begin(peer.client);
  LockstepDemo.Update();
  if (LockstepDemo.Done()) peer.client.table_this.lockstep_done = true;
  if (echo == 2 && peer.frames.len() > 0 && PeerMessages.Done() && LockstepDemo.Done()) Finish("left");
  else if (peer.frame >= giveUpFrames) Finish("gave up");
});
