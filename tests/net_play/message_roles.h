#pragma once
// The scripts of the script-message roles. The sender joins the receiver and sends ROLE_ASYNC
// asynchronous messages, ROLE_PER_FRAME a frame, each carrying its number; once every callback has
// come it sends ROLE_SYNC synchronous ones. The receiver counts what arrives by number and answers each
// message with a plain one.
//
// Settings (environment): ROLE_PORT (receiver), ROLE_SERVER_PORT, ROLE_ASYNC, ROLE_SYNC and
// ROLE_PER_FRAME (sender).
//
// Events: "listening", "report DISTINCT repeated REPEATS" (receiver, when a message with `report` asks);
// "joined", "async ACKED failed FAILED twice TWICE", "sync TRUE of COUNT", "answers ANSWERS" (sender).
#include <string>

#include "net_play/net_roles.h"

namespace App::testing {

inline const std::string kMessageReceiverRole = kNetRoleHelpers + R"(
local server = torvan.NetworkServer();
if (!server.Init(EnvInt("ROLE_PORT", 0), 2)) {
  Event("init failed");
  ::ExitGame();
  return;
}
local seen = {};
local state = { distinct = 0, repeated = 0 };
server.ReceiveFromChild = function(index, message) {
  if ("report" in message) {
    Event("report " + state.distinct + " repeated " + state.repeated);
    return;
  }
  if (message.id in seen) {
    state.repeated += 1;
  } else {
    seen[message.id] <- true;
    state.distinct += 1;
  }
  server.SendToChild(index, { answer = message.id });
};
Event("listening");
)";

inline const std::string kMessageSenderRole = kNetRoleHelpers + R"(
local client = torvan.NetworkClient();
client.Init(0, 0);
local total = EnvInt("ROLE_ASYNC", 1000), syncCount = EnvInt("ROLE_SYNC", 10);
local perFrame = EnvInt("ROLE_PER_FRAME", 20);
local state = { joined = false, next = 0, acked = 0, failed = 0, twice = 0, answers = 0, synced = false };
local calls = {};
client.ConnectComplete = function(index, value, reply) {
  Event("joined");
  state.joined = true;
};
client.ReceiveFromParent = function(message) { state.answers += 1; };
client.Connect("127.0.0.1", EnvInt("ROLE_SERVER_PORT", 0), null);

function Completion(id) {
  return function(acknowledged) {
    if (id in calls) {
      state.twice += 1;
      return;
    }
    calls[id] <- true;
    if (acknowledged) state.acked += 1; else state.failed += 1;
    if (state.acked + state.failed == total) {
      Event("async " + state.acked + " failed " + state.failed + " twice " + state.twice);
    }
  };
}

torvan.SetUpdateFunction(function() {
  if (!state.joined) return;
  for (local i = 0; i < perFrame && state.next < total; i++) {
    client.SendToParentAsync({ id = state.next, text = "message " + state.next }, Completion(state.next));
    state.next += 1;
  }
  if (state.synced || state.acked + state.failed < total) return;
  state.synced = true;
  local trues = 0;
  for (local i = 0; i < syncCount; i++)
    if (client.SendToParentSync({ id = total + i, text = "sync " + i })) trues += 1;
  Event("sync " + trues + " of " + syncCount);
  client.SendToParentSync({ report = true });
  Event("answers " + state.answers);
});
)";

}  // namespace App::testing
