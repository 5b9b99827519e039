// Script messages: the demo's NetworkServer (NetDemo) answers every message of its child with a plain
// message carrying the frame and text it received. The peer (demo/peer/) sends 20 asynchronous and 5
// synchronous messages. The report gives the messages received and answered and the node's counts:
// transmitted, acknowledged, delivered and duplicates dropped.

::MessageDemo <- {
  server = null,
  received = 0,
  answered = 0,
  lastText = null,

  function Start(server) {
    this.server = server;
    if (server == null) return;
    local demo = this;
    server.ReceiveFromChild = function(index, message) {
      demo.received += 1;
      demo.lastText = ("text" in message) ? message.text : null;
      server.SendToChild(index, { frame = ("frame" in message) ? message.frame : -1, text = "re: " + demo.lastText });
      demo.answered += 1;
    };
  }

  function Report() {
    if (server == null) return "message demo: no network\n";
    local counts = server.message_counts;
    return "message demo: received " + received + " (last \"" + lastText + "\"), answered " + answered
        + "; node: transmitted " + counts.transmitted + ", acknowledged " + counts.acknowledged
        + ", delivered " + counts.delivered + ", duplicates dropped " + counts.duplicates + "\n";
  }
};
