// Classes: fields copied per instance, statics, base calls, constructors, locking, attributes.
class Animal </ kind = "base" /> {
  name = null;
  legs = 4;
  shared = [];
  static count = 0;
  constructor(n) { name = n; Animal.newmember("count", Animal.count + 1, null, true); }
  function describe() { return name + " has " + legs + " legs"; }
  function speak() { return "..."; }
  function intro() { return describe() + " and says " + speak(); }
}
class Bird extends Animal {
  legs = 2;
  function speak() { return "tweet"; }
  function describe() { return "bird " + base.describe(); }
}
local a = Animal("cat"), b = Bird("tweety");
print(a.intro() + "\n" + b.intro() + "\n");
// Statics were copied into Bird when it was declared.
print(Animal.count + " " + b.count + " " + (b instanceof Animal) + " " + (a instanceof Bird) + "\n");
a.shared.append(1);
print(b.shared.len() + " " + (Bird.getbase() == Animal) + " " + (b.getclass() == Bird) + "\n");
print(Animal.getattributes(null).kind + " " + (Animal.getattributes("legs") == null) + "\n");

// A derived class without a constructor runs the base one; constructors are not chained.
class Quiet extends Animal {}
print(Quiet("mouse").name + "\n");
class Loud extends Animal { constructor() { base.constructor("lion"); } }
print(Loud().name + "\n");

// instance() makes an instance without running the constructor.
local raw = Bird.instance();
print((raw.name == null) + " " + raw.legs + "\n");

// Methods can be added after instantiation and existing instances see them.
Animal.extra <- function() { return "extra " + name; };
print(a.extra() + "\n");

// A class without constructor ignores arguments (observed behaviour).
class Empty {}
print(typeof Empty(1, 2) + "\n");

// Member iteration and default-delegate methods on classes and instances.
local names = [];
foreach (k, v in Bird) names.append(k);
names.sort();
print(names.len() + " " + names[0] + "\n");
print(a.rawin("name") + " " + a.rawget("legs") + "\n");
