// Shared by the script tests that check a table of cases (loaded with dofile, so `run` lands in the root
// table). run(cases) takes [label, function] pairs and prints `label -> value` for each, or
// `label -> !! error` when the function raises, so that a case that raises does not stop the others.
function run(cases) {
  foreach (c in cases) {
    local text;
    try {
      text = "" + c[1]();
    } catch (e) {
      text = "!! " + e;
    }
    print(c[0] + " -> " + text + "\n");
  }
}

