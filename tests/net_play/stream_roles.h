#pragma once
// The scripts of the streaming roles. Two players play in lockstep (the server is player 0, a client
// player 1) from pads that press what their update count makes them press, and the server streams the
// session; spectators play the stream. Every role hashes the words its devices replay, frame by frame
// over both tracks, and reports the hash at STREAM_HASH_AT frames.
//
// Settings (environment): ROLE_PORT (server; also a spectator, which takes children of its own),
// ROLE_SERVER_PORT (player and spectator), STREAM_HASH_AT, STREAM_END_AT (the server ends the stream
// after that many frames).
//
// Events: "listening", "request ROLE", "streaming true|false", "ended" (server); "start TRACKS GAME" and
// "end FRAMES" (spectator); "hash FRAMES HASH" (every role).
#include <string>

namespace App::testing {

inline const std::string kStreamRoleHelpers = R"(
function EnvInt(name, otherwise) {
  local value = getenv(name);
  return value == null ? otherwise : value.tointeger();
}
local hashAt = EnvInt("STREAM_HASH_AT", 120);

// The input word a device replays, from its state.
function Word(device) {
  local word = (device.x < 0 ? 1 : 0) | (device.x > 0 ? 2 : 0) | (device.y < 0 ? 4 : 0) | (device.y > 0 ? 8 : 0);
  for (local k = 0; k < 12; k++)
    if (device["b" + k] > 0) word = word | (1 << (4 + k));
  return word;
}

// Advances the devices one frame and folds their words into the hash.
class Replay {
  frames = 0;
  hash = 17;
  function Frame(devices) {
    foreach (device in devices) {
      device.Update();
      hash = (hash * 31 + Word(device)) & 0x7FFFFFFF;
    }
    frames += 1;
    if (frames == hashAt) Event("hash " + frames + " " + hash);
  }
}

function Press(pad, update, side) {
  pad.x = (update * (side + 2)) % 3 - 1;
  pad.y = (update / 7 + side) % 3 - 1;
  pad.b0 = (update / 3 + side) % 2;
  pad.b5 = (update / 11) % 2;
}
)";

inline const std::string kStreamServerRole = kStreamRoleHelpers + R"(
local server = torvan.NetworkServer();
if (!server.Init(EnvInt("ROLE_PORT", 0), 4)) {
  Event("init failed");
  ::ExitGame();
  return;
}
local endAt = EnvInt("STREAM_END_AT", 150);
local pad = torvan.InputSingle();
local replay = Replay();
local state = { begin = false, began = false, ended = false, update = 0 };
server.ConnectRequest = function(index, value, request, reply) {
  Event("request " + request.role);
  if (request.role == "player") state.begin = true;
  return true;
};
torvan.SetUpdateFunction(function() {
  if (state.begin && !state.began) {
    server.BeginSyncInput(pad, 2, false);
    server.recorder.userdata = { game = "stream", players = 2 };
    Event("streaming " + server.BeginStreaming());
    state.began = true;
  }
  if (!state.began || state.ended) return;
  state.update += 1;
  Press(pad, state.update, 0);
  while (server.SyncInput()) {
    replay.Frame(server.device);
    if (replay.frames >= endAt) {
      server.EndStreaming();
      state.ended = true;
      Event("ended");
      break;
    }
  }
});
Event("listening");
)";

inline const std::string kStreamPlayerRole = kStreamRoleHelpers + R"(
local client = torvan.NetworkClient();
client.Init(0, 0);
local pad = torvan.InputSingle();
local replay = Replay();
local state = { playing = false, update = 0 };
client.ConnectComplete = function(index, value, reply) {
  client.BeginSyncInput(pad, 2, false);
  state.playing = true;
};
client.Connect("127.0.0.1", EnvInt("ROLE_SERVER_PORT", 0), { role = "player" });
torvan.SetUpdateFunction(function() {
  if (!state.playing) return;
  state.update += 1;
  Press(pad, state.update, 1);
  while (client.SyncInput()) replay.Frame(client.device);
});
)";

inline const std::string kStreamSpectatorRole = kStreamRoleHelpers + R"(
local client = torvan.NetworkClient();
client.Init(EnvInt("ROLE_PORT", 0), 2);
local replay = Replay();
client.ConnectComplete = function(index, value, reply) {
  client.BeginStreamingPlay(function() {
    Event("start " + client.device.len() + " " + client.recorder.userdata.game);
  }, function() {
    Event("end " + replay.frames);
  });
};
client.Connect("127.0.0.1", EnvInt("ROLE_SERVER_PORT", 0), { role = "spectator" });
torvan.SetUpdateFunction(function() {
  while (client.StreamingPlay()) replay.Frame(client.device);
});
Event("listening");
)";

}  // namespace App::testing
