// Hostile scripts end with catchable errors, never by taking the host down.
function try_it(name, f) {
  try { f(); print(name + ": no error\n"); } catch (e) { print(name + ": " + e + "\n"); }
}
function script_rec(n) { return 1 + script_rec(n + 1); }
try_it("script recursion", @() script_rec(0));
try_it("metamethod recursion", function() { class R { function _get(k) { return this[k + "x"]; } } return R().a; });
function native_rec() { return native_rec.call(this); }
try_it("native recursion", native_rec);
try_it("huge array", @() array(0x7fffffff));
try_it("negative array", @() array(-1));
try_it("huge resize", @() [1, 2].resize(0x7fffffff));
try_it("string doubling", function() { local s = "x"; for (local i = 0; i < 40; i++) s = s + s; return s; });
try_it("int min division", @() -2147483648 / -1);
// A long chain of tables is released without deep C++ recursion.
local head = null;
for (local i = 0; i < 200000; i++) head = { next = head };
head = null;
print("chain released\n");
// Deep generator nesting stops cleanly.
function nest(n) { yield resume nest(n + 1); }
try_it("generator nesting", @() resume nest(0));
print("still alive\n");
