// function A::B::name() defines a member of a class or table reached through the path; the member
// may be the constructor.
class Point {
  x = 0;
  y = 0;
}
function Point::constructor(px, py) {
  x = px;
  y = py;
}
function Point::sum() { return x + y; }
local p = Point(3, 4);
print(p.x + " " + p.y + " " + p.sum() + "\n");

::Shapes <- { Circle = class { r = 0 }, names = {} };
function Shapes::Circle::constructor(radius) { r = radius; }
function Shapes::Circle::area() { return 3 * r * r; }
function Shapes::names::first() { return "circle"; }
print(Shapes.Circle(2).area() + " " + Shapes.names.first() + "\n");

// A class that already has instances still takes new methods and a new constructor.
class Late { v = 1; }
local early = Late();
function Late::constructor(n) { v = n; }
function Late::get() { return v; }
print(early.get() + " " + Late(9).get() + "\n");

// Class bodies and table constructors name members too, `constructor` among them.
class Spelled {
  v = 0;
  function constructor(n) { v = n; }
}
local made = { constructor = "slot", function constructor2() { return "m"; } };
local methods = { function constructor() { return "method"; } };
print(Spelled(6).v + " " + made.constructor + " " + made.constructor2() + " " + methods.constructor() + "\n");

// `constructor` is a member name, usable wherever a member is named, but never a function of its own.
local sources = [
  "function constructor() {}",
  "function constructor::f() {}",
  "function Point::constructor::f() {}",
  "function Point::() {}",
];
foreach (src in sources) {
  try {
    compilestring(src);
    print(src + " -> compiled\n");
  } catch (e) {
    print(src + " -> " + e + "\n");
  }
}
