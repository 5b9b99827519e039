// Bare-name sites remember where they found a name in the `this` table: each case changes that
// table, or calls the site with another one, between two visits.

function greet() { return "first"; }
function callgreet() { return greet(); }
local seen = [callgreet()];
::greet <- function() { return "replaced"; };       // the same slot, a new value
seen.append(callgreet());
delete ::greet;
::greet <- function() { return "re-added"; };       // a new slot after a removal
seen.append(callgreet());
for (local k = 0; k < 2000; k++) getroottable()["filler" + k] <- k;  // the table grows and moves
seen.append(callgreet());
for (local k = 0; k < 2000; k++) delete getroottable()["filler" + k];
seen.append(callgreet());
foreach (s in seen) print(s + " ");
print("\n");

// One site, different `this` tables.
function which() { return tag; }
local envs = [{tag = "one"}, {tag = "two", other = 0}, {tag = "three"}];
foreach (e in envs) print(which.call(e) + " ");
print(which.call(envs[0]) + "\n");

// A name missing from `this` comes from the root table, and a missing one is an error.
tag <- "root";
print(which() + " " + which.call({}) + "\n");
delete ::tag;
try { which(); } catch (e) { print(e + "\n"); }

// A weak reference in a global reads as its target.
class Box { v = 7; }
local box = Box();
::weakglobal <- box.weakref();
function readweak() { return weakglobal; }
print("weak: " + readweak().v + " ");
box = null;
print((readweak() == null) + "\n");

// Past 65535 sites in one function, the later ones share one cache slot.
local body = "s += a;\n", lines = 1;
while (lines < 65536) { body += body; lines *= 2; }
local many = compilestring("local s = 0;\n" + body + "return [s, a, b, c, b, a];");
local r = many.call({a = 1, b = 2, c = 3});
print("shared slot: " + r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4] + " " + r[5] + "\n");
