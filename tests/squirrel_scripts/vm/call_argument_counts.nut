// call() and acall() check the argument count of a script function as natives check theirs: a wrong
// count is the native's own error, which the error handler does not see when a script catches it.
// Errors the function itself raises still reach the handler first.
seterrorhandler(function(e) { ::print("handler: " + e + "\n"); });
function two(a, b) { return a + b; }
function with_default(a, b = 10) { return a + b; }
function with_rest(a, ...) { return a + vargv.len(); }
local gen = function(a) { yield a; };
local cases = [
  ["two.call(this, 1)", @() two.call(this, 1)],
  ["two.call(this, 1, 2, 3)", @() two.call(this, 1, 2, 3)],
  ["two.acall([this, 1])", @() two.acall([this, 1])],
  ["with_default.call(this)", @() with_default.call(this)],
  ["with_default.acall([this, 1, 2, 3])", @() with_default.acall([this, 1, 2, 3])],
  ["with_rest.call(this)", @() with_rest.call(this)],
  ["gen.call(this)", @() gen.call(this)],
  ["two.pcall(this, 1)", @() two.pcall(this, 1)],
  // Near cases: counts that fit, and an error of the function's own.
  ["two.call(this, 1, 2)", @() two.call(this, 1, 2)],
  ["with_default.call(this, 1)", @() with_default.call(this, 1)],
  ["with_rest.acall([this, 1, 2, 3])", @() with_rest.acall([this, 1, 2, 3])],
  ["resume gen.call(this, 7)", @() resume gen.call(this, 7)],
  ["two.call(this, 1, null)", @() two.call(this, 1, null)],
];
foreach (c in cases) {
  try {
    print(c[0] + " -> " + c[1]() + "\n");
  } catch (e) {
    print(c[0] + " caught: " + e + "\n");
  }
}

// Not caught anywhere in a thread, the count error is reported once, where the thread was called.
local reports = 0;
seterrorhandler(function(e) { reports++; });
local worker = newthread(function() { two.call(this, 1); });
try { worker.call(); } catch (e) { print("thread failed: " + e + ", reports: " + reports + "\n"); }
