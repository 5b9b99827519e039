// The peer's script messages: once joined it sends the demo 20 asynchronous messages, 4 a frame, then 5
// synchronous ones in one frame, each with its frame number and a short text; the demo answers each with
// a plain message. Done when every asynchronous callback has come and half a second has passed for the
// last answers. The report gives what was sent, acknowledged and delivered and the duplicates dropped.

::PeerMessages <- {
  client = null,
  started = false,
  asyncSent = 0,
  asyncDone = 0,
  acknowledged = 0,
  syncSent = 0,
  answers = 0,
  quietFrames = 0,

  function Start(client) {
    this.client = client;
    local messages = this;
    client.ReceiveFromParent = function(message) { messages.answers += 1; };
    started = true;
  }

  function Update(frame) {
    if (!started) return;
    local messages = this;
    if (asyncSent < 20) {
      for (local i = 0; i < 4 && asyncSent < 20; i++) {
        asyncSent += 1;
        client.SendToParentAsync({ frame = frame, text = "async " + asyncSent }, function(acknowledged) {
          messages.asyncDone += 1;
          if (acknowledged) messages.acknowledged += 1;
        });
      }
      return;
    }
    if (syncSent == 0) {
      for (local i = 1; i <= 5; i++) {
        syncSent += 1;
        if (client.SendToParentSync({ frame = frame, text = "sync " + i })) acknowledged += 1;
      }
    }
    if (asyncDone == asyncSent) quietFrames += 1;
  }

  function Done() { return started && asyncDone == 20 && syncSent == 5 && quietFrames >= 30; }

  function Report() {
    if (!started) return "peer: sent no messages\n";
    local counts = client.message_counts;
    return "peer: messages sent " + (asyncSent + syncSent) + " (" + asyncSent + " asynchronous, " + syncSent
        + " synchronous), acknowledged " + acknowledged + ", answers delivered " + answers
        + ", duplicates dropped " + counts.duplicates + ", transmissions " + counts.transmitted + "\n";
  }
};
