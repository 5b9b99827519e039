// Call arguments, like array elements, may be separated by commas, spaces or newlines alone.
function list(...) {
  local text = "";
  foreach (i, v in vargv) text += (i > 0 ? "," : "") + v;
  return "(" + text + ")";
}
local x = 10;
local sources = [
  "return list(3 4)",
  "return list(\n  1\n  2\n  \"three\"\n)",
  "return list(1, 2\n  3)",
  "return list(x -1 x)",   // a binary minus: one argument, then x
  "return list(x (1) 2)",  // x (1) is a call of x, which fails at run time
  "return list([1 2].len() {a = 1}.a)",
  "return list()",
  "return list(1,)",
  "return list(1,,2)",
  "return list(1 2",
  "return list(1; 2)",
];
foreach (src in sources) {
  local result;
  try {
    result = compilestring(src).pcall({ list = list, x = x });
  } catch (e) {
    result = "!! " + e;
  }
  print(src + " -> " + result + "\n");
}

// Written the way promise-style libraries lay out their callbacks.
local calls = [];
function then(ok, fail) { calls.append(ok(1)); calls.append(fail(2)); return calls.len(); }
print(then(
  function(v) { return "ok " + v; }
  function(v) { return "fail " + v; }
) + " " + calls[0] + " " + calls[1] + "\n");
