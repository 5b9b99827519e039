// Method calls on values of the built-in types find the method in the type's default delegate,
// with the value as `this`: `x.m()` (literal name) and `x[k]()` (name in a register) must give
// what fetching the member and calling it with x gives, and the same errors.

function gen() { yield 1; }
local cases = [
  ["abc", "len"], ["abc", "toupper"], [[3, 1, 2], "len"], [[3, 1, 2], "top"], [7, "tofloat"],
  [2.5, "tointeger"], [true, "tostring"], [gen, "getinfos"], [gen(), "getstatus"],
  [::newthread(gen), "getstatus"], [print, "getinfos"],
];
foreach (c in cases) {
  local x = c[0], k = c[1];
  local fetched = x[k].call(x);
  local direct = x[k]();
  // The same through a literal name, in a function of its own so that the site sees one name.
  local literal = compilestring("return this." + k + "()").call(x);
  local same = typeof fetched == "table" || typeof fetched == "array"
                 ? typeof direct == typeof fetched && typeof literal == typeof fetched
                 : direct == fetched && literal == fetched;
  print(typeof x + "." + k + ": " + same + "\n");
}

// The value the method runs on is `this`, also when the callee lands in the object's register.
print(("ab" + "c").toupper() + " " + [4, 5, 6].len() + " " + (6).tostring().len() + "\n");
// A weak reference has methods of its own (a container slot would read as its target instead).
local held = [1];
local weak = held.weakref();
print((weak.ref() == held) + " " + typeof weak["ref"]() + "\n");

// Classes, instances and tables look in their own members first.
class Q {
  function instance() { return "own"; }
}
print(Q.instance() + " " + { len = @() 99 }.len() + " " + Q().instance() + "\n");

// Misses and non-names take the long way: same results and error texts as before.
local failures = [
  @() "abc".nosuch(), @() (1).nosuch(), @() [1].weakref().len(), @() [1][0](), @() "abc"[1](),
  @() null.len(),
];
foreach (i, f in failures) {
  try { f(); print(i + ": no error\n"); } catch (e) { print(i + ": " + e + "\n"); }
}
