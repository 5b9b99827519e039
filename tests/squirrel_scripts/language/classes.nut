// Class declarations: fields, statics, constructors, base calls, attributes, metamethods,
// class expressions and dotted class names.
function p(x) { print(x + "\n") }
class Animal </ kind = "base" /> {
  name = null
  legs = 4
  static count = 0
  constructor(n) { name = n }
  function speak() { return name + " makes a sound" }
}
class Dog extends Animal {
  constructor(n) { base.constructor(n) }
  function speak() { return base.speak() + ": woof" }
}
local d = Dog("rex")
p(d.speak())
p(d instanceof Dog)
p(d instanceof Animal)
p(d.legs)
p(Animal.count)
p(d.count)
p(Animal.getattributes(null).kind)
class Point {
  x = 0; y = 0
  constructor(a, b) { x = a; y = b }
  function _add(o) { return Point(x + o.x, y + o.y) }
  function len2() { return x * x + y * y }
}
local q = Point(1, 2) + Point(3, 4)
p(q.x + "," + q.y)
p(q.len2())
local C = class { </ tag = 1 /> m = 5 }
p(C().m)
p(C.getattributes("m").tag)
NS <- {}
class NS.Inner { function hi() { return "inner" } }
p(NS.Inner().hi())
Point.extra <- function() { return "extra" }
p(q.extra())
class B1 { v = 0; constructor() { v = 1 } }
class B2 extends B1 { constructor() {} }
p(B2().v)
class B3 extends B1 {}
p(B3().v)
class S { static k = 42; function getk() { return k } }
p(S().getk())
class Shared { items = [] }
local s1 = Shared(), s2 = Shared()
s1.items.append(1)
p(s2.items.len())
p(typeof d)
p(typeof Dog)
class Keys { ["computed" + 1] = "yes"; function constructor_free() { return this.computed1 } }
p(Keys().constructor_free())
class Base2 { function who() { return "base2" } function call_who() { return who() } }
class Derived2 extends Base2 { function who() { return "derived2" } }
p(Derived2().call_who())
