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
