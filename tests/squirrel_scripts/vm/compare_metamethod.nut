// _cmp answers only when both operands are of its own type; a mixed pair compares as any other
// mixed pair: null is below everything, other types raise without calling _cmp.
local calls = 0;
class Score {
  v = 0;
  constructor(x) { v = x; }
  function _cmp(o) { calls++; return v - o.v; }
}
local a = Score(1), b = Score(2);
local cases = [
  ["a < b", @() a < b],
  ["b <=> a", @() b <=> a],
  ["a >= a", @() a >= a],
  ["a < 1", @() a < 1],
  ["1 < a", @() 1 < a],
  ["a > 1.5", @() a > 1.5],
  ["a <= \"s\"", @() a <= "s"],
  ["a > null", @() a > null],
  ["null <=> a", @() null <=> a],
  ["a < {}", @() a < {}],
];
foreach (c in cases) {
  calls = 0;
  local text;
  try {
    text = c[1]().tostring();
  } catch (e) {
    text = "!! " + e;
  }
  print(c[0] + " -> " + text + " (_cmp calls: " + calls + ")\n");
}

// Tables with a _cmp delegate follow the same rule; sort() without a comparer uses it.
local byKey = { _cmp = function(o) { calls++; return this.k - o.k; } };
local t1 = { k = 5 }.setdelegate(byKey), t2 = { k = 3 }.setdelegate(byKey);
calls = 0;
print((t1 > t2) + " " + calls + "\n");
try { print(t1 > 2); } catch (e) { print(e + "\n"); }
local items = [Score(3), Score(1), Score(2)];
items.sort();
foreach (s in items) print(s.v + " ");
print("\n");
try { [Score(1), 2].sort(); } catch (e) { print(e + "\n"); }
