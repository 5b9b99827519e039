// `class <target> { ... }` is `<target> <- class { ... }`: the target is a name (a slot of `this`), a
// member `a.b`, an index `a[k]` or a root name `::X`, never a local. After `extends` any expression
// gives the base; what is not a class fails when the statement runs.
dofile("../_cases.nut");
local ns = {};
class ns.Inner { function who() { return "inner"; } }
class ::RootClass { function who() { return "root"; } }
local tt = {};
class tt["K"] { function who() { return "tt.K"; } }
class tt[1] { function who() { return "tt[1]"; } }
class Plain { function who() { return "plain"; } }
function make_in(env) { class Made { function who() { return "made"; } } return env.Made; }
local env = {};
make_in.call(env, env);
class Derived extends ::RootClass {}
class FromMember extends ns.Inner {}
local pick = @() Plain;
class FromCall extends pick() {}
class FromTernary extends (ns.len() > 0 ? tt["K"] : Plain) {}
foreach (c in [ns.Inner, RootClass, ::RootClass, tt.K, tt[1], Plain, this.Plain, env.Made, Derived, FromMember,
               FromCall, FromTernary])
  print(c().who() + " ");
print("\n");

run(["typeof Plain", "null", "{}", "1 + 1", "ns", "Plain"].map(@(what) ["extends " + what, function() {
  compilestring("class Made extends " + what + " {}").pcall({Plain = Plain, ns = ns});
  return "made";
}]));

local sources = [
  "local x; class x {}",
  "function f(p) { class p {} }",
  "local o = 1; function g() { class o {} }",
  "class 5 {}",
  "class \"name\" {}",
  "class A() {}",
  "class (A.B) {}",
  "class A extends {}",
  "class A.B {}",
  "class ::X {}",
  "class t[\"K\"] {}",
  "class A extends ::B {}",
];
run(sources.map(@(src) [src, function() {
  compilestring(src);
  return "compiles";
}]));
