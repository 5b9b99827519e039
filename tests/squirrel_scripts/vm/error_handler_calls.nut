// The error handler sees errors raised by script code; a native reached through call() or acall()
// whose arguments are refused fails like a direct native call: a script try catches it silently.
seterrorhandler(function(e) { print("handler: " + e + "\n"); });
local slice = "abc".slice;
local natives = [
  ["direct", @() "abc".slice("x")],
  ["call", @() slice.call("abc", "x")],
  ["acall", @() slice.acall(["abc", "x"])],
  ["call, too many", @() "abc".len.call("abc", 1)],
  ["native's own error", @() slice.call("abc", 10)],
];
foreach (c in natives) {
  try {
    c[1]();
    print(c[0] + ": no error\n");
  } catch (e) {
    print(c[0] + " caught: " + e + "\n");
  }
}

// A script closure's error still reaches the handler before the try catches it.
function fails(x) { throw "failed " + x; }
try { fails.call(this, 1); } catch (e) { print("caught: " + e + "\n"); }
try { fails.acall([this, 2]); } catch (e) { print("caught: " + e + "\n"); }

// Uncaught in a thread, the native's error is reported once, by the script that made the call.
local reports = 0;
seterrorhandler(function(e) { reports++; });
local worker = newthread(function() { slice.call("abc", "y"); });
try { worker.call(); } catch (e) { print("thread failed: " + e + "\n"); }
print("reports: " + reports + "\n");

// Script closures through call/pcall/acall/pacall: results, `this`, environments, defaults and
// varargs; the p forms keep errors from the handler, and an error caught inside the callee or below
// the call is not reported.
seterrorhandler(function(e) { ::print("handler: " + e + "\n"); });
local box = {n = 5};
function add(x, y) { return this.n + x + y; }
function deep(k) { if (k == 0) throw "deep failure"; return deep(k - 1); }
function guarded() { try { throw "inner"; } catch (e) { return "guarded " + e; } }
function defaults(a, b = 10) { return a + b; }
function varargs(...) { local s = 0; foreach (x in vargv) s += x; return s; }
local bound = function(x) { return this.n * x; }.bindenv(box);
local gen = function(n) { for (local i = 0; i < n; i++) yield i; };
local results = [
  add.call(box, 1, 2), add.pcall(box, 3, 4), add.acall([box, 5, 6]), add.pacall([box, 7, 8]),
  guarded.call(this), defaults.call(this, 1), defaults.acall([this, 1, 2]), varargs.call(this, 1, 2, 3),
  bound.call({n = 100}, 3), resume gen.call(this, 3), add.call(box, add.call(box, 0, 0), 1),
  [1, 2, 3].map(@(x) add.call(box, x, 0))[2],
];
foreach (r in results) print(r + " ");
print("\n");
foreach (name, f in {call = @() deep.call(this, 3), pcall = @() deep.pcall(this, 3),
                     acall = @() deep.acall([this, 3]), pacall = @() deep.pacall([this, 3]),
                     wrong_count = @() add.call(box, 1), in_map = @() [1].map(@(x) deep.call(this, x))}) {
  try { f(); } catch (e) { print(name + " caught: " + e + "\n"); }
}
try { add.pcall(box, 1, null); } catch (e) { print("arith caught: " + e + "\n"); }
try { add.call(box, 1, null); } catch (e) { print("arith caught: " + e + "\n"); }

// Recursion through call() ends with a catchable error, reported once; through pcall() not at all.
local overflow_reports = 0;
seterrorhandler(function(e) { overflow_reports++; });
function down(k) { return down.call(this, k + 1); }
function pdown(k) { return pdown.pcall(this, k + 1); }
try { down(0); } catch (e) { print("call: " + e + ", reports: " + overflow_reports + "\n"); }
overflow_reports = 0;
try { pdown(0); } catch (e) { print("pcall: " + e + ", reports: " + overflow_reports + "\n"); }
