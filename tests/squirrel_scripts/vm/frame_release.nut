// Nothing a frame held keeps an object alive once the frame has returned, whichever path reached the
// return: early returns, loops, handlers, foreach, closures, callbacks, and the caller's temporaries
// that a callee's frame covered. Each object is watched through a weak reference (an array
// element that is one reads as its target, or null once that is gone).
local watched = []
function make(tag) {
  local t = {tag = tag}
  watched.append([tag, t.weakref()])
  return t
}
function report(label) {
  local alive = []
  foreach (w in watched)
    if (w[1] != null) alive.append(w[0])
  print(label + ": " + (alive.len() == 0 ? "all released" : "alive " + alive.reduce(@(a, b) a + " " + b)) + "\n")
  watched.clear()
}

// The arguments, when the return comes before anything else is written.
function early(a, b, stop) {
  if (stop) return 1
  local t = make("local")
  return t.len() + a.len() + b.len()
}
early(make("arg1"), make("arg2"), true)
report("early return")
early(make("arg1"), make("arg2"), false)
report("late return")

// A wide frame returning before most of its registers are written.
function wide(stop, a) {
  if (stop) return a.len()
  local t1 = make("w1"), t2 = make("w2"), t3 = make("w3"), t4 = make("w4"), t5 = make("w5")
  local t6 = make("w6"), t7 = make("w7"), t8 = make("w8"), t9 = make("w9"), t10 = make("w10")
  return t1.len() + t2.len() + t3.len() + t4.len() + t5.len() + t6.len() + t7.len() + t8.len() + t9.len() + t10.len()
}
wide(true, make("wide arg"))
report("wide frame, early return")
wide(false, make("wide arg"))
report("wide frame, late return")

// References only in registers past the first eight, the rest numbers.
function high(stop) {
  local n1 = 1, n2 = 2, n3 = 3, n4 = 4, n5 = 5, n6 = 6, n7 = 7, n8 = 8
  local t = make("high")
  if (stop) return n1 + t.len()
  local u = make("higher")
  return n8 + u.len() + t.len()
}
high(true)
report("high registers, early return")
high(false)
report("high registers, late return")

// A return from inside a loop, reached by the backward jump after a reference was written.
function in_loop(n) {
  local keep = null
  for (local i = 0; i < 10; i++) {
    if (i == n) return keep.len()
    keep = make("loop" + i)
  }
  return -1
}
in_loop(3)
report("return in a loop")

// Returns from a handler after the try block wrote registers, and from inside the try block.
function in_handler(fail) {
  try {
    local t = make("try")
    local u = [make("array")]
    if (fail) throw "failed " + make("thrown").len()
    return u.len() + t.len()
  } catch (e) {
    return e.len()
  }
}
in_handler(true)
report("return from a handler")
in_handler(false)
report("return from a try block")

// foreach keeps the container, key and value in registers.
function in_foreach(stop) {
  foreach (k, v in [make("e0"), make("e1"), make("e2")])
    if (k == stop) return v.len()
  return 0
}
in_foreach(1)
report("return from foreach")

// A closure holds an outer of this frame; the frame keeps the closure in a register.
function with_closure(stop) {
  local x = make("captured")
  local f = function() { return x.len() }
  if (stop) return f()
  local y = make("later")
  return f() + y.len()
}
with_closure(true)
report("return with a closure")

// Callbacks from natives leave their registers clean too.
local mapped = [1, 2, 3].map(function(v) {
  if (v == 2) return v
  local t = make("cb" + v)
  return t.len()
})
report("callbacks")
local sorted = [3, 1, 2]
sorted.sort(function(a, b) {
  local t = make("cmp")
  return a <=> b
})
report("comparer")
local high_mapped = [1].map(function(v) {
  local n1 = 1, n2 = 2, n3 = 3, n4 = 4, n5 = 5, n6 = 6, n7 = 7, n8 = 8
  local t = make("callback high")
  return n1 + t.len()
})
report("callback, high registers")

// The caller's temporaries above a call window: the callee returns early, the caller later.
function leaf(x) {
  if (x) return 0
  local a = make("leaf")
  return a.len()
}
function caller() {
  local n = make("temp1").len() + [make("temp2"), make("temp3")].len()
  return n + leaf(true) + leaf(true)
}
caller()
report("caller temporaries")

// Generators and tail calls take other exits.
function gen() {
  local t = make("gen")
  yield t.len()
  local u = make("gen2")
  yield u.len()
}
foreach (v in gen()) {}
report("generator")
function tail_target(a) {
  if (a) return 0
  return make("unused").len()
}
function tail_caller() {
  local t = make("before tail")
  return tail_target(t)
}
tail_caller()
report("tail call")
