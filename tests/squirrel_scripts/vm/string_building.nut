// String building with `+` chains and `+=`: left-to-right steps, type mixes, metamethods, errors.

// Numbers add as numbers until the first string; after it everything is joined.
local i = 1, f = 2.5, big = 2147483647;
print(i + i + "x" + i + i + "\n");
print(f + i + "|" + f + i + "|" + 0.25 + "\n");
print(big + i + "x" + 1e20 + "x" + -0.0 + "\n");
print("" + i + f + "\n");
local edges = [0, -1, 9, 10, -99, 100, 12345, 999999999, 1000000000, -2147483647, big, big + 1];
local texts = "";
foreach (e in edges) texts += e + " ";
print(texts + "\n");

// `x += chain` adds the whole chain's value to x.
local s = "s";
s += i + i + "x" + i;
local n = 10;
n += i + i + "x";
local g = 1.5;
g += i + "x";
local b = true;
b += i + i + "|";
print(s + " " + n + " " + g + " " + b + "\n");

// Long chains and chains in loops.
local line = "";
for (local r = 0; r < 3; r++) {
  line += "item" + r + "," + r * 2 + ";" + f + ".";
}
print(line + "\n");
print("a" + i + "b" + i + "c" + i + "d" + i + "e" + i + "\n");

// Metamethods: _tostring runs at its own step, and later operands are read after it.
local log = [];
local late = "old";
class Named {
  name = null;
  constructor(n) { name = n; }
  function _tostring() { log.append(name); late = "new"; return "<" + name + ">"; }
}
local x = Named("x"), y = Named("y");
print("[" + x + late + y + "]\n");
print(log.len() + " " + log[0] + log[1] + "\n");

// An instance on the left of `+=`: `_add` gets the whole right side when it is no string.
class Acc {
  total = 0;
  function _add(other) { local a = Acc(); a.total = total + other; return a; }
  function _tostring() { return "acc" + total; }
}
local acc = Acc();
acc += i + i + i;
print(acc.total + "\n");
// `_add` of the left operand runs at its step; its result then joins the string.
local summed = acc + i + "|";
print(summed + "\n");
local shown = Acc();
shown += i + i + "!";
print(shown + "\n");

// Errors come from the step that fails, with the usual texts.
class Bad {
  function _tostring() { throw "no text"; }
}
local t = {}, bad = Bad(), nothing = null;
local cases = [
  @() "a" + i + "b" + t.missing,
  @() i + t + "x",
  @() "a" + i + bad + "b",
  function() { local z = "z"; z += nothing + i + "x"; },
];
foreach (c in cases) {
  try { c(); } catch (e) { print(e + "\n"); }
}

// Lines seen from a metamethod: each step keeps the line of its own operand.
class Where {
  function _tostring() { return "" + getstackinfos(2).line; }
}
local w = Where();
print("lines " + w + " " + w + "\n");
local split = "lines " + w +
  " " + w;
print(split + "\n");
// A literal on the next line, after a call result: the steps stay separate.
local called = "c" + t.len() +
  "|" + i;
print(called + "\n");

// Generators build strings across resumptions.
function words() {
  for (local k = 0; k < 3; k++) yield "w" + k + ":" + (k * 1.5);
}
local all = "";
foreach (word in words()) all += word + " " + all.len() + ";";
print(all + "\n");

// The debug hook sees the metamethod a joined chain calls, between the chunk's own events.
local hooked = [];
::HookNamed <- Named;
enabledebuginfo(true);
local chunk = compilestring("local v = HookNamed(\"h\");\nreturn \"a\" + v + \"b\" + 1;", "hooked");
enabledebuginfo(false);
setdebughook(function(type, src, line, fname) { hooked.append(type.tochar() + line + (fname == null ? "?" : fname)); });
local got = chunk();
setdebughook(null);
print(got + ": ");
foreach (e in hooked) print(e + " ");
print("\n");

// A metamethod recursing through joins hits the native nesting limit cleanly.
class Nested {
  inner = null;
  constructor(n) { inner = n; }
  function _tostring() { return "(" + inner + "|" + 1 + ")"; }
}
local deep = null;
for (local k = 0; k < 100000; k++) deep = Nested(deep);
try { print(("" + deep + "!" + 2).len() + "\n"); } catch (e) { print("caught " + e + "\n"); }
local shallow = "x";
for (local k = 0; k < 3; k++) shallow = Nested(shallow);
print("" + shallow + "!" + 2 + "\n");
