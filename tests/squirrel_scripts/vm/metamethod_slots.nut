// A metamethod slot holding anything but a function counts as no metamethod: the operation behaves as
// it does without one. In a class such a value is an ordinary member.
dofile("../_cases.nut");

local plain = {x = 1};
function with_delegate(d) { return clone(plain).setdelegate(d); }
class Field {
  _add = 1;
  _tostring = "text";
  _typeof = 1;
  _nexti = 1;
  _get = null;
  _call = 3;
  _unm = [];
}
local f = Field();
run([
  ["{_get = 1} delegate, t.zz", @() with_delegate({_get = 1}).zz],
  ["{_set = 1} delegate, t.zz = 2", @() with_delegate({_set = 1}).zz = 2],
  ["{_add = 1} delegate, t + 1", @() with_delegate({_add = 1}) + 1],
  ["{_typeof = \"x\"} delegate, typeof t", @() typeof with_delegate({_typeof = "x"})],
  ["{_tostring = 1} delegate, tostring", @() with_delegate({_tostring = 1}).tostring().slice(0, 7)],
  ["{_call = 1} delegate, t()", @() with_delegate({_call = 1})()],
  ["{_newslot = 1} delegate, t.n <- 2", function() { local t = with_delegate({_newslot = 1}); t.n <- 2; return t.n; }],
  ["{_delslot = 1} delegate, delete t.x", @() delete with_delegate({_delslot = 1}).x],
  ["{_cloned = 1} delegate, clone t", @() (clone with_delegate({_cloned = 1})).x],
  ["class _add = 1, f + 1", @() f + 1],
  ["class _add = 1, f._add", @() f._add],
  ["class _tostring = \"text\", \"\" + f", @() ("" + f).slice(0, 10)],
  ["class _typeof = 1, typeof f", @() typeof f],
  ["class _nexti = 1, foreach", function() { foreach (k, v in f) {} return "iterated"; }],
  ["class _get = null, f.zz", @() f.zz],
  ["class _call = 3, f()", @() f()],
  ["class _unm = [], -f", @() -f],
  // Near cases: functions in the same places still answer.
  ["{_get = function} delegate, t.zz", @() with_delegate({_get = @(k) "got " + k}).zz],
  ["{_add = function} delegate, t + 1", @() with_delegate({_add = @(o) "added " + o}) + 1],
]);
