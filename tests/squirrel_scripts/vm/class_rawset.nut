// rawset on a class: before the first instance it sets and adds members of any kind; afterwards
// the member layout and values are kept, except that functions may still be set as methods.
class Counter {
  n = 1;
  static limit = 10;
  function get() { return "get " + n; }
}
Counter.rawset("n", 2);
Counter.rawset("step", 3);
local first = Counter();
print(first.n + " " + first.step + " " + Counter.limit + "\n");

// With an instance alive, values that are not functions are refused without an error.
local refused = [["n", 5], ["limit", 50], ["fresh", 7], ["get", 9], ["n", null]];
foreach (c in refused) {
  local r = Counter.rawset(c[0], c[1]);
  print(c[0] + ": returned null " + (r == null) + ", in class " + Counter.rawin(c[0]) + "\n");
}
print(Counter.rawget("n") + " " + Counter.limit + " " + first.get() + " " + Counter().n + "\n");

// Functions replace methods and statics and become new methods; a field stays a field.
Counter.rawset("get", function() { return "new get " + n; });
Counter.rawset("twice", function() { return n * 2; });
Counter.rawset("limit", function() { return 99; });
Counter.rawset("n", function() { return 0; });
print(first.get() + " " + first.twice() + " " + Counter.limit() + " " + first.n + "\n");

// Plain assignment and new slots still raise.
local attempts = [
  @() Counter.n = 3,
  @() Counter.fresh <- 3,
  @() Counter.n <- 3,
];
foreach (f in attempts) {
  try {
    f();
    print("no error\n");
  } catch (e) {
    print(e + "\n");
  }
}
