// A base named after `extends` must be a class; a value that is null does not mean "no base".
local bases = { none = null, table = {}, number = 1, text = "A", cls = class { x = 1 } };
local names = [];
foreach (k, v in bases) names.append(k);
names.sort();
foreach (name in names) {
  local b = bases[name];
  try {
    local C = class extends b {};
    print(name + ": base x = " + C().x + "\n");
  } catch (e) {
    print(name + ": " + e + "\n");
  }
}

// The statement form, with the base read from a slot that holds null, and from a missing one.
::Holder <- { Base = null };
try {
  class Derived extends Holder.Base {}
  print("declared\n");
} catch (e) {
  print(e + "\n");
}
print(("Derived" in getroottable()) + "\n");
try {
  class Other extends Holder.Missing {}
} catch (e) {
  print(e + "\n");
}

// Without `extends` a class has no base.
class Plain {}
print((Plain.getbase() == null) + "\n");
