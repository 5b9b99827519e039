// An integer against a float compares by value (0 and -0.0 are equal), whichever instruction compares
// them; two floats keep their own rule (bit-equal or not, NaN above everything). An object compared
// with itself is equal without its _cmp being asked.
dofile("../_cases.nut");
local z = 0, nz = -0.0, pz = 0.0, one = 1, nan = 0.0 / 0.0, big = 16777217, bigf = 16777216.0;
local cases = [
  ["0 <=> -0.0", @() z <=> nz],
  ["-0.0 <=> 0", @() nz <=> z],
  ["0 <= -0.0", @() z <= nz],
  ["0 >= -0.0", @() z >= nz],
  ["0 < -0.0", @() z < nz],
  ["-0.0 > 0", @() nz > z],
  ["-0.0 >= 0 (immediate)", @() nz >= 0],
  ["-0.0 <= 0 (immediate)", @() nz <= 0],
  ["if (0 <= -0.0)", function() { if (z <= nz) return "taken"; return "not taken"; }],
  ["while (-0.0 < 0)", function() { local n = 0; while (nz < z && n < 3) n++; return n; }],
  ["for (k = -0.0; k <= 0; k += 1)", function() { local n = 0; for (local k = nz; k <= z; k += 1) n++; return n; }],
  ["16777217 <=> 16777216.0", @() big <=> bigf],
  ["1 <=> 1.5", @() one <=> 1.5],
  ["2.5 > 1", @() 2.5 > one],
  ["NaN > 1, 1 > NaN, NaN < 1", @() (nan > one) + " " + (one > nan) + " " + (nan < one)],
  // Two floats: -0.0 and 0.0 are not equal here.
  ["-0.0 <=> 0.0", @() nz <=> pz],
  ["0.0 <=> -0.0", @() pz <=> nz],
  ["-0.0 <= 0.0", @() nz <= pz],
  ["-0.0 < 0.0", @() nz < pz],
  ["1.5 <=> 1.5", @() 1.5 <=> 1.5],
];
run(cases);

local calls = 0;
class Always {
  function _cmp(o) { calls++; return 1; }
}
local cmp = {_cmp = function(o) { calls++; return -1; }};
local i = Always(), j = Always(), t = {}.setdelegate(cmp), u = {}.setdelegate(cmp);
local self_cases = [
  ["i <=> i", @() i <=> i],
  ["i <= i", @() i <= i],
  ["i < i", @() i < i],
  ["i >= i", @() i >= i],
  ["t <=> t", @() t <=> t],
  ["t < t", @() t < t],
  ["t >= t", @() t >= t],
  // Two objects: _cmp answers.
  ["i <=> j", @() i <=> j],
  ["i <=> clone i", @() i <=> clone i],
  ["t <=> u", @() t <=> u],
];
foreach (c in self_cases) {
  calls = 0;
  local r = c[1]();
  print(c[0] + " -> " + r + " (_cmp calls: " + calls + ")\n");
}
