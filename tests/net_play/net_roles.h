#pragma once
// The scripts of the network roles. Each side writes its own replicated table for a number of frames,
// one key a frame, so that its final contents follow from four numbers it also replicates; the other
// side knows from those numbers alone when its replica has arrived whole, and says "converged ORIGIN".
//
// Settings (environment): ROLE_PORT (server), ROLE_SERVER_PORT and ROLE_GAME (client), ROLE_ORIGIN,
// ROLE_CHANGES, ROLE_OPEN (a server without ConnectRequest).
//
// Events: "listening", "request INDEX {request}", "child lost INDEX" (server); "complete INDEX {reply}",
// "reject VALUE {reply}", "parent lost" (client); "converged ORIGIN" (both).
#include <string>

namespace App::testing {

inline const std::string kNetRoleHelpers = R"(
function Describe(table) {
  if (typeof table != "table") return typeof table;
  local keys = [];
  foreach (key, value in table) keys.append(key);
  keys.sort();
  local text = "";
  foreach (key in keys) text += (text == "" ? "" : ",") + key + "=" + table[key];
  return "{" + text + "}";
}

function EnvInt(name, otherwise) {
  local value = getenv(name);
  return value == null ? otherwise : value.tointeger();
}

// k<i % keys> = origin + sign * i at step i, for `changes` steps; then done.
class TableWriter {
  table = null;
  origin = 0;
  sign = 1;
  keys = 8;
  changes = 0;
  step = 0;
  constructor(table, origin, sign, changes) {
    this.table = table;
    this.origin = origin;
    this.sign = sign;
    this.changes = changes;
    table.origin = origin;
    table.sign = sign;
    table.keys = keys;
    table.changes = changes;
  }
  function Step() {
    if (step >= changes) return;
    step += 1;
    table["k" + (step % keys)] = origin + sign * step;
    if (step == changes) table.done = true;
  }
}

// Whether a replica holds a TableWriter's final contents. Replicas change on the receiving thread, so a
// reconnect may empty one between two reads of the same frame: every value read may be missing.
function Converged(replica) {
  if (replica == null || replica.done != true) return false;
  local keys = replica.keys, changes = replica.changes, origin = replica.origin, sign = replica.sign;
  if (typeof keys != "integer" || typeof changes != "integer" || typeof origin != "integer" ||
      typeof sign != "integer" || keys <= 0)
    return false;
  for (local j = 0; j < keys; j++) {
    local last = changes - ((changes - j) % keys);
    if (last >= 1 && replica["k" + j] != origin + sign * last) return false;
  }
  return true;
}

// Says "converged ORIGIN" once for each origin a replica arrives with.
class ConvergenceWatch {
  seen = null;
  function Check(replica) {
    local origin = replica == null ? null : replica.origin;
    if (!Converged(replica) || origin == null || origin == seen) return;
    seen = origin;
    Event("converged " + seen);
  }
}
)";

inline const std::string kServerRole = kNetRoleHelpers + R"(
local server = torvan.NetworkServer();
if (!server.Init(EnvInt("ROLE_PORT", 0), 4)) {
  Event("init failed");
  ::ExitGame();
  return;
}
local writer = TableWriter(server.table_this, EnvInt("ROLE_ORIGIN", 1000), 1, EnvInt("ROLE_CHANGES", 120));
local state = { writing = getenv("ROLE_OPEN") != null };
if (getenv("ROLE_OPEN") == null) {
  server.ConnectRequest = function(index, value, request, reply) {
    Event("request " + index + " " + Describe(request));
    if (!("game" in request) || request.game != "net play") {
      reply.reason <- "not this game";
      return null;
    }
    reply.welcome <- "slot " + index;
    state.writing = true;
    return true;
  };
}
server.DisconnectChild = function(index) { Event("child lost " + index); };
local watch = ConvergenceWatch();
torvan.SetUpdateFunction(function() {
  if (state.writing) writer.Step();
  watch.Check(server.table_child[0]);
});
Event("listening");
)";

inline const std::string kClientRole = kNetRoleHelpers + R"(
local client = torvan.NetworkClient();
client.Init(0, 0);
local writer = TableWriter(client.table_this, EnvInt("ROLE_ORIGIN", -1000), -1, EnvInt("ROLE_CHANGES", 120));
local state = { writing = false, reconnecting = false };
client.ConnectComplete = function(index, value, reply) {
  Event("complete " + index + " " + Describe(reply));
  state.writing = true;
  state.reconnecting = false;
};
// A lost parent is joined again until it answers.
client.ConnectReject = function(value, reply) {
  Event("reject " + value + " " + Describe(reply));
  if (state.reconnecting) client.Reconnect();
};
client.DisconnectParent = function() {
  Event("parent lost");
  state.reconnecting = true;
  client.Reconnect();
};
local game = getenv("ROLE_GAME");
client.Connect("127.0.0.1", EnvInt("ROLE_SERVER_PORT", 0), { game = game == null ? "net play" : game });
local watch = ConvergenceWatch();
torvan.SetUpdateFunction(function() {
  if (state.writing) writer.Step();
  watch.Check(client.table_parent);
});
)";

}  // namespace App::testing
