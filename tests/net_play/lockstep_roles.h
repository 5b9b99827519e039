#pragma once
// The scripts of the lockstep roles: a server and clients that play input sessions. Every update each
// role updates its own pad (the keyboard, which vemra-headless's --input-seed presses) and then calls
// SyncInput until it answers false, advancing one frame of every player's device after each true
// answer. It hashes the words of every track over a session's first ROLE_FRAMES frames, in frame order,
// so nodes that advanced the same frames report the same hash.
//
// The server begins a session once ROLE_PLAYERS - 1 children have joined, and a new one with the
// children left whenever one is lost; it publishes each session as `session` (round * 256 + players) in
// its table, and the clients begin theirs when they read it.
//
// Settings (environment): ROLE_PORT, ROLE_PLAYERS (server); ROLE_SERVER_PORT (client); ROLE_FRAMES;
// ROLE_TIMES (any value: the timings below).
//
// Events: "listening", "child joined SLOT", "child lost SLOT" (server); "complete SLOT" (client);
// "begin ROUND PLAYERS" and "done ROUND FRAMES HASH NONZERO" (both), where NONZERO lists, per track, the
// frames whose word was not 0. With ROLE_TIMES, after "done" (timeGetTime, ms): "span FIRST LAST
// DELAY", the first and last frame's advance and the largest GetInputDelay of the last update;
// "presses W T ..." the own pad's new word W at each change and its time; per track k "changes K W T
// ..." each word of k a frame replayed that differs from the frame before it (the first frame against
// 0) and the time, over the first FRAMES frames.
#include <string>

#include "net_play/net_roles.h"

namespace App::testing {

inline const std::string kLockstepHelpers = kNetRoleHelpers + R"(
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

class LockstepPlay {
  node = null;
  pad = null;
  target = 0;
  round = 0;
  devices = null;
  frames = 0;
  hash = 0;
  nonzero = null;
  timing = false;
  padWord = 0;
  presses = null;
  changes = null;
  lastWords = null;
  first = 0;
  delay = 0;
  constructor(node, pad, target) {
    this.node = node;
    this.pad = pad;
    this.target = target;
    timing = getenv("ROLE_TIMES") != null;
  }
  function Begin(round, players) {
    node.BeginSyncInput(pad, players, false);
    this.round = round;
    devices = node.device;
    frames = 0;
    hash = 0;
    nonzero = array(players, 0);
    padWord = 0;
    presses = [];
    changes = [];
    for (local i = 0; i < players; i++) changes.append([]);
    lastWords = array(players, 0);
    delay = 0;
    Event("begin " + round + " " + players);
  }
  function Join(values) {
    local text = "";
    foreach (value in values) text += " " + value;
    return text;
  }
  function Report() {
    local counts = "";
    foreach (count in nonzero) counts += (counts == "" ? "" : ",") + count;
    Event("done " + round + " " + frames + " " + hash + " " + counts);
    if (!timing) return;
    Event("span " + first + " " + torvan.timeGetTime() + " " + delay);
    Event("presses" + Join(presses));
    foreach (i, times in changes) Event("changes " + i + Join(times));
  }
  function Update() {
    if (round == 0) return;
    if (timing && frames < target) {
      local word = Word(pad);
      if (word != padWord) presses.extend([word, torvan.timeGetTime()]);
      padWord = word;
      delay = 0;
      for (local k = 0; k < devices.len(); k++) {
        local rtt = node.GetInputDelay(k);
        if (rtt > delay) delay = rtt;
      }
    }
    while (node.SyncInput()) {
      foreach (i, device in devices) {
        device.Update();
        if (frames >= target) continue;
        local word = Word(device);
        hash = ((hash << 5) | (hash >>> 27)) ^ word;
        if (word != 0) nonzero[i] += 1;
        if (timing && word != lastWords[i]) changes[i].extend([word, torvan.timeGetTime()]);
        lastWords[i] = word;
      }
      if (timing && frames == 0) first = torvan.timeGetTime();
      frames += 1;
      if (frames == target) Report();
    }
  }
}
)";

inline const std::string kLockstepServerRole = kLockstepHelpers + R"(
local players = EnvInt("ROLE_PLAYERS", 2);
local server = torvan.NetworkServer();
// A slot to spare: the transport gives its last free slot only to a knocker that the other children
// have reached, which proxies between them never let happen.
if (!server.Init(EnvInt("ROLE_PORT", 0), players)) {
  Event("init failed");
  ::ExitGame();
  return;
}
local pad = torvan.InputSingle();
local play = LockstepPlay(server, pad, EnvInt("ROLE_FRAMES", 1200));
local joined = {};
server.ConnectRequest = function(index, value, request, reply) {
  joined[index] <- true;
  Event("child joined " + index);
  return true;
};
server.DisconnectChild = function(index) {
  Event("child lost " + index);
  if (index in joined) delete joined[index];
};
torvan.SetUpdateFunction(function() {
  pad.Update();
  local count = joined.len() + 1;
  local inSession = play.round == 0 ? 1 : play.devices.len();
  if ((play.round == 0 && count == players) || (play.round > 0 && count > 1 && count < inSession)) {
    play.Begin(play.round + 1, count);
    server.table_this.session = play.round * 256 + count;
  }
  play.Update();
});
Event("listening");
)";

inline const std::string kLockstepClientRole = kLockstepHelpers + R"(
local client = torvan.NetworkClient();
client.Init(0, 0);
local pad = torvan.InputSingle();
local play = LockstepPlay(client, pad, EnvInt("ROLE_FRAMES", 1200));
client.ConnectComplete = function(index, value, reply) { Event("complete " + index); };
client.DisconnectParent = function() { Event("parent lost"); };
client.Connect("127.0.0.1", EnvInt("ROLE_SERVER_PORT", 0), { game = "lockstep" });
torvan.SetUpdateFunction(function() {
  pad.Update();
  local session = client.table_parent.session;
  if (typeof session == "integer" && session / 256 != play.round) play.Begin(session / 256, session % 256);
  play.Update();
});
)";

}  // namespace App::testing
