// Tables grow from their literal's size or from nothing, and keep every key through growth, deletion,
// clear(), clone() and iteration that deletes.
function dump(t) {
  local keys = [];
  foreach (k, v in t) keys.append(k + "=" + v);
  keys.sort();
  local s = "";
  foreach (k in keys) s += k + " ";
  return t.len() + ": " + s;
}

// Literals of one to five slots, then enough keys to double them a few times.
local literals = [{a = 1}, {a = 1, b = 2}, {a = 1, b = 2, c = 3}, {a = 1, b = 2, c = 3, d = 4},
                  {a = 1, b = 2, c = 3, d = 4, e = 5}, {}];
foreach (t in literals) {
  for (local i = 0; i < 20; i++) t["k" + i] <- i;
  local sum = 0;
  foreach (k, v in t) sum += v;
  print(t.len() + " " + sum + " " + t.k19 + " " + ("a" in t) + "\n");
}

// Deleting frees nodes that later keys reuse; lookups still find every key.
local t = {};
for (local i = 0; i < 50; i++) t[i] <- i * i;
for (local i = 0; i < 50; i += 2) delete t[i];
for (local i = 100; i < 110; i++) t[i] <- -i;
local ok = true;
for (local i = 1; i < 50; i += 2) ok = ok && t[i] == i * i;
for (local i = 0; i < 50; i += 2) ok = ok && !(i in t);
print(t.len() + " " + ok + " " + t[105] + "\n");

// clear() leaves an empty table that grows again; a clone is independent of its source.
local c = {x = 1, y = 2};
c.clear();
print(dump(c) + "\n");
c.z <- 3;
c[1.5] <- "float";
c[true] <- "bool";
local copy = clone c;
copy.z = 30;
delete copy[1.5];
print(dump(c) + "\n" + dump(copy) + "\n");
print(dump(clone {}) + "\n");
local emptied = {p = 1};
emptied.clear();
print(dump(clone emptied) + " " + ("p" in emptied) + " " + emptied.rawin("q") + "\n");
try { emptied.q; } catch (e) { print(e + "\n"); }
try { delete emptied.q; } catch (e) { print(e + "\n"); }
foreach (k, v in emptied) print("never\n");

// Deleting the current key while iterating visits every other key once.
local walk = {};
for (local i = 0; i < 12; i++) walk["w" + i] <- i;
local seen = 0;
foreach (k, v in walk) {
  delete walk[k];
  seen += v;
}
print(seen + " " + walk.len() + "\n");

// Dropping a table releases what it holds, and nothing else.
local outer = {inner = {deep = {v = 7}}};
local keep = outer.inner.deep;
outer = null;
print(keep.v + "\n");
