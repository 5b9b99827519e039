// Built-ins that take no arguments ignore extra ones; slice() without arguments copies the whole array
// or string; bools have tochar().
dofile("../_cases.nut");
collectgarbage();
local arr = [1, 2, 3];
local cases = [
  ["callee(1, 2) == callee()", function() { return callee(1, 2) == callee(); }],
  ["typeof collectgarbage(1)", @() typeof collectgarbage(1)],
  ["resurrectunreachable(1, 2) == null", @() resurrectunreachable(1, 2) == null],
  ["typeof clock(1)", @() typeof clock(1)],
  ["arr.slice()", function() { local c = arr.slice(); c[0] = 9; return c.len() + " " + c[0] + " " + arr[0]; }],
  ["[].slice()", @() [].slice().len()],
  ["\"abc\".slice()", @() "abc".slice()],
  ["\"\".slice()", @() "\"" + "".slice() + "\""],
  ["arr.slice(1)", @() arr.slice(1).len()],
  ["\"abc\".slice(-1)", @() "abc".slice(-1)],
  ["true.tochar()", @() true.tochar().len() + " " + true.tochar()[0]],
  ["false.tochar()", @() false.tochar().len() + " " + false.tochar()[0]],
  ["true.tochar() == \"\\x01\"", @() true.tochar() == "\x01"],
  ["(65).tochar()", @() (65).tochar()],
  ["(66.9).tochar()", @() (66.9).tochar()],
];
run(cases);
