// Error texts: raw member creation with a null key, a _nexti that names no slot, keys an array cannot
// be indexed with on assignment, and floats in index, delete and comparison messages (the float
// widened to double, 14 significant digits).
dofile("../_cases.nut");
class C { x = 1; }
class Virtual {
  x = "field";
  keys = null;
  constructor(k) { keys = k; }
  function _nexti(prev) {
    local at = prev == null ? 0 : keys.find(prev) + 1;
    return at < keys.len() ? keys[at] : null;
  }
  function _get(k) { if (k == "virtual") return "from _get"; throw null; }
}
function iterate(o) {
  local text = "";
  foreach (k, v in o) text += k + "=" + v + " ";
  return text;
}
local a = [10, 20];
local cases = [
  ["C.rawnewmember(null, 1)", @() C.rawnewmember(null, 1)],
  ["C.rawset(null, 1)", @() C.rawset(null, 1)],
  ["C.newmember(null, 1)", @() C.newmember(null, 1)],
  ["C[null] <- 1", function() { C[null] <- 1; }],
  ["{}.rawset(null, 1)", @() {}.rawset(null, 1)],
  ["_nexti gives \"nope\"", @() iterate(Virtual(["x", "nope"]))],
  ["_nexti gives a key _get answers", @() iterate(Virtual(["x", "virtual"]))],
  ["a[\"x\"] = 1", function() { a["x"] = 1; }],
  ["a.x = 1", function() { a.x = 1; }],
  ["a[null] = 1", function() { a[null] = 1; }],
  ["a[true] = 1", function() { a[true] = 1; }],
  ["a[{}] = 1", function() { a[{}] = 1; }],
  ["a[5] = 1", function() { a[5] = 1; }],
  ["a[1.7] = 1", function() { a[1.7] = 1; return a[1]; }],
  ["a[\"x\"]", @() a["x"]],
  ["[1][1.7]", @() [1][1.7]],
  ["{}[0.1]", @() {}[0.1]],
  ["{}[-2.5e-10]", @() {}[-2.5e-10]],
  ["\"abc\"[3.0]", @() "abc"[3.0]],
  ["delete {}[2.5]", @() delete {}[2.5]],
  ["C().rawset(0.1, 1)", @() C().rawset(0.1, 1)],
  ["1e20 < \"a\"", @() 1e20 < "a"],
  ["\"a\" <=> 0.3", @() "a" <=> 0.3],
  ["1.5 < true", @() 1.5 < true],
  ["(1.0/3) < []", @() (1.0 / 3) < []],
];
run(cases);
