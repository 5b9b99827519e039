// Network play: the demo opens a NetworkServer for one child on the port given in VEMRA_DEMO_NET_PORT
// (scripts/demo picks a free one), else on Port of the [net] section of demo.ini; without either it
// opens no network. scripts/demo runs a headless peer (demo/peer/) that joins through the impairment
// proxy with {game = "vemra demo"}. Each side writes its own replicated table and reads the other's:
// the demo publishes a greeting and the frame every 30 frames, and echoes as `seen` the peer's `value`;
// the peer leaves once its last value came back. The report gives the request and the reply, the
// values seen and the child's leaving.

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
  }

  function Report() {
    if (server == null) return "net demo: no port (VEMRA_DEMO_NET_PORT or [net] Port of demo.ini), no network opened\n";
    local report = "net demo: server on port " + port + ", opened: " + opened + "\n";
    report += "net demo: request " + (request == null ? "none" : request) + ", reply "
        + (reply == null ? "none" : reply) + "\n";
    local values = "";
    foreach (value in seen) values += " " + value;
    report += "net demo: the peer's values seen:" + (values == "" ? " none" : values) + "\n";
    report += "net demo: " + (left == null ? "the child did not leave" : left) + "\n";
    return report;
  }
};
